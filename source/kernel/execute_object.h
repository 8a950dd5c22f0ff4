// ExecuteObject: the base of every object the kernel (Base_server, kernel/base_server.h) runs.
//
// An execute object has a name (not necessarily unique), a priority that orders its per-frame
// Execute (ascending; equal priorities keep the order in which they joined the list), a draw
// order that orders its Draw (descending, default EXEC_DEFAULT_DRAW_ORDER), a 32-bit id by which
// messages reach it (0 until the kernel gives one), 16 flag bits (EXEC_* below) and 16 type
// bits (EXEC_TYPE_*; higher subsystems define further bits and the kernel passes them through).
//
// Constructing one registers it with the current kernel (Current_Kernel) when one exists;
// destroying one unregisters it from the kernel it registered with. Deletion during a frame is
// deferred to the start of the next kernel step (Delete_Execute); the object must then have
// been made with `new` (the kernel destroys it with `delete`).
//
// Watching: an object that keeps a pointer to another execute object registers itself once as
// a destroy listener (Add_Destroy_Listener) and sets EXEC_WATCHED on the object it points to;
// when a watched object is destroyed, every listener's OnObjectDestroyed is called with it.
//
// Main thread only.
#pragma once

#include "core/memory.h"
#include "core/string_class.h"

#include <cstdint>

class Base_server;
class Entity_View;

// Flag bits.
constexpr uint16_t EXEC_DELETED = 0x0001;          // on the deletion list; destroyed next step
constexpr uint16_t EXEC_SLEEP_ALL_EXEMPT = 0x0002; // Sleep_All leaves it awake
constexpr uint16_t EXEC_SLEEP_ALL = 0x0004;        // put to sleep by Sleep_All
constexpr uint16_t EXEC_SLEEPING = 0x0008;         // asleep by itself
constexpr uint16_t EXEC_NO_NAME_HASH = 0x0010;     // Find_Execute_By_Name does not find it
constexpr uint16_t EXEC_NO_ID = 0x0020;            // registration gives it no id
constexpr uint16_t EXEC_MODAL_INPUT = 0x0040;      // gets input during modal input (input manager)
constexpr uint16_t EXEC_WATCHED = 0x0080;          // listeners are told when it is destroyed
constexpr uint16_t EXEC_LISTENER = 0x0100;         // it is a destroy listener
constexpr uint16_t EXEC_DISABLED = 0x0200;         // the execute step skips it
constexpr uint16_t EXEC_DESTROY_NOTIFIED = 0x0400; // set by the base OnObjectDestroyed
constexpr uint16_t EXEC_DESTROY_LAST = 0x0800;     // destroyed last at kernel shutdown
constexpr uint16_t EXEC_NOT_OWNED = 0x1000;        // at shutdown only unlinked, never deleted
constexpr uint16_t EXEC_UNLINKED = 0x2000;         // the kernel already took it out of its lists
constexpr uint16_t EXEC_GAME_LOADED = 0x4000;      // set by the base OnGameLoaded

// Type bits the kernel itself tests.
constexpr uint16_t EXEC_TYPE_ENTITY = 0x0002;   // the execute interface of a world entity
constexpr uint16_t EXEC_TYPE_PAUSABLE = 0x0004; // Sleep_All puts it to sleep

constexpr int32_t EXEC_DEFAULT_DRAW_ORDER = 0x7ffffff0;

class ExecuteObject : public Engine_Allocated {
  public:
    // Name, priority and flags as given (the name is copied; null is the empty name); type
    // bits 0, id 0, draw order EXEC_DEFAULT_DRAW_ORDER. Registers with the current kernel when
    // one exists (asleep when flags has EXEC_SLEEPING).
    ExecuteObject(int32_t priority, const char* name, uint16_t flags = 0);
    // When registered and not the kernel itself: clears the kernel's current-object mark when
    // it names this object, tells the destroy listeners when watched, unregisters
    // (Remove_Execute), and leaves the listener array when it is a listener.
    virtual ~ExecuteObject();
    ExecuteObject(const ExecuteObject&) = delete;
    ExecuteObject& operator=(const ExecuteObject&) = delete;

    // Per-frame work; frame time in seconds. [nothing]
    virtual void Execute(float frame_time);
    // Drawing, for objects that called Base_server::Add_To_Draw_List this frame. [nothing]
    virtual void Draw();
    // A typed message (kernel/message.h): code (local receivers see only the low 16 bits),
    // sender and target ids, and the packed payload (its first 4 bytes give its total length;
    // null for an empty payload). Returns true when accepted. [false]
    virtual bool Message(uint32_t code, uint32_t sender, uint32_t target, const uint8_t* payload);
    // A second name for Find_Execute_By_Secondary_Name. [none]
    virtual const String_class* Secondary_Name();
    // Called on every destroy listener when a watched object is destroyed; the dying object
    // may already be partly destroyed: compare the pointer, do not call it. [sets
    // EXEC_DESTROY_NOTIFIED, which the notifier clears right after the call]
    virtual void OnObjectDestroyed(ExecuteObject* dying);
    // After a saved game was loaded. [sets EXEC_GAME_LOADED]
    virtual void OnGameLoaded();
    // When the day flag changed. [nothing]
    virtual void OnDayNightChange();
    // After the render device was re-created. [nothing]
    virtual void OnRenderInit();
    // Sets EXEC_SLEEPING; an awake registered object moves to the end of the sleeping list.
    // Nothing more when it was already deleted, asleep, or held by Sleep_All.
    virtual void Sleep();
    // Clears EXEC_SLEEPING; an object asleep by itself moves into the execute list at its
    // priority (after objects of equal priority). Nothing more when it was not asleep, is
    // deleted, or is held by Sleep_All.
    virtual void Wake();

