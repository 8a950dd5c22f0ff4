// Event_Messanger_class: plain functions called after a delay of game frame time, once or
// periodically. There are no system timers: time advances only by the frame time the kernel
// passes to Execute, so timers stand still while the game is paused or the object sleeps.
//
// The game object's creation step makes the one instance ("Event Messanger", priority 1) and
// keeps it in Event_Messanger; its destructor clears the pointer. The object is a destroy
// listener: a watched object's destruction cancels every timer whose argument is that object's
// execute interface (ExecuteObject*), whatever the callback.
//
// The argument is one pointer-sized word: an object's execute interface, another value, or 0.
// Main thread only; callbacks run inside Execute and may add and remove timers.
#pragma once

#include "core/darray.h"
#include "kernel/execute_object.h"

#include <cstdint>

// A timer's function; the argument is the one given to Add_Event.
typedef void (*Timed_Callback)(uintptr_t argument);

constexpr uint32_t TIMED_EVENT_ONE_SHOT = 0x1;  // cancelled right after its call
constexpr uint32_t TIMED_EVENT_CANCELLED = 0x2; // never called again; freed by the next Execute

// One timer.
struct Timed_Event : Engine_Allocated {
    Timed_Callback callback = nullptr;
    float time_left = 0.0f; // seconds; counts down by the frame time
    float period = 0.0f;    // seconds; reload value after a periodic call
    uint32_t flags = 0;     // TIMED_EVENT_*
    uintptr_t argument = 0;
};

class Event_Messanger_class;

// The one timer object, or null.
extern Event_Messanger_class* Event_Messanger;

class Event_Messanger_class : public ExecuteObject {
  public:
    // Registers "Event Messanger" at priority 1 and becomes a destroy listener.
    Event_Messanger_class();
    // Frees every timer without calling it; clears Event_Messanger when it names this object.
    ~Event_Messanger_class() override;

    // Appends a timer with exactly these values and returns the new number of timers. Flags
    // TIMED_EVENT_ONE_SHOT make a one-shot timer, 0 a periodic one. The first call comes once
    // time_left seconds have run out (a timer is due when its time left falls below 0; a
    // negative time_left is due in the next Execute); a periodic timer is then called every
    // period seconds, at most once per frame.
    int Add_Event(Timed_Callback callback, float time_left, float period, uint32_t flags,
                  uintptr_t argument);
    // Cancels the first timer, in list order, with this callback and argument; nothing when
    // there is none. A timer already cancelled (and not yet freed by Execute) is that first
    // timer too, so a second call before the next Execute leaves a later twin running.
    void Remove_Event(Timed_Callback callback, uintptr_t argument);

    // Counts every live timer down by the frame time and calls the due ones in list order
    // (timers added by a callback are visited in the same walk), then frees the cancelled ones.
    // A callback that throws ends the walk there; the text goes on to the caller.
    void Execute(float frame_time) override;
    // Cancels every timer whose argument is the dying object's execute interface.
    void OnObjectDestroyed(ExecuteObject* dying) override;

    // The timers, in list order, cancelled ones included until the next Execute frees them.
    int Event_Count() const { return events.Count(); }
    const Timed_Event& Event(int index) const { return *events[index]; }

  private:
    DArray<Timed_Event*> events{DARRAY_OWNER | 10};
};
