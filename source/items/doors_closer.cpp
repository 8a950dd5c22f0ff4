// The doors closer (doors_closer.h).
#include "items/doors_closer.h"

#include "entity/model_entity.h"
#include "model/actions.h"

namespace {
CDoorsCloser* the_closer = nullptr;
}

CDoorsCloser* Doors_Closer() {
    return the_closer;
}

// The newest instance becomes the one Doors_Closer() returns, replacing an earlier one.
CDoorsCloser::CDoorsCloser()
    : ExecuteObject(DOORS_CLOSER_PRIORITY, "Doors closer", EXEC_SLEEP_ALL_EXEMPT) {
    Add_Destroy_Listener(this);
    the_closer = this;
}

CDoorsCloser::~CDoorsCloser() {
    // Destroying an older closer must not hide a newer one, so the pointer is cleared only while
    // it still names this object.
    if (the_closer == this)
        the_closer = nullptr;
}

int CDoorsCloser::AddDoor(Model_Entity_class* door) {
    if (!door)
        return -1;
    for (size_t i = 0; i < records.size(); ++i)
        if (records[i].door == door)
            return int(i);
    door->Set_Flags(EXEC_WATCHED);
    records.push_back({door, DOORS_CLOSE_SECONDS});
    return int(records.size() - 1);
}

void CDoorsCloser::Execute(float dt) {
    for (Record& r : records)
        r.seconds_left -= dt;
    // One due door at a time, taken off before its action starts: the action may destroy
    // other listed doors, which leave the list through OnObjectDestroyed.
    for (;;) {
        // The search restarts at index 0 for each due door, because the action just started may
        // have shortened the list.
        size_t i = 0;
        // The test is strict: with steps of 0.5 a door listed at 30 reaches 0 on the 60th call and
        // is taken on the 61st, at -0.5.
        while (i < records.size() && !(records[i].seconds_left < 0))
            ++i;
        if (i == records.size())
            return;
        Model_Entity_class* door = records[i].door;
        records.erase(records.begin() + std::ptrdiff_t(i));
        CActions* actions = door->Actions();
        if (actions && actions->GetState("door_open"))
            actions->StartAction("open_or_close_door");
    }
}

void CDoorsCloser::OnObjectDestroyed(ExecuteObject* dying) {
    ExecuteObject::OnObjectDestroyed(dying);
    for (size_t i = 0; i < records.size();) {
        // After an erase the next record sits at i, so i stays.
        if (static_cast<ExecuteObject*>(records[i].door) == dying)
            records.erase(records.begin() + std::ptrdiff_t(i));
        else
            ++i;
    }
}