    const String_class& Name() const { return name; }
    int32_t Priority() const { return priority; }
    int32_t Draw_Order() const { return draw_order; }
    // Takes effect at the next Add_To_Draw_List.
    void Set_Draw_Order(int32_t order) { draw_order = order; }
    uint32_t Id() const { return id; }
    uint16_t Flags() const { return flags; }
    bool Has_Flags(uint16_t mask) const { return (flags & mask) != 0; }
    // For the flags the kernel does not keep itself (EXEC_SLEEP_ALL_EXEMPT, EXEC_MODAL_INPUT,
    // EXEC_WATCHED, EXEC_DISABLED, EXEC_DESTROY_LAST, EXEC_NOT_OWNED, ...). The list flags
    // (EXEC_DELETED, EXEC_SLEEPING, EXEC_SLEEP_ALL, EXEC_UNLINKED) change only through the
    // kernel's operations.
    void Set_Flags(uint16_t mask) { flags = uint16_t(flags | mask); }
    void Clear_Flags(uint16_t mask) { flags = uint16_t(flags & ~mask); }
    uint16_t Type_Bits() const { return type_bits; }
    void Set_Type_Bits(uint16_t bits) { type_bits = bits; }
    // The entity that carries this execute interface (see kernel/entity_view.h); set by the
    // entity's constructor together with EXEC_TYPE_ENTITY.
    void Set_Entity_View(Entity_View* view) { entity_view = view; }
    Entity_View* Get_Entity_View() const { return entity_view; }
    // The kernel this object is registered with, or null.
    Base_server* Kernel() const { return kernel; }

  private:
    friend class Base_server;
    friend void Delete_Execute(ExecuteObject* object);
    friend void Set_ID(ExecuteObject* object, uint32_t new_id, bool free_old);
    friend void Rename_Execute(ExecuteObject* object, const char* new_name);

    // Which kernel list holds the object.
    enum List_Kind : uint8_t { LIST_NONE, LIST_EXECUTE, LIST_SLEEPING, LIST_DELETION };

    ExecuteObject* exec_next = nullptr; // execute or sleeping list
    ExecuteObject* exec_prev = nullptr;
    ExecuteObject* draw_next = nullptr; // set only while on the draw list
    ExecuteObject* draw_prev = nullptr;
    ExecuteObject* delete_newer = nullptr; // deletion list
    ExecuteObject* delete_older = nullptr;
    ExecuteObject* hash_next = nullptr; // next object in the same name-hash bucket
    ExecuteObject* hash_prev = nullptr; // previous one (null: first of its bucket)
    int32_t priority;
    int32_t draw_order = EXEC_DEFAULT_DRAW_ORDER;
    String_class name;
    uint32_t id = 0;
    uint16_t flags;
    uint16_t type_bits = 0;
    List_Kind list = LIST_NONE;
    bool on_draw_list = false;
    bool in_name_hash = false;
    Base_server* kernel = nullptr;
    Entity_View* entity_view = nullptr;
};

// Deferred deletion: puts the object on its kernel's deletion list (once; nothing when it is
// already deleted) and takes it out of the execute or sleeping list and off the draw list. The
// kernel's next step destroys it. Nothing when no kernel exists.
void Delete_Execute(ExecuteObject* object);

// Appends the object to the kernel's destroy listeners and sets EXEC_LISTENER; nothing when it
// already is one or no kernel exists.
void Add_Destroy_Listener(ExecuteObject* object);

// When the object is watched: OnObjectDestroyed (object) on every listener in the order they
// were added (EXEC_DESTROY_NOTIFIED cleared on each after its call), then clears EXEC_WATCHED.
// Entities call it when they die, before they are deleted.
void Notify_Destroy_Listeners(ExecuteObject* object);

// Gives the object a new name, keeping the name hash right.
void Rename_Execute(ExecuteObject* object, const char* new_name);

// Gives the object an id that comes from elsewhere (a network peer, a respawned player): the old
// id's table slot is cleared (its index returns to the free ranges only when free_old), the new
// one is stored and the object entered in the id table at it. An id of
// this kernel's host byte is taken out of the free ranges so it is never handed out twice.
// An id whose index part (low 24 bits) is 0 or not below 0x80000 is refused with a log line
// and changes nothing.
void Set_ID(ExecuteObject* object, uint32_t new_id, bool free_old);

// The entity that carries the execute interface, when the object is not null and its type bits
// share a bit with the mask; else null.
Entity_View* Execute_To_Entity(const ExecuteObject* object, uint16_t type_mask);

// Whether the object is in its kernel's execute list or sleeping list.
bool Is_Execute_Registered(const ExecuteObject* object);
