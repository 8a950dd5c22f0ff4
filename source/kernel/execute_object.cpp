// ExecuteObject: construction, destruction, the base virtual operations, sleeping and waking,
// and the free operations on execute objects (deferred deletion, destroy listeners, renaming,
// foreign ids). The list work itself is the kernel's (base_server.cpp).
#include "kernel/execute_object.h"

#include "core/log.h"
#include "kernel/base_server.h"

namespace {
// The kernel an operation on the object acts on: the one it is registered with, else the
// current one.
Base_server* Kernel_For(const ExecuteObject* object) {
    return object->Kernel() ? object->Kernel() : Current_Kernel();
}
} // namespace

ExecuteObject::ExecuteObject(int32_t priority_, const char* name_, uint16_t flags_)
    : priority(priority_), name(name_), flags(flags_) {
    if (Base_server* k = Current_Kernel())
        k->Add_Execute(this);
}

ExecuteObject::~ExecuteObject() {
    Base_server* k = kernel;
    if (k && k != this) {
        if (k->current_object == this)
            k->current_object = nullptr;
        if (flags & EXEC_WATCHED)
            k->Notify_Listeners(this);
        k->Remove_Execute(this);
        if (flags & EXEC_LISTENER)
            k->Listener_Remove(this);
    } else if (k == nullptr) {
        // Never registered, or let go at a kernel's shutdown: listeners may still know it.
        if (Base_server* current = Current_Kernel(); current && current != this) {
            if (flags & EXEC_WATCHED)
                current->Notify_Listeners(this);
            if (flags & EXEC_LISTENER)
                current->Listener_Remove(this);
        }
    }
}

void ExecuteObject::Execute(float) {}
void ExecuteObject::Draw() {}
bool ExecuteObject::Message(uint32_t, uint32_t, uint32_t, const uint8_t*) {
    return false;
}
const String_class* ExecuteObject::Secondary_Name() {
    return nullptr;
}
void ExecuteObject::OnObjectDestroyed(ExecuteObject*) {
    Set_Flags(EXEC_DESTROY_NOTIFIED);
}
void ExecuteObject::OnGameLoaded() {
    Set_Flags(EXEC_GAME_LOADED);
}
void ExecuteObject::OnDayNightChange() {}
void ExecuteObject::OnRenderInit() {}

void ExecuteObject::Sleep() {
    uint16_t before = flags;
    flags = uint16_t(flags | EXEC_SLEEPING);
    if (before & (EXEC_DELETED | EXEC_SLEEPING | EXEC_SLEEP_ALL))
        return;
    if (list != LIST_EXECUTE || kernel == nullptr)
        return; // not in an execute list: only the flag changes
    kernel->Unlink_From_List(this);
    kernel->Link_Sleeping_Tail(this);
}

void ExecuteObject::Wake() {
    uint16_t before = flags;
    flags = uint16_t(flags & ~EXEC_SLEEPING);
    if (!(before & EXEC_SLEEPING) || (before & (EXEC_DELETED | EXEC_SLEEP_ALL)))
        return;
    if (list != LIST_SLEEPING || kernel == nullptr)
        return;
    kernel->Unlink_From_List(this);
    kernel->Link_By_Priority(this);
}

void Delete_Execute(ExecuteObject* object) {
    if (object == nullptr || (object->flags & EXEC_DELETED))
        return;
    Base_server* k = Kernel_For(object);
    if (k == nullptr || k == object)
        return;
    if (object->list == ExecuteObject::LIST_EXECUTE || object->list == ExecuteObject::LIST_SLEEPING)
        k->Unlink_From_List(object);
    if (object->kernel == nullptr)
        object->kernel = k; // the step that destroys it unregisters it from this kernel
    object->flags = uint16_t((object->flags | EXEC_DELETED) &
                             ~(EXEC_UNLINKED | EXEC_SLEEPING | EXEC_SLEEP_ALL));
    k->Link_Deletion(object);
    k->Remove_From_Draw_List(object);
}

void Add_Destroy_Listener(ExecuteObject* object) {
    if (object == nullptr || (object->Flags() & EXEC_LISTENER))
        return;
    Base_server* k = Kernel_For(object);
    if (k == nullptr)
        return;
    k->listeners.Append(object);
    object->Set_Flags(EXEC_LISTENER);
}

void Notify_Destroy_Listeners(ExecuteObject* object) {
    if (object == nullptr || !(object->Flags() & EXEC_WATCHED))
        return;
    if (Base_server* k = Kernel_For(object))
        k->Notify_Listeners(object);
    else
        object->Clear_Flags(EXEC_WATCHED);
}

void Rename_Execute(ExecuteObject* object, const char* new_name) {
    if (object == nullptr)
        return;
    Base_server* k = object->kernel;
    bool hashed = k && object->in_name_hash;
    if (hashed)
        k->Hash_Remove(object);
    object->name.Assign_Text(new_name);
    if (hashed)
        k->Hash_Insert(object);
}

void Set_ID(ExecuteObject* object, uint32_t new_id, bool free_old) {
    if (object == nullptr)
        return;
    Base_server* k = object->kernel; // an unregistered object only keeps the value
    uint32_t index = new_id & 0xffffffu;
    if (index == 0 || index > KERNEL_MAX_INDEX) {
        Log_Printf("Set_ID: bad id 0x%08x for '%s'\n", new_id, object->name.Text());
        return;
    }
    if (k == nullptr) {
        object->id = new_id;
        return;
    }
    if (object->id != 0) {
        // The old slot never keeps naming the object; its index returns to the free ranges
        // only when asked.
        if (free_old)
            k->Release_Id(object);
        else if (ExecuteObject** old = k->Slot_Of(object->id, false); old && *old == object)
            *old = nullptr;
    }
    object->id = new_id;
    if ((new_id >> 24) == k->host_byte)
        k->Reserve_Index(index);
    *k->Slot_Of(new_id, true) = object;
}

Entity_View* Execute_To_Entity(const ExecuteObject* object, uint16_t type_mask) {
    if (object == nullptr || !(object->Type_Bits() & type_mask))
        return nullptr;
    return object->Get_Entity_View();
}

bool Is_Execute_Registered(const ExecuteObject* object) {
    const Base_server* k = object ? object->Kernel() : nullptr;
    return k && k->Is_Execute_Registered(object);
}
