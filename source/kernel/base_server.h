// Base_server: the kernel. It owns the registry of every execute object (kernel/execute_object.h),
// gives each a 32-bit id, finds objects by name and id, runs Execute on the awake objects once
// per step in priority order, draws the objects that asked to be drawn, destroys deleted
// objects at the start of the next step, routes the typed messages (kernel/message.h), pauses
// and resumes pausable objects, keeps the input-focus list and fades out the entities of the
// disappear list.
//
// Exactly one kernel is current at a time (Current_Kernel); the program's kernel is the game
// object, which derives from Base_server and makes itself current. Execute objects register
// with whatever kernel is current when they are constructed.
//
// Ids: host byte << 24 | index, the index in the low 24 bits and at most KERNEL_MAX_INDEX;
// 0 means none. Page p of the id table holds the 0x80000 slots of the ids whose top 8 bits are
// p; a page is made when an id first needs it. A new id takes the lowest free index; the free
// indices are a bit set with two summary levels, so taking and returning one is constant time.
//
// Services that do not belong to the kernel reach it through Kernel_Hooks (all optional; a
// null hook means the service does not exist) and through shutdown hooks, which the kernel's
// destructor runs in the order they were added once every object is destroyed (they delete
// the sound device, the shadow texture pool, the render device and the model library).
//
// Main thread only; no locks.
#pragma once

#include "core/darray.h"
#include "core/math3d.h"
#include "kernel/execute_object.h"
#include "kernel/message.h"

#include <cstdint>

class PathList;

constexpr uint32_t KERNEL_PAGE_SLOTS = 0x80000; // object slots of one id page
constexpr uint32_t KERNEL_MAX_INDEX = 0x7ffff;  // largest index part of an id
constexpr int KERNEL_MAX_PAGES = 256;           // one per host byte
constexpr int KERNEL_NAME_BUCKETS = 1024;       // name hash buckets (low 10 bits of the hash)
constexpr int KERNEL_TICK_DELETION = 0;         // tick counter around the step's deletions
constexpr int KERNEL_TICK_MESSAGE = 40;         // tick counter around message routing
// Bytes of a delivered message-queue buffer that are kept for the following steps; a larger
// buffer (a step that queued unusually much) goes back to the allocator.
constexpr uint32_t MESSAGE_QUEUE_KEEP_BYTES = 256 * 1024;

// The kernel's links to services it does not own.
struct Kernel_Hooks {
    // The render device's camera position (the disappear list measures from it); null: origin.
    Vector3D (*camera_position)() = nullptr;
    // Whether a render device exists; null or false: Draw does nothing.
    bool (*render_device_exists)() = nullptr;
    // Render_Init_All, after OnRenderInit reached every object: make the shadow pool anew.
    void (*render_init)() = nullptr;
    // Execute step 5: reset the per-frame accounting counters of the human and physics code.
    void (*frame_counters_reset)() = nullptr;
    // Execute step 7: the AI universe's end-of-frame removals.
    void (*frame_end)() = nullptr;
    // The network transport: a message whose code has bit 31 set (payload with its length).
    void (*network_send)(uint32_t code, uint32_t sender, uint32_t target, const uint8_t* payload,
                         uint32_t length) = nullptr;
};

// A disappear record: an entity fading out.
struct Disappear_Record : Engine_Allocated {
    ExecuteObject* entity; // the execute interface of the entity (EXEC_TYPE_ENTITY)
    float weight;          // > 0
    float remaining;       // 1.0 at first; 0 faded; -1 beyond the distance limit
    float distance_limit;  // negative: none
};

class Base_server : public ExecuteObject {
  public:
    // Registers its execute-object part (priority 0, flags 0) with the current kernel if one
    // exists (it does not make itself current); one free id range 1..KERNEL_MAX_INDEX; id page
    // 0; the process-wide model search paths built anew (Model_Search_Paths).
    explicit Base_server(const char* name);
    // Destroys every object (see base_server.cpp for the order), runs the shutdown hooks,
    // deletes the model search paths it built, and stops being current when it was.
    ~Base_server() override;

