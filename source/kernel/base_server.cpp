// Base_server: registry, ids, name hash, the execute and draw steps, deferred deletion, the
// message router and queue, pausing, input focus, the disappear list and shutdown.
//
// Lists: the execute list (awake, ascending priority), the sleeping list (in the order the
// objects fell asleep) and the deletion list (oldest first) are doubly linked through the
// objects themselves; ExecuteObject::list says which one holds an object. Every unlink from the
// execute or sleeping list goes through Unlink_From_List, which advances the walks in progress,
// so an object may sleep, wake, be deleted or be destroyed from inside any callback.
#include "kernel/base_server.h"

#include "core/intrusive_list.h"

#include "core/error.h"
#include "core/log.h"
#include "core/path_list.h"
#include "core/settings.h"
#include "kernel/entity_view.h"
#include "kernel/takt_meter.h"

#include <bit>
#include <cstring>
#include <utility>

namespace {
Base_server* current_kernel = nullptr;
PathList* model_paths = nullptr;

// The name of the full-screen video player, the only object that runs during video pause.
constexpr char VIDEO_PLAYER_NAME[] = "Avi player";

// Tick counter around a scope, also when it is left by an exception.
struct Takt_Scope {
    int counter;
    explicit Takt_Scope(int n) : counter(n) { Takt_Start(n); }
    ~Takt_Scope() { Takt_Stop(counter); }
};

uint32_t Bucket_Of(const char* name) {
    return uint32_t(Hash_Text(name)) & uint32_t(KERNEL_NAME_BUCKETS - 1);
}

constexpr uint32_t QUEUE_RECORD_ALIGN = 8;
} // namespace

Base_server* Current_Kernel() {
    return current_kernel;
}

void Set_Current_Kernel(Base_server* kernel) {
    current_kernel = kernel;
}

PathList* Model_Search_Paths() {
    return model_paths;
}

// ---------------------------------------------------------------------------------------------
// Construction and shutdown

Base_server::Base_server(const char* name_) : ExecuteObject(0, name_, 0) {
    // Every index 1..KERNEL_MAX_INDEX free.
    size_t bytes = sizeof(uint64_t) * Free_Indices::WORDS;
    free_indices.words = static_cast<uint64_t*>(Memory_New(bytes));
    std::memset(static_cast<void*>(free_indices.words), 0xff, bytes);
    free_indices.words[0] &= ~uint64_t(1);
    std::memset(free_indices.summary, 0xff, sizeof free_indices.summary);
    std::memset(free_indices.top, 0xff, sizeof free_indices.top);
    Slot_Of(0, true); // page 0
    name_hash = static_cast<ExecuteObject**>(
        Memory_New_Zeroed(sizeof(ExecuteObject*) * KERNEL_NAME_BUCKETS));
    message_buffer = static_cast<uint8_t*>(Memory_New_Zeroed(MESSAGE_BUFFER_SIZE));
    message_buffer[0] = uint8_t(MESSAGE_HEADER_SIZE); // an empty message

    delete model_paths;
    model_paths = new PathList("data\\models\\models.dat", "MODEL_PATHS", "data\\models\\", "tkm");
    own_model_paths = model_paths;
}

Base_server::~Base_server() {
    shutting_down = true;
    Shutdown_Objects();

    // The records and buffers, then the services through the shutdown hooks.
    Memory_Delete(free_indices.words);
    free_indices.words = nullptr;
    for (const Shutdown_Hook& h : shutdown_hooks)
        h.hook();
    shutdown_hooks.Destroy();
    Memory_Delete(name_hash);
    name_hash = nullptr;
    Memory_Delete(queue.bytes);
    Memory_Delete(spare.bytes);
    queue = spare = Message_Queue{};
    if (model_paths == own_model_paths) { // a later kernel may have replaced them
        delete model_paths;
        model_paths = nullptr;
    }
    own_model_paths = nullptr;
    Memory_Delete(message_buffer);
    message_buffer = nullptr;
    // Listeners still here are objects the kernel let go (not owned) and that are still alive.
    for (ExecuteObject* o : listeners)
        o->Clear_Flags(EXEC_LISTENER);
    listeners.Destroy();
    input_focus.Destroy();
    for (int p = 0; p < page_count; ++p) {
        Memory_Delete(pages[p]);
        pages[p] = nullptr;
    }
    page_count = 0;
    disappear.Destroy();
    if (current_kernel == this)
        current_kernel = nullptr;
}

