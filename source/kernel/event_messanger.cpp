// Timed callbacks by game frame time (see event_messanger.h).
#include "kernel/event_messanger.h"

Event_Messanger_class* Event_Messanger = nullptr;

Event_Messanger_class::Event_Messanger_class() : ExecuteObject(1, "Event Messanger") {
    Add_Destroy_Listener(this);
}

Event_Messanger_class::~Event_Messanger_class() {
    if (Event_Messanger == this)
        Event_Messanger = nullptr;
    // The owning array frees the records; no callback runs.
}

int Event_Messanger_class::Add_Event(Timed_Callback callback, float time_left, float period,
                                     uint32_t flags, uintptr_t argument) {
    Timed_Event* event = new Timed_Event;
    event->callback = callback;
    event->time_left = time_left;
    event->period = period;
    event->flags = flags;
    event->argument = argument;
    events.Append(event);
    return events.Count();
}

void Event_Messanger_class::Remove_Event(Timed_Callback callback, uintptr_t argument) {
    // A timer cancelled earlier but not yet freed still counts as the first match.
    for (Timed_Event* event : events) {
        if (event->callback == callback && event->argument == argument) {
            event->flags |= TIMED_EVENT_CANCELLED;
            return;
        }
    }
}

void Event_Messanger_class::Execute(float frame_time) {
    // By index, re-reading the count: callbacks may append timers (visited in this walk) and
    // cancel timers; records are never freed during the walk, so the pointer stays valid.
    for (int i = 0; i < events.Count(); ++i) {
        Timed_Event* event = events[i];
        if (event->flags & TIMED_EVENT_CANCELLED)
            continue;
        event->time_left -= frame_time;
        if (event->time_left >= 0.0f)
            continue;
        if (event->callback)
            event->callback(event->argument);
        event = events[i]; // the array may have grown (and moved) inside the call
        if (event->flags & TIMED_EVENT_ONE_SHOT)
            event->flags |= TIMED_EVENT_CANCELLED;
        else
            event->time_left = event->period;
    }
    for (int i = 0; i < events.Count();) {
        if (events[i]->flags & TIMED_EVENT_CANCELLED)
            delete events.Remove_At(i);
        else
            ++i;
    }
}

void Event_Messanger_class::OnObjectDestroyed(ExecuteObject* dying) {
    uintptr_t word = reinterpret_cast<uintptr_t>(dying);
    for (Timed_Event* event : events)
        if (event->argument == word)
            event->flags |= TIMED_EVENT_CANCELLED;
    ExecuteObject::OnObjectDestroyed(dying);
}