    // The step: frame counter + 1, disappear list, the queued messages of the last step, the
    // destruction of deleted objects, then Execute on every awake object in priority order.
    void Execute(float frame_time) override;
    // Draws this step's draw list (highest draw order first) when a render device exists.
    void Draw() override;
    // The router (message.h): bit 31 to the network (true; a payload whose length word is
    // outside 4..MESSAGE_BUFFER_SIZE is logged and not handed on), bit 30 at once with the code
    // cut to its low 16 bits (to one: its answer; to all: the or of the answers; to the first
    // acceptor: true at the first true answer; objects on the deletion list get nothing),
    // otherwise a copy is queued for the next step (false; a length word outside
    // 4..MESSAGE_BUFFER_SIZE logs "Too large message %d" and drops it). Timed with tick
    // counter 40.
    bool Message(uint32_t code, uint32_t sender, uint32_t target, const uint8_t* payload) override;
    // Render_Init_All.
    void OnRenderInit() override;
    // Paused = 1; every awake, not deleted, not exempt (EXEC_SLEEP_ALL_EXEMPT) pausable object
    // (EXEC_TYPE_PAUSABLE) gets EXEC_SLEEP_ALL and moves to the end of the sleeping list.
    virtual void Sleep_All();
    // Paused = 0; every object held by Sleep_All loses EXEC_SLEEP_ALL and, unless deleted or
    // asleep by itself, moves back into the execute list at its priority.
    virtual void Wake_All();

    // Registration and ids.
    // Registers: asleep (EXEC_SLEEPING) to the end of the sleeping list, else into the execute
    // list at its priority; an id unless EXEC_NO_ID; the name hash unless EXEC_NO_NAME_HASH. An
    // object already in a list logs "Second Add_Execute '%s'" and is left unchanged.
    void Add_Execute(ExecuteObject* object);
    // Out of the input-focus list, the disappear list, whichever list holds it and the draw
    // list; its id freed; out of the name hash; no longer tied to this kernel (it may be
    // registered again, here or with another kernel). Nothing for an object of another kernel.
    void Remove_Execute(ExecuteObject* object);
    // Throws "Can't make unique ID" when no index is left.
    uint32_t Make_Unique_ID();
    // Clears the id's table slot; an id of this host byte returns to the free ranges. Throws
    // "Can't free unique ID" for an index that is already free, 0 or above KERNEL_MAX_INDEX. An
    // index above every free range is taken back (it was handed out before those ranges ran out).
    void Free_Unique_ID(uint32_t id);
    void Set_Host_Byte(uint8_t byte) { host_byte = byte; }
    uint8_t Host_Byte() const { return uint8_t(host_byte); }
    // By id: the table slot (null for a page that does not exist or an index of 0x80000 or
    // more). By former id: the first entity of the execute list, then of the sleeping list,
    // whose former id equals the value.
    ExecuteObject* Find_Execute_By_ID(uint32_t value, bool by_former_id = false) const;
    // The first object of the name's bucket with that name (with visible_entities_only, an
    // entity matches only when it carries ENTITY_FLAG_PLAYER_MARK); else the kernel itself
    // when the name is its own; else null.
    ExecuteObject* Find_Execute_By_Name(const char* name, bool visible_entities_only = false);
    // A registered object kept out of the name hash (EXEC_NO_NAME_HASH) joins it: the flag is
    // cleared and the object goes to the front of its bucket, so it is found before an older
    // object of the same name. Nothing for an object of another kernel, one not in the execute
    // or sleeping list, or one already in the hash.
    void Join_Name_Hash(ExecuteObject* object);
    // The first object of the execute list, then of the sleeping list, whose Secondary_Name is
    // present and equal.
    ExecuteObject* Find_Execute_By_Secondary_Name(const char* name);
    bool Is_Execute_Registered(const ExecuteObject* object) const;

    // Calls fn (object, context) on every object of the execute list, then of the sleeping
    // list; objects may sleep, wake, be deleted or destroyed meanwhile (a destroyed or deleted
    // object is not visited afterwards). The game object uses it for OnGameLoaded and
    // OnDayNightChange.
    void For_Each_Object(void (*fn)(ExecuteObject* object, void* context), void* context);

    // Per-step drawing: objects call it during their Execute to be drawn this step; inserted
    // before the first object of lower draw order. Nothing when already on the list.
    void Add_To_Draw_List(ExecuteObject* object);
    void Remove_From_Draw_List(ExecuteObject* object);

    // OnRenderInit on every object of the execute list, then of the sleeping list; then the
    // render_init hook.
    void Render_Init_All();

    // Input focus (no duplicates, in the order added).
    void Add_Input_Focus(ExecuteObject* object);
    void Remove_Input_Focus(ExecuteObject* object);
    const DArray<ExecuteObject*>& Input_Focus() const { return input_focus; }

