// The common block of a behaviour in the saved game (little-endian; int and float 4 bytes;
// an entity is a save id, u32, 0 none):
//   i32        reserved, written 0, ignored when read
//   history:   i32 record count r; r x {i32 state, f32 age, f32 duration, u8 0x28}, newest
//              first; f32 pending time; 7 x f32 time-share cache; i32 history flags; u8 0x61
//   save id    object
//   3 x f32    object point
//   save id    second entity
//   i32        flags word
//   i32 n      queued requests, n x {i32 state, save id target, u8 has position, [3 x f32
//              position], u8 unconditional, i32 original state, u8 0x1e}
//   i32 m      deferred requests, m x {i32 first state, save id target, u8 has position,
//              [3 x f32], f32 period, f32 elapsed, i32 condition (0..15), i32 argument offset,
//              i32 maximum failures, i32 failures, i32 first threshold, i32 second state,
//              i32 second threshold, i32 third state, i32 checks, u8 0x16}
//   i32 k      timers, k x {i32 id, f32 period, f32 elapsed, u8 0x40}
//   i32 activity, i32 activity flags, f32 activity time, f32 activity duration,
//   i32 original request, i32 mission flags, f32 object check timer, f32 perception timer,
//   i32 spare word
//   save id    partner
//   save id    user
//   i32 s      seen entities, s x save id
//   i32        visible count
//   6 x i32    hostility table
//   u8         0x11
// Markers are read and not compared. The argument offset of a deferred request is written 0
// and ignored when read: a condition's argument is the state object that its number names.
// Reason texts are not saved. Every count is checked against the bytes left (at the smallest
// size of its records) and a deferred condition outside 0..15 is refused: either fails the
// load with an Engine_Error that names the NPC, as does a block cut short.
#include "behaviour/behaviour_state.h"

#include "behaviour/record_io.h"
#include "core/error.h"
#include "core/file.h"
#include "entity/model_entity.h"

namespace {

using behaviour_io::Reader;
using behaviour_io::Who;
using behaviour_io::Writer;

constexpr uint8_t HISTORY_RECORD_MARK = 0x28;
constexpr uint8_t HISTORY_MARK = 0x61;
constexpr uint8_t REQUEST_MARK = 0x1e;
constexpr uint8_t DEFERRED_MARK = 0x16;
constexpr uint8_t TIMER_MARK = 0x40;
constexpr uint8_t COMMON_MARK = 0x11;
// The smallest size of each record, for the count checks.
constexpr uint32_t HISTORY_RECORD_BYTES = 13;
constexpr uint32_t REQUEST_BYTES = 14;
constexpr uint32_t DEFERRED_BYTES = 54;
constexpr uint32_t TIMER_BYTES = 13;
constexpr uint32_t SAVE_ID_BYTES = 4;

} // namespace

const char* behaviour_io::Who(Behaviour_Body& body) {
    Model_Entity_class* self = body.Self();
    return self ? self->Name().Text() : "?";
}

void StateHistory::Save(FileClass& file) const {
    Writer w(file);
    w.I(int32_t(records.size()));
    for (const Record& r : records) {
        w.I(r.state);
        w.F(r.age);
        w.F(r.duration);
        w.B(HISTORY_RECORD_MARK);
    }
    w.F(pending);
    for (float c : cache)
        w.F(c);
    w.I(hflags);
    w.B(HISTORY_MARK);
}

void StateHistory::Load(FileClass& file, const char* who) {
    Reader r(file, who);
    const uint32_t n = r.Count(HISTORY_RECORD_BYTES, "state history");
    std::vector<Record> loaded;
    loaded.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        Record rec;
        rec.state = r.I();
        rec.age = r.F();
        rec.duration = r.F();
        r.B();
        loaded.push_back(rec);
    }
    const float p = r.F();
    float c[STATE_COUNT_REAL];
    for (float& v : c)
        v = r.F();
    const int32_t f = r.I();
    r.B();
    // The head record is the current state: a history is never empty.
    if (loaded.empty())
        loaded.push_back({STATE_NEUTRAL, 0, 0});
    records = std::move(loaded);
    pending = p;
    std::copy(std::begin(c), std::end(c), cache);
    hflags = f;
}

void BehaviourState::Save(FileClass& file) {
    SaveCommon(file);
}

void BehaviourState::Load(FileClass& file) {
    LoadCommon(file);
}