void Base_server::Shutdown_Objects() {
    // Destructors may create or register objects: repeat until every list is empty. Objects
    // marked EXEC_DESTROY_LAST wait until nothing else is left, then go last set aside first.
    for (;;) {
        DArray<ExecuteObject*> last(10);
        for (;;) {
            while (ExecuteObject* o = exec_head ? exec_head : sleep_head) {
                Unlink_From_List(o);
                Remove_From_Draw_List(o);
                if (o->flags & EXEC_NOT_OWNED) {
                    Let_Go(o);
                } else {
                    o->flags = uint16_t(o->flags | EXEC_DELETED);
                    Link_Deletion(o);
                }
            }
            if (delete_oldest == nullptr)
                break;
            while (ExecuteObject* o = delete_oldest) {
                Unlink_Deletion(o);
                if (o->flags & EXEC_DESTROY_LAST) {
                    o->flags = uint16_t(o->flags | EXEC_UNLINKED);
                    last.Append(o);
                } else {
                    delete o;
                }
            }
        }
        if (last.Count() == 0)
            break;
        for (int i = last.Count() - 1; i >= 0; --i)
            delete last[i];
    }
}

// An object the kernel does not own, at shutdown: out of every table so that nothing of the
// kernel is left pointing at it and it no longer points at the kernel.
void Base_server::Let_Go(ExecuteObject* object) {
    Remove_Execute(object);
    object->flags = uint16_t(object->flags | EXEC_UNLINKED);
}

void Base_server::Add_Shutdown_Hook(void (*hook)()) {
    if (hook)
        shutdown_hooks.Append(Shutdown_Hook{hook});
}

// ---------------------------------------------------------------------------------------------
// Lists