    // Disappear list. The entity is the execute interface of a world entity (an entity view
    // is required); nothing unless weight > 0. Limit: a distance beyond which it vanishes at
    // once; negative for none.
    void Add_To_Disappear_List(ExecuteObject* entity, float weight, float distance_limit);
    // Nothing unless the entity carries ENTITY_FLAG_IN_DISAPPEAR; clears it and removes the
    // first record of the entity.
    void Remove_From_Disappear_List(ExecuteObject* entity);
    // One pass of fading (the execute step calls it): see base_server.cpp.
    void Update_Disappear_List(float frame_time);
    const DArray<Disappear_Record*>& Disappear_List() const { return disappear; }

    // Destroy listeners, in the order added (Add_Destroy_Listener, execute_object.h).
    const DArray<ExecuteObject*>& Destroy_Listeners() const { return listeners; }

    // The packing buffer of MESSAGE_BUFFER_SIZE bytes (message.h).
    uint8_t* Message_Buffer() { return message_buffer; }
    // Messages waiting for the next step.
    int Queued_Message_Count() const { return queue.count; }

    Kernel_Hooks& Hooks() { return hooks; }
    // Runs in the destructor, after every object is gone, in the order added.
    void Add_Shutdown_Hook(void (*hook)());

    // State.
    uint64_t Frame_Counter() const { return frame_counter; }
    float Frame_Time() const { return frame_time; }
    bool Paused() const { return paused; }
    bool Video_Pause() const { return video_pause; }
    // While set, only objects named "Avi player" execute and draw.
    void Set_Video_Pause(bool on) { video_pause = on; }
    bool Executing() const { return executing; }
    bool Drawing() const { return drawing; }
    bool Shutting_Down() const { return shutting_down; }
    // The game object sets it while it deletes its objects and while a saved game deletes
    // the current entities.
    void Set_Shutting_Down(bool on) { shutting_down = on; }
    // The object whose Execute is running, or null.
    ExecuteObject* Current_Object() const { return current_object; }
    // The execute list from its head (ascending priority) and the sleeping list, for
    // inspection; follow with Next_In_List. Do not change the lists while walking them this
    // way (use For_Each_Object for that).
    ExecuteObject* First_Awake() const { return exec_head; }
    ExecuteObject* First_Sleeping() const { return sleep_head; }
    static ExecuteObject* Next_In_List(const ExecuteObject* object) { return object->exec_next; }

  private:
    friend class ExecuteObject;
    friend void Delete_Execute(ExecuteObject* object);
    friend void Add_Destroy_Listener(ExecuteObject* object);
    friend void Notify_Destroy_Listeners(ExecuteObject* object);
    friend void Set_ID(ExecuteObject* object, uint32_t new_id, bool free_old);
    friend void Rename_Execute(ExecuteObject* object, const char* new_name);

    // A walk over the execute list (then the sleeping list unless execute_only), kept valid
    // when objects leave the lists during callbacks: every unlink advances the walks whose next
    // object it is. Walks nest (a broadcast inside an Execute); `outer` chains them.
    struct List_Walk {
        ExecuteObject* next;
        // The last object of the sleeping list that was asleep when the walk began (null: none
        // left); objects that fall asleep during the walk join the list after it and, having
        // been met in the execute list already, are not met again.
        ExecuteObject* sleeping_end;
        bool in_sleeping;
        bool execute_only;
        List_Walk* outer;
    };
    // A pass over the destroy listeners, kept valid when listeners leave the array during
    // their callbacks.
    struct Notify_Walk {
        int next;             // index of the next listener to call
        bool current_removed; // the listener being called left the array
        Notify_Walk* outer;
    };
    // The last object of one priority in the execute list; the marks are sorted by priority
    // and there is one for every priority present, so insertion finds its place at once.
    struct Priority_Mark {
        int32_t priority;
        ExecuteObject* last;
    };
    // The free indices among 0..KERNEL_PAGE_SLOTS-1 (0 is never free): bit i % 64 of
    // words[i / 64]; bit w % 64 of summary[w / 64]: words[w] is not zero; bit v % 64 of
    // top[v / 64]: summary[v] is not zero.
    struct Free_Indices {
        static constexpr uint32_t WORDS = KERNEL_PAGE_SLOTS / 64;
        static constexpr uint32_t SUMMARY_WORDS = WORDS / 64;
        static constexpr uint32_t TOP_WORDS = SUMMARY_WORDS / 64;
        uint64_t* words = nullptr; // WORDS words, from the engine allocator
        uint64_t summary[SUMMARY_WORDS] = {};
        uint64_t top[TOP_WORDS] = {};
    };
    static_assert(Free_Indices::TOP_WORDS * 64 * 64 * 64 == KERNEL_PAGE_SLOTS);
    // Queued messages: records packed one after another in an engine-allocator buffer that is
    // kept from step to step (at most MESSAGE_QUEUE_KEEP_BYTES of it), 8-byte aligned:
    // code, sender, target, payload length (4 bytes each), then the payload.
    struct Message_Queue {
        uint8_t* bytes = nullptr;
        uint32_t size = 0, capacity = 0;
        int count = 0;
    };
    struct Queued_Message {
        uint32_t code, sender, target, length;
        // the payload bytes follow
    };

