// The state history of a behaviour: what the NPC was in over the last HISTORY_WINDOW seconds.
#include "behaviour/behaviour_state.h"

#include "people/npc.h"

#include <algorithm>

namespace {

constexpr int32_t HISTORY_STALE = 0x1;
// Set while pending holds seconds that no record's age includes yet; Tick(0) settles them and
// clears it.
constexpr int32_t HISTORY_PENDING = 0x2;

const char* const STATE_NAMES[] = {"panicked",          "frightened",       "attacking", "fleeing",
                                   "seriously annoyed", "slightly annoyed", "neutral"};

} // namespace

const char* StateName(int state) {
    return state >= 0 && state < STATE_COUNT_REAL ? STATE_NAMES[state] : "unknown state";
}

const char* ActivityName(int activity) {
    return Npc_Activity_Name(activity);
}

StateHistory::StateHistory() {
    records.push_back({STATE_NEUTRAL, 0, 0});
}

void StateHistory::Push(int state) {
    if (!records.empty() && records.front().state == state)
        return;
    // Earlier time is settled first, or the new record would be aged by seconds that passed before
    // it began.
    if (hflags & HISTORY_PENDING)
        Tick(0);
    records.insert(records.begin(), Record{state, 0, 0});
}

// A positive dt is only gathered in pending and in the newest record's duration; a dt of 0 moves
// the gathered time into the ages.
void StateHistory::Tick(float dt) {
    hflags |= HISTORY_STALE;
    if (dt > 0) {
        pending += dt;
        if (!records.empty())
            records.front().duration += dt;
        hflags |= HISTORY_PENDING;
        return;
    }
    for (size_t i = 0; i < records.size(); ++i) {
        records[i].age += pending;
        if (records[i].age > HISTORY_WINDOW) {
            // Records run from newest to oldest, so the ones behind a record that reaches past the
            // window lie wholly outside it and are dropped.
            records.resize(i + 1);
            break;
        }
    }
    pending = 0;
    hflags &= ~HISTORY_PENDING;
}

float StateHistory::TimeShare(int state, float window) {
    const bool whole = window == -1.0f;
    if (whole) {
        if (!(hflags & HISTORY_STALE))
            return state >= 0 && state < STATE_COUNT_REAL ? cache[state] : 0.0f;
        std::fill(std::begin(cache), std::end(cache), 0.0f);
        window = HISTORY_WINDOW;
    }
    if (hflags & HISTORY_PENDING)
        Tick(0);
    float sum = 0, covered = 0;
    for (const Record& r : records) {
        // Age counts back to a record's start, from to its end. With attacking at age 4 for 4
        // seconds and neutral at age 14 for 10, a window of 6 takes 4 and 6 - 4 = 2, so attacking
        // gets 4 / 6.
        const float from = r.age - r.duration;
        if (window <= from)
            break;
        const float part = std::min(r.age, window) - from;
        if (whole) {
            if (r.state >= 0 && r.state < STATE_COUNT_REAL)
                cache[r.state] += part;
        } else if (r.state == state) {
            sum += part;
        }
        covered = std::min(window, r.age);
    }
    // A history that covers no time yet (every record of age 0) has no share of anything.
    if (whole) {
        for (float& c : cache)
            c = covered > 0 ? c / covered : 0.0f;
        hflags &= ~HISTORY_STALE;
        return state >= 0 && state < STATE_COUNT_REAL ? cache[state] : 0.0f;
    }
    return covered > 0 ? sum / covered : 0.0f;
}