// The index of the first mark whose priority is not below the given one (the count when none).
int Base_server::Mark_Search(int32_t priority) const {
    int low = 0, high = priority_marks.Count();
    while (low < high) {
        int mid = (low + high) / 2;
        if (priority_marks[mid].priority < priority)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

void Base_server::Link_By_Priority(ExecuteObject* object) {
    // After the last object of lower or equal priority (the same place a walk from the head
    // finds), found through the priority marks.
    int i = Mark_Search(object->priority);
    ExecuteObject* after;
    if (i < priority_marks.Count() && priority_marks[i].priority == object->priority) {
        after = priority_marks[i].last;
        priority_marks[i].last = object;
    } else {
        after = i > 0 ? priority_marks[i - 1].last : nullptr;
        priority_marks.Append(Priority_Mark{});
        Priority_Mark* marks = priority_marks.Data();
        std::memmove(static_cast<void*>(marks + i + 1), static_cast<const void*>(marks + i),
                     sizeof(Priority_Mark) * size_t(priority_marks.Count() - 1 - i));
        marks[i] = Priority_Mark{object->priority, object};
    }
    object->exec_prev = after;
    object->exec_next = after ? after->exec_next : exec_head;
    if (object->exec_next)
        object->exec_next->exec_prev = object;
    else
        exec_tail = object;
    if (after)
        after->exec_next = object;
    else
        exec_head = object;
    object->list = ExecuteObject::LIST_EXECUTE;
}

void Base_server::Link_Sleeping_Tail(ExecuteObject* object) {
    List_Append<ExecuteObject, &ExecuteObject::exec_prev, &ExecuteObject::exec_next>(
        sleep_head, sleep_tail, object);
    object->list = ExecuteObject::LIST_SLEEPING;
}

void Base_server::Unlink_From_List(ExecuteObject* object) {
    ExecuteObject** head;
    ExecuteObject** tail;
    if (object->list == ExecuteObject::LIST_EXECUTE) {
        head = &exec_head;
        tail = &exec_tail;
    } else if (object->list == ExecuteObject::LIST_SLEEPING) {
        head = &sleep_head;
        tail = &sleep_tail;
    } else {
        return;
    }
    for (List_Walk* w = walks; w; w = w->outer) {
        if (object->list == ExecuteObject::LIST_SLEEPING && w->sleeping_end == object) {
            // The last original sleeper leaves: the one before it ends the walk's sleeping part
            // (and nothing is left when the walk was about to visit this one).
            if (w->in_sleeping && w->next == object)
                w->next = nullptr;
            w->sleeping_end = object->exec_prev;
        }
        if (w->next == object)
            w->next = object->exec_next;
    }
    if (object->list == ExecuteObject::LIST_EXECUTE) {
        int i = Mark_Search(object->priority);
        if (i < priority_marks.Count() && priority_marks[i].last == object) {
            ExecuteObject* prev = object->exec_prev;
            if (prev && prev->priority == object->priority)
                priority_marks[i].last = prev;
            else
                priority_marks.Remove_At(i);
        }
    }
    if (object->exec_prev)
        object->exec_prev->exec_next = object->exec_next;
    else
        *head = object->exec_next;
    if (object->exec_next)
        object->exec_next->exec_prev = object->exec_prev;
    else
        *tail = object->exec_prev;
    object->exec_next = object->exec_prev = nullptr;
    object->list = ExecuteObject::LIST_NONE;
}

void Base_server::Link_Deletion(ExecuteObject* object) {
    object->delete_newer = nullptr;
    object->delete_older = delete_newest;
    if (delete_newest)
        delete_newest->delete_newer = object;
    else
        delete_oldest = object;
    delete_newest = object;
    object->list = ExecuteObject::LIST_DELETION;
}

void Base_server::Unlink_Deletion(ExecuteObject* object) {
    if (object->list != ExecuteObject::LIST_DELETION)
        return;
    List_Unlink<ExecuteObject, &ExecuteObject::delete_older, &ExecuteObject::delete_newer>(
        delete_oldest, delete_newest, object);
    object->list = ExecuteObject::LIST_NONE;
}

void Base_server::Begin_Walk(List_Walk& walk, bool execute_only) {
    walk.next = exec_head;
    walk.sleeping_end = sleep_tail;
    walk.in_sleeping = false;
    walk.execute_only = execute_only;
    walk.outer = walks;
    walks = &walk;
}

// Every object is visited at most once: the sleeping list is walked only up to the objects
// that were asleep when the walk began.
ExecuteObject* Base_server::Walk_Next(List_Walk& walk) {
    for (;;) {
        if (ExecuteObject* o = walk.next) {
            walk.next = walk.in_sleeping && o == walk.sleeping_end ? nullptr : o->exec_next;
            return o;
        }
        if (walk.in_sleeping || walk.execute_only)
            return nullptr;
        walk.in_sleeping = true;
        walk.next = walk.sleeping_end ? sleep_head : nullptr;
    }
}

void Base_server::End_Walk(List_Walk& walk) {
    for (List_Walk** w = &walks; *w; w = &(*w)->outer)
        if (*w == &walk) {
            *w = walk.outer;
            return;
        }
}

void Base_server::For_Each_Object(void (*fn)(ExecuteObject* object, void* context), void* context) {
    List_Walk walk;
    Begin_Walk(walk, false);
    try {
        while (ExecuteObject* o = Walk_Next(walk))
            fn(o, context);
    } catch (...) {
        End_Walk(walk);
        throw;
    }
    End_Walk(walk);
}

// ---------------------------------------------------------------------------------------------
// Name hash

void Base_server::Hash_Insert(ExecuteObject* object) {
    ExecuteObject*& head = name_hash[Bucket_Of(object->name.Text())];
    object->hash_prev = nullptr;
    object->hash_next = head;
    if (head)
        head->hash_prev = object;
    head = object;
    object->in_name_hash = true;
}

void Base_server::Hash_Remove(ExecuteObject* object) {
    if (!object->in_name_hash)
        return;
    if (object->hash_prev)
        object->hash_prev->hash_next = object->hash_next;
    else
        name_hash[Bucket_Of(object->name.Text())] = object->hash_next;
    if (object->hash_next)
        object->hash_next->hash_prev = object->hash_prev;
    object->hash_next = object->hash_prev = nullptr;
    object->in_name_hash = false;
}

// ---------------------------------------------------------------------------------------------
// Registration and ids

void Base_server::Add_Execute(ExecuteObject* object) {
    if (object == nullptr)
        return;
    if (object->list != ExecuteObject::LIST_NONE || object->kernel != nullptr || object == this) {
        Log_Printf("Second Add_Execute '%s'\n", object->name.Text());
        return;
    }
    // The id first: when none is left the object stays unregistered.
    if (!(object->flags & EXEC_NO_ID)) {
        object->id = Make_Unique_ID();
        *Slot_Of(object->id, true) = object;
    }
    object->kernel = this;
    object->flags = uint16_t(object->flags & ~EXEC_UNLINKED); // one let go may come back
    if (object->flags & EXEC_SLEEPING)
        Link_Sleeping_Tail(object);
    else
        Link_By_Priority(object);
    if (!(object->flags & EXEC_NO_NAME_HASH))
        Hash_Insert(object);
}

void Base_server::Remove_Execute(ExecuteObject* object) {
    if (object == nullptr || object->kernel != this)
        return;
    Remove_Input_Focus(object);
    for (int i = disappear.Count() - 1; i >= 0; --i) // no dangling record: the entity is gone
        if (disappear[i]->entity == object)
            delete disappear.Remove_At(i);
    if (object->list == ExecuteObject::LIST_DELETION)
        Unlink_Deletion(object);
    else
        Unlink_From_List(object);
    Remove_From_Draw_List(object);
    if (object->id != 0)
        Release_Id(object);
    Hash_Remove(object);
    object->kernel = nullptr;
}

bool Base_server::Is_Execute_Registered(const ExecuteObject* object) const {
    return object && object->kernel == this &&
           (object->list == ExecuteObject::LIST_EXECUTE ||
            object->list == ExecuteObject::LIST_SLEEPING);
}

ExecuteObject** Base_server::Slot_Of(uint32_t id, bool make_page) {
    uint32_t page = id >> 24;
    uint32_t index = id & 0xffffffu;
    if (index >= KERNEL_PAGE_SLOTS)
        return nullptr;
    if (pages[page] == nullptr) {
        if (!make_page)
            return nullptr;
        size_t bytes = sizeof(ExecuteObject*) * KERNEL_PAGE_SLOTS;
        pages[page] = static_cast<ExecuteObject**>(Memory_New_Zeroed(bytes));
        if (int(page) >= page_count)
            page_count = int(page) + 1;
    }
    return &pages[page][index];
}

bool Base_server::Index_Free(uint32_t index) const {
    return (free_indices.words[index / 64] >> (index % 64) & 1) != 0;
}

// Sets or clears the index's bit and keeps the summaries right.
void Base_server::Index_Set_Free(uint32_t index, bool is_free) {
    uint32_t w = index / 64, v = w / 64;
    uint64_t& word = free_indices.words[w];
    uint64_t& summary = free_indices.summary[v];
    uint64_t& top = free_indices.top[v / 64];
    if (is_free) {
        word |= uint64_t(1) << (index % 64);
        summary |= uint64_t(1) << (w % 64);
        top |= uint64_t(1) << (v % 64);
    } else {
        word &= ~(uint64_t(1) << (index % 64));
        if (word == 0) {
            summary &= ~(uint64_t(1) << (w % 64));
            if (summary == 0)
                top &= ~(uint64_t(1) << (v % 64));
        }
    }
}

uint32_t Base_server::Make_Unique_ID() {
    // The lowest free index: the first set bit of each level in turn.
    uint32_t t = 0;
    while (t < Free_Indices::TOP_WORDS && free_indices.top[t] == 0)
        ++t;
    if (t == Free_Indices::TOP_WORDS)
        Throw_Text("Can't make unique ID");
    uint32_t v = t * 64 + uint32_t(std::countr_zero(free_indices.top[t]));
    uint32_t w = v * 64 + uint32_t(std::countr_zero(free_indices.summary[v]));
    uint32_t index = w * 64 + uint32_t(std::countr_zero(free_indices.words[w]));
    Index_Set_Free(index, false);
    return uint32_t(host_byte & 0xff) << 24 | index;
}

// Returns an index to the free set. False (and nothing changes) for an index that is already
// free or outside 1..KERNEL_MAX_INDEX.
bool Base_server::Return_Index(uint32_t index) {
    if (index == 0 || index > KERNEL_MAX_INDEX || Index_Free(index))
        return false;
    Index_Set_Free(index, true);
    return true;
}

void Base_server::Free_Unique_ID(uint32_t id) {
    if (ExecuteObject** slot = Slot_Of(id, false))
        *slot = nullptr;
    if ((id >> 24) != uint32_t(host_byte & 0xff))
        return;
    if (!Return_Index(id & 0xffffffu))
        Throw_Text("Can't free unique ID");
}

// Takes a registered object's id out of the table (only when the slot still names it) and
// gives it back; never throws (it runs inside destructors).
void Base_server::Release_Id(ExecuteObject* object) {
    uint32_t id = object->id;
    object->id = 0;
    if (ExecuteObject** slot = Slot_Of(id, false); slot && *slot == object)
        *slot = nullptr;
    if ((id >> 24) == uint32_t(host_byte & 0xff) && !Return_Index(id & 0xffffffu))
        Log_Printf("Can't free unique ID 0x%08x of '%s'\n", id, object->name.Text());
}

// Takes an index out of the free set (an id set from elsewhere); nothing when it is not free.
void Base_server::Reserve_Index(uint32_t index) {
    if (index != 0 && index <= KERNEL_MAX_INDEX && Index_Free(index))
        Index_Set_Free(index, false);
}

ExecuteObject* Base_server::Find_Execute_By_ID(uint32_t value, bool by_former_id) const {
    if (!by_former_id) {
        uint32_t page = value >> 24;
        uint32_t index = value & 0xffffffu;
        if (index >= KERNEL_PAGE_SLOTS || pages[page] == nullptr)
            return nullptr;
        return pages[page][index];
    }
    for (ExecuteObject* head : {exec_head, sleep_head})
        for (ExecuteObject* o = head; o; o = o->exec_next)
            if (o->type_bits & EXEC_TYPE_ENTITY)
                if (Entity_View* v = o->entity_view; v && v->Former_Id() == value)
                    return o;
    return nullptr;
}

ExecuteObject* Base_server::Find_Execute_By_Name(const char* name, bool visible_entities_only) {
    if (name == nullptr)
        name = "";
    for (ExecuteObject* o = name_hash[Bucket_Of(name)]; o; o = o->hash_next) {
        if (!o->name.Equals_Text(name))
            continue;
        if (visible_entities_only && (o->type_bits & EXEC_TYPE_ENTITY)) {
            Entity_View* v = o->entity_view;
            if (v == nullptr || !(v->Entity_Flags() & ENTITY_FLAG_PLAYER_MARK))
                continue;
        }
        return o;
    }
    return Name().Equals_Text(name) ? this : nullptr;
}

void Base_server::Join_Name_Hash(ExecuteObject* object) {
    if (!Is_Execute_Registered(object) || object->in_name_hash)
        return;
    object->flags = uint16_t(object->flags & ~EXEC_NO_NAME_HASH);
    Hash_Insert(object);
}

ExecuteObject* Base_server::Find_Execute_By_Secondary_Name(const char* name) {
    if (name == nullptr)
        return nullptr;
    for (ExecuteObject* head : {exec_head, sleep_head})
        for (ExecuteObject* o = head; o; o = o->exec_next)
            if (const String_class* s = o->Secondary_Name(); s && s->Equals_Text(name))
                return o;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Destroy listeners

void Base_server::Notify_Listeners(ExecuteObject* object) {
    Notify_Walk walk{0, false, notify_walks};
    notify_walks = &walk;
    try {
        while (walk.next < listeners.Count()) {
            ExecuteObject* listener = listeners[walk.next];
            ++walk.next;
            walk.current_removed = false;
            listener->OnObjectDestroyed(object);
            if (!walk.current_removed) // a listener destroyed in its own call is gone
                listener->Clear_Flags(EXEC_DESTROY_NOTIFIED);
        }
    } catch (...) {
        notify_walks = walk.outer;
        throw;
    }
    notify_walks = walk.outer;
    object->Clear_Flags(EXEC_WATCHED);
}

void Base_server::Listener_Remove(ExecuteObject* object) {
    for (int i = 0; i < listeners.Count(); ++i) {
        if (listeners[i] != object)
            continue;
        listeners.Remove_At(i);
        for (Notify_Walk* w = notify_walks; w; w = w->outer) {
            if (i == w->next - 1)
                w->current_removed = true;
            if (i < w->next)
                --w->next;
        }
        break;
    }
    object->Clear_Flags(EXEC_LISTENER);
}

// ---------------------------------------------------------------------------------------------
// The step

void Base_server::Execute(float frame_time_) {
    ++frame_counter;
    frame_time = frame_time_;
    Empty_Draw_List();
    Update_Disappear_List(frame_time_);
    Deliver_Queue();
    {
        Takt_Scope takt(KERNEL_TICK_DELETION);
        Destroy_Deleted();
    }
    executing = true;
    if (hooks.frame_counters_reset)
        hooks.frame_counters_reset();

    List_Walk walk;
    Begin_Walk(walk, true);
    try {
        while (ExecuteObject* o = Walk_Next(walk)) {
            if (video_pause && !o->name.Equals_Text(VIDEO_PLAYER_NAME))
                continue;
            current_object = o;
            if (!(o->flags & (EXEC_DISABLED | EXEC_DELETED)))
                o->Execute(frame_time_);
            // Still alive (its destructor clears the mark): the renderer sets visible again.
            if (current_object == o && (o->type_bits & EXEC_TYPE_ENTITY) && o->entity_view)
                o->entity_view->Set_Entity_Flags(o->entity_view->Entity_Flags() &
                                                 ~ENTITY_FLAG_VISIBLE);
        }
    } catch (...) {
        End_Walk(walk);
        current_object = nullptr;
        executing = false;
        throw;
    }
    End_Walk(walk);
    current_object = nullptr;
    if (hooks.frame_end)
        hooks.frame_end();
    executing = false;
}

void Base_server::Destroy_Deleted() {
    while (ExecuteObject* o = delete_oldest) {
        Unlink_Deletion(o);
        delete o; // its destructor unregisters the rest
    }
}

void Base_server::Empty_Draw_List() {
    for (ExecuteObject* o = draw_head; o;) {
        ExecuteObject* next = o->draw_next;
        o->draw_next = o->draw_prev = nullptr;
        o->on_draw_list = false;
        o = next;
    }
    draw_head = draw_tail = draw_cursor = nullptr;
}

void Base_server::Add_To_Draw_List(ExecuteObject* object) {
    if (object == nullptr || object->on_draw_list || (object->flags & EXEC_DELETED))
        return;
    // Before the first object of lower draw order = after the last of higher or equal order.
    ExecuteObject* after = draw_tail;
    while (after && after->draw_order < object->draw_order)
        after = after->draw_prev;
    object->draw_prev = after;
    object->draw_next = after ? after->draw_next : draw_head;
    if (object->draw_next)
        object->draw_next->draw_prev = object;
    else
        draw_tail = object;
    if (after)
        after->draw_next = object;
    else
        draw_head = object;
    object->on_draw_list = true;
}

void Base_server::Remove_From_Draw_List(ExecuteObject* object) {
    if (object == nullptr || !object->on_draw_list)
        return;
    if (draw_cursor == object)
        draw_cursor = object->draw_next;
    if (object->draw_prev)
        object->draw_prev->draw_next = object->draw_next;
    else
        draw_head = object->draw_next;
    if (object->draw_next)
        object->draw_next->draw_prev = object->draw_prev;
    else
        draw_tail = object->draw_prev;
    object->draw_next = object->draw_prev = nullptr;
    object->on_draw_list = false;
}

void Base_server::Draw() {
    if (hooks.render_device_exists == nullptr || !hooks.render_device_exists())
        return;
    drawing = true;
    try {
        for (ExecuteObject* o = draw_head; o; o = draw_cursor) {
            draw_cursor = o->draw_next;
            Remove_From_Draw_List(o); // o is not the cursor: the cursor stays
            if (o->flags & EXEC_DELETED)
                continue;
            if (video_pause && !o->name.Equals_Text(VIDEO_PLAYER_NAME))
                continue;
            o->Draw();
        }
    } catch (...) {
        Empty_Draw_List();
        drawing = false;
        throw;
    }
    Empty_Draw_List(); // what was added before the cursor during drawing waits for no one
    drawing = false;
}

// ---------------------------------------------------------------------------------------------
// Pausing and re-initialisation

void Base_server::Sleep_All() {
    paused = true;
    for (ExecuteObject* o = exec_head; o;) {
        ExecuteObject* next = o->exec_next;
        if (!(o->flags & (EXEC_DELETED | EXEC_SLEEP_ALL_EXEMPT)) &&
            (o->type_bits & EXEC_TYPE_PAUSABLE)) {
            o->flags = uint16_t(o->flags | EXEC_SLEEP_ALL);
            Unlink_From_List(o);
            Link_Sleeping_Tail(o);
        }
        o = next;
    }
}

void Base_server::Wake_All() {
    paused = false;
    for (ExecuteObject* o = sleep_head; o;) {
        ExecuteObject* next = o->exec_next;
        if (o->flags & EXEC_SLEEP_ALL) {
            o->flags = uint16_t(o->flags & ~EXEC_SLEEP_ALL);
            if (!(o->flags & (EXEC_DELETED | EXEC_SLEEPING))) {
                Unlink_From_List(o);
                Link_By_Priority(o);
            }
        }
        o = next;
    }
}

void Base_server::Render_Init_All() {
    For_Each_Object([](ExecuteObject* o, void*) { o->OnRenderInit(); }, nullptr);
    if (hooks.render_init)
        hooks.render_init();
}

void Base_server::OnRenderInit() {
    Render_Init_All();
}

// ---------------------------------------------------------------------------------------------
// Input focus

void Base_server::Add_Input_Focus(ExecuteObject* object) {
    if (object == nullptr)
        return;
    for (ExecuteObject* o : input_focus)
        if (o == object)
            return;
    input_focus.Append(object);
}

void Base_server::Remove_Input_Focus(ExecuteObject* object) {
    for (int i = 0; i < input_focus.Count(); ++i)
        if (input_focus[i] == object) {
            input_focus.Remove_At(i);
            return;
        }
}

// ---------------------------------------------------------------------------------------------
// Disappear list

void Base_server::Add_To_Disappear_List(ExecuteObject* entity, float weight, float distance_limit) {
    if (!(weight > 0.0f))
        return;
    Entity_View* view = Execute_To_Entity(entity, EXEC_TYPE_ENTITY);
    if (view == nullptr)
        return;
    Disappear_Record* r = new Disappear_Record;
    r->entity = entity;
    r->weight = weight;
    r->remaining = 1.0f;
    r->distance_limit = distance_limit;
    disappear.Append(r);
    view->Set_Entity_Flags(view->Entity_Flags() | ENTITY_FLAG_IN_DISAPPEAR);
}

void Base_server::Remove_From_Disappear_List(ExecuteObject* entity) {
    Entity_View* view = Execute_To_Entity(entity, EXEC_TYPE_ENTITY);
    if (view == nullptr || !(view->Entity_Flags() & ENTITY_FLAG_IN_DISAPPEAR))
        return;
    view->Set_Entity_Flags(view->Entity_Flags() & ~ENTITY_FLAG_IN_DISAPPEAR);
    for (int i = 0; i < disappear.Count(); ++i)
        if (disappear[i]->entity == entity) {
            delete disappear.Remove_At(i);
            return;
        }
}

void Base_server::Update_Disappear_List(float frame_time_) {
    GameSettings& s = Settings();
    int n = disappear.Count();
    float pace;
    if (n > s.DisappearNumber16)
        pace = 16.0f;
    else if (n > s.DisappearNumber8)
        pace = 8.0f;
    else if (n > s.DisappearNumber4)
        pace = 4.0f;
    else if (n > s.DisappearNumber2)
        pace = 2.0f;
    else if (n > s.DisappearNumber1)
        pace = 1.0f;
    else
        return;
    Vector3D camera = hooks.camera_position ? hooks.camera_position() : Vector3D{};
    for (int i = 0; i < disappear.Count(); ++i) {
        Disappear_Record* r = disappear[i];
        Entity_View* view = r->entity->entity_view;
        if (view == nullptr)
            continue;
        float distance = (view->Entity_Position() - camera).Length();
        bool visible = (view->Entity_Flags() & ENTITY_FLAG_VISIBLE) != 0;
        if (r->distance_limit >= 0.0f) {
            if (distance > r->distance_limit)
                r->remaining = -1.0f;
        } else {
            float radius = view->Entity_Radius();
            float size = radius > 0.0f ? 1.0f / radius : 1000.0f;
            float seen = visible ? 1.0f : s.DisappearInvisibleFactor;
            if (!(s.DisappearTime > 0.001f))
                s.DisappearTime = 1.0f;
            r->remaining -=
                pace * distance * size * seen * r->weight * frame_time_ / s.DisappearTime;
        }
        if (!(r->remaining > 0.0f)) {
            r->remaining = 0.0f;
            if (!visible && !(r->entity->flags & EXEC_DELETED))
                Delete_Execute(r->entity);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Messages

bool Base_server::Message(uint32_t code, uint32_t sender, uint32_t target, const uint8_t* payload) {
    Takt_Scope takt(KERNEL_TICK_MESSAGE);
    if (code & MESSAGE_NETWORK) {
        if (hooks.network_send) {
            uint32_t n = Message_Length(payload);
            if (payload == nullptr || (n >= MESSAGE_HEADER_SIZE && n <= MESSAGE_BUFFER_SIZE))
                hooks.network_send(code, sender, target, payload, n);
            else
                Log_Printf("Too large message %d\n", int(n));
        }
        return true;
    }
    if (code & MESSAGE_IMMEDIATE)
        return Route_Immediate(code & MESSAGE_CHANNEL_MASK, sender, target, payload);

    uint32_t n = Message_Length(payload);
    if (n < MESSAGE_HEADER_SIZE || n > MESSAGE_BUFFER_SIZE) {
        Log_Printf("Too large message %d\n", int(n));
        return false;
    }
    uint32_t record =
        (uint32_t(sizeof(Queued_Message)) + n + QUEUE_RECORD_ALIGN - 1) & ~(QUEUE_RECORD_ALIGN - 1);
    if (queue.capacity - queue.size < record) {
        if (queue.size == 0 && spare.capacity >= record) // the kept buffer serves
            std::swap(queue, spare);
        else
            Grow_Queue(record);
    }
    Queued_Message head{code, sender, target, n};
    std::memcpy(queue.bytes + queue.size, &head, sizeof head);
    std::memcpy(queue.bytes + queue.size + sizeof head, payload, n);
    queue.size += record;
    ++queue.count;
    return false;
}

bool Base_server::Route_Immediate(uint32_t code, uint32_t sender, uint32_t target,
                                  const uint8_t* payload) {
    if (target == MESSAGE_TO_ALL || target == MESSAGE_TO_FIRST) {
        bool first_only = target == MESSAGE_TO_FIRST;
        bool result = false;
        List_Walk walk;
        Begin_Walk(walk, false);
        try {
            while (ExecuteObject* o = Walk_Next(walk)) {
                bool accepted = o->Message(code, sender, target, payload);
                result = result || accepted;
                if (first_only && accepted)
                    break;
            }
        } catch (...) {
            End_Walk(walk);
            throw;
        }
        End_Walk(walk);
        return result;
    }
    if (target == 0)
        return false;
    ExecuteObject* o = Find_Execute_By_ID(target);
    if (o == nullptr || (o->flags & EXEC_DELETED)) // deleted objects receive nothing
        return false;
    return o->Message(code, sender, target, payload);
}

// Makes room for at least `more` bytes after the queued records.
void Base_server::Grow_Queue(uint32_t more) {
    uint32_t capacity = queue.capacity ? queue.capacity : 4096;
    while (capacity - queue.size < more)
        capacity *= 2;
    uint8_t* bytes = static_cast<uint8_t*>(Memory_New(capacity));
    if (queue.size)
        std::memcpy(bytes, queue.bytes, queue.size);
    Memory_Delete(queue.bytes);
    queue.bytes = bytes;
    queue.capacity = capacity;
}

void Base_server::Deliver_Queue() {
    // Detached: what is sent while these are delivered waits for the next step, in the spare
    // buffer (also when a receiver runs a step of its own).
    Message_Queue delivering = queue;
    queue = spare;
    spare = Message_Queue{};
    // The emptied buffer is kept unless it is unusually large or a buffer is kept already.
    auto recycle = [&] {
        if (spare.bytes == nullptr && delivering.capacity <= MESSAGE_QUEUE_KEEP_BYTES) {
            spare = delivering;
            spare.size = 0;
            spare.count = 0;
        } else {
            Memory_Delete(delivering.bytes);
        }
    };
    try {
        for (uint32_t at = 0; at < delivering.size;) {
            Queued_Message m;
            std::memcpy(&m, delivering.bytes + at, sizeof m);
            uint8_t* payload = delivering.bytes + at + sizeof m;
            at += (uint32_t(sizeof m) + m.length + QUEUE_RECORD_ALIGN - 1) &
                  ~(QUEUE_RECORD_ALIGN - 1);
            Message(m.code | MESSAGE_IMMEDIATE, m.sender, m.target, payload);
        }
    } catch (...) {
        recycle(); // the rest of the queue is dropped
        throw;
    }
    recycle();
}
