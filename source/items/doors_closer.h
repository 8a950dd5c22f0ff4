// CDoorsCloser: the engine object "Doors closer" that closes opened doors again after
// DOORS_CLOSE_SECONDS. A door is listed by AddDoor when it opens; when its time is up and its
// actions still have the state "door_open", the action "open_or_close_door" is started (it
// closes the door); a door closed by hand meanwhile is left alone, a door without actions is
// only taken off the list, and a destroyed door leaves the list at once.
//
// One global instance (Doors_Closer()), made with the world's entities and owned by the
// kernel it registers with. Main thread only.
#pragma once

#include "kernel/execute_object.h"

#include <vector>

class Model_Entity_class;

constexpr float DOORS_CLOSE_SECONDS = 30.0f;
constexpr int32_t DOORS_CLOSER_PRIORITY = 10000;

class CDoorsCloser : public ExecuteObject {
  public:
    // Registers with the current kernel (exempt from Sleep_All) and as a destroy listener;
    // becomes the global instance.
    CDoorsCloser();
    ~CDoorsCloser() override;

    // Lists an opened door for closing in DOORS_CLOSE_SECONDS (a door already listed keeps its
    // record and time); the door is watched (EXEC_WATCHED). The record's index; -1 for
    // no door.
    int AddDoor(Model_Entity_class* door);
    void Execute(float dt) override;
    void OnObjectDestroyed(ExecuteObject* dying) override;

    struct Record {
        Model_Entity_class* door;
        float seconds_left;
    };
    const std::vector<Record>& Records() const { return records; }

  private:
    std::vector<Record> records;
};

// The global instance, or null.
CDoorsCloser* Doors_Closer();