    void Begin_Walk(List_Walk& walk, bool execute_only);
    ExecuteObject* Walk_Next(List_Walk& walk);
    void End_Walk(List_Walk& walk);

    void Link_By_Priority(ExecuteObject* object);
    int Mark_Search(int32_t priority) const;
    void Link_Sleeping_Tail(ExecuteObject* object);
    void Unlink_From_List(ExecuteObject* object);
    void Link_Deletion(ExecuteObject* object);
    void Unlink_Deletion(ExecuteObject* object);
    void Hash_Insert(ExecuteObject* object);
    void Hash_Remove(ExecuteObject* object);
    void Notify_Listeners(ExecuteObject* object);
    void Listener_Remove(ExecuteObject* object);
    ExecuteObject** Slot_Of(uint32_t id, bool make_page);
    void Reserve_Index(uint32_t index);
    bool Return_Index(uint32_t index);
    bool Index_Free(uint32_t index) const;
    void Index_Set_Free(uint32_t index, bool is_free);
    void Release_Id(ExecuteObject* object);
    void Let_Go(ExecuteObject* object);
    void Deliver_Queue();
    void Grow_Queue(uint32_t more);
    bool Route_Immediate(uint32_t code, uint32_t sender, uint32_t target, const uint8_t* payload);
    void Empty_Draw_List();
    void Destroy_Deleted();
    void Shutdown_Objects();

    ExecuteObject* exec_head = nullptr;
    ExecuteObject* exec_tail = nullptr;
    ExecuteObject* sleep_head = nullptr;
    ExecuteObject* sleep_tail = nullptr;
    uint16_t host_byte = 0;
    uint64_t frame_counter = 0;
    bool video_pause = false;
    float frame_time = 0.0f;
    DArray<ExecuteObject*> listeners{10};
    bool paused = false;
    DArray<Disappear_Record*> disappear{DARRAY_DEFAULT_FLAGS};
    ExecuteObject* draw_head = nullptr;
    ExecuteObject* draw_tail = nullptr;
    ExecuteObject* delete_oldest = nullptr;
    ExecuteObject* delete_newest = nullptr;
    ExecuteObject** pages[KERNEL_MAX_PAGES] = {};
    int page_count = 0; // pages 0 .. page_count-1 may exist (made ones are non-null)
    Free_Indices free_indices;
    ExecuteObject** name_hash = nullptr;
    uint8_t* message_buffer = nullptr;
    Message_Queue queue; // for the next step
    Message_Queue spare; // an emptied buffer kept for reuse
    bool executing = false;
    bool drawing = false;
    bool shutting_down = false;
    List_Walk* walks = nullptr; // innermost first; the execute step's walk is one of them
    Notify_Walk* notify_walks = nullptr;
    ExecuteObject* current_object = nullptr;
    ExecuteObject* draw_cursor = nullptr;
    DArray<ExecuteObject*> input_focus{10};
    Kernel_Hooks hooks;
    struct Shutdown_Hook {
        void (*hook)();
    };
    DArray<Shutdown_Hook> shutdown_hooks{10};
    DArray<Priority_Mark> priority_marks{10};
    PathList* own_model_paths = nullptr;
};

// The current kernel, or null. The game object makes itself current when it is built and the
// kernel stops being current when it is destroyed.
Base_server* Current_Kernel();
void Set_Current_Kernel(Base_server* kernel);

// The process-wide model search paths ("data\models\models.dat", section "MODEL_PATHS", base
// "data\models\", extension "tkm"), built by the current kernel's constructor; null before.
PathList* Model_Search_Paths();