void BehaviourState::SaveCommon(FileClass& file) const {
    Writer w(file);
    w.I(0);
    history.Save(file);
    w.Id(object);
    w.F(object_point.x);
    w.F(object_point.y);
    w.F(object_point.z);
    w.Id(second_entity);
    w.I(int32_t(flags));
    w.I(int32_t(queue.size()));
    for (const QueuedRequest& q : queue) {
        w.I(q.state);
        w.Id(q.target);
        w.Position(q.position);
        w.B(q.unconditional);
        w.I(q.original);
        w.B(REQUEST_MARK);
    }
    w.I(int32_t(deferred.size()));
    for (const DeferredRequest& d : deferred) {
        w.I(d.first_state);
        w.Id(d.target);
        w.Position(d.position);
        w.F(d.period);
        w.F(d.elapsed);
        w.I(Is_Deferred_Condition(d.condition) ? d.condition : 0);
        w.I(0); // argument offset
        w.I(d.max_failures);
        w.I(d.failures);
        w.I(d.first_threshold);
        w.I(d.second_state);
        w.I(d.second_threshold);
        w.I(d.third_state);
        w.I(d.checks);
        w.B(DEFERRED_MARK);
    }
    w.I(int32_t(timers.size()));
    for (const BehaviourTimer& t : timers) {
        w.I(t.id);
        w.F(t.period);
        w.F(t.elapsed);
        w.B(TIMER_MARK);
    }
    w.I(activity);
    w.I(activity_flags);
    w.F(activity_time);
    w.F(activity_duration);
    w.I(original_request);
    w.I(mission_flags);
    w.F(object_check_timer);
    w.F(perception_timer);
    w.I(spare_word);
    w.Id(partner);
    w.Id(user);
    w.I(int32_t(seen.size()));
    for (const Model_Entity_class* e : seen)
        w.Id(e);
    w.I(visible_count);
    for (int32_t h : hostility)
        w.I(h);
    w.B(COMMON_MARK);
}

void BehaviourState::LoadCommon(FileClass& file) {
    const char* who = Who(body);
    Reader r(file, who, &body);
    r.I();
    history.Load(file, who);
    r.Id(object);
    object_point.x = r.F();
    object_point.y = r.F();
    object_point.z = r.F();
    r.Id(second_entity);
    flags = uint32_t(r.I());

    const uint32_t n = r.Count(REQUEST_BYTES, "request");
    queue.clear();
    queue.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        queue.emplace_back();
        QueuedRequest& q = queue.back();
        q.state = r.I();
        r.Id(q.target);
        q.position = r.Position();
        q.unconditional = r.B();
        q.original = r.I();
        r.B();
    }

    const uint32_t m = r.Count(DEFERRED_BYTES, "deferred request");
    deferred.clear();
    deferred.reserve(m);
    for (uint32_t i = 0; i < m; ++i) {
        deferred.emplace_back();
        DeferredRequest& d = deferred.back();
        d.first_state = r.I();
        r.Id(d.target);
        d.position = r.Position();
        d.period = r.F();
        d.elapsed = r.F();
        d.condition = r.I();
        if (d.condition != 0 && !Is_Deferred_Condition(d.condition))
            Throw_Format("Saved game: the behaviour of '%s' has an unknown condition %d", who,
                         d.condition);
        r.I(); // argument offset
        d.max_failures = r.I();
        d.failures = r.I();
        d.first_threshold = r.I();
        d.second_state = r.I();
        d.second_threshold = r.I();
        d.third_state = r.I();
        d.checks = r.I();
        r.B();
    }

    const uint32_t k = r.Count(TIMER_BYTES, "timer");
    timers.clear();
    timers.reserve(k);
    for (uint32_t i = 0; i < k; ++i) {
        BehaviourTimer t;
        t.id = r.I();
        t.period = r.F();
        t.elapsed = r.F();
        r.B();
        timers.push_back(t);
    }

    activity = r.I();
    activity_flags = r.I();
    activity_time = r.F();
    activity_duration = r.F();
    original_request = r.I();
    mission_flags = r.I();
    object_check_timer = r.F();
    perception_timer = r.F();
    spare_word = r.I();
    r.Id(partner);
    r.Id(user);
    const uint32_t s = r.Count(SAVE_ID_BYTES, "seen entity");
    seen.assign(s, nullptr);
    for (uint32_t i = 0; i < s; ++i)
        r.Id(seen[i]);
    visible_count = r.I();
    if (visible_count < 0 || uint32_t(visible_count) > s)
        Throw_Format("Saved game: the behaviour of '%s' has a bad visible count %d", who,
                     visible_count);
    for (int32_t& h : hostility)
        h = r.I();
    r.B();
}
