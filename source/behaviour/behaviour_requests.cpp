// State requests, deferred requests, timers and the per-frame update of a behaviour.
#include "behaviour/behaviour_state.h"

#include "core/settings.h"
#include "mission/human_characteristics.h"
#include "people/human.h"
#include "sys/random.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Decides which state an NPC is in. RequestStateSwitch only filters, rewrites and queues a
// request; Update then tries the queue from the lowest state value up, and DoSwitch carries out
// what it accepts. Deferred requests are records tested periodically, which feed the same queue
// while their condition holds. Update also runs perception, timers and the approach check, so the
// order of its steps decides whether a request acts in this frame or the next.
Deferred_Test deferred_tests[DEFERRED_CONDITION_COUNT + 1] = {};

// A record with this condition fails each check, so it does nothing but count up to max_failures
// and is then dropped.
bool Never_Holds(BehaviourState&, int, Model_Entity_class*, const Vector3D*) {
    return false;
}

struct Never_Registration {
    Never_Registration() { deferred_tests[DEFERRED_NEVER] = Never_Holds; }
} never_registration;

float Ground_Distance2(const Vector3D& a, const Vector3D& b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// True with probability p, taking Random_Int as 0..32767: p = 0.25 passes for values below 8192.
bool Roll(float p) {
    return float(Random_Int()) < p * 32768.0f;
}

bool Same_Position(const std::optional<Vector3D>& a, const std::optional<Vector3D>& b) {
    if (a.has_value() != b.has_value())
        return false;
    return !a || (a->x == b->x && a->y == b->y && a->z == b->z);
}

HumanActionRequest Action(uint32_t type) {
    HumanActionRequest r;
    r.type = type;
    return r;
}

} // namespace

// A later registration for the same condition replaces the earlier one. A condition without a test
// counts as not holding (Test_Condition).
bool Register_Deferred_Condition(int condition, Deferred_Test test) {
    if (!Is_Deferred_Condition(condition))
        return false;
    deferred_tests[condition] = test;
    return true;
}

bool Is_Deferred_Condition(int condition) {
    return condition >= 1 && condition <= DEFERRED_CONDITION_COUNT;
}

// Recognised by its address, not by its coordinates: a real position with the same values is not
// the marker, and a copy of the marker is not either.
const Vector3D& Kill_Position_Marker() {
    static const Vector3D marker;
    return marker;
}

BehaviourState::BehaviourState(Behaviour_Body& b) : body(b) {
    queue.reserve(10);
    deferred.reserve(10);
    timers.reserve(10);
    seen.reserve(16);
    // A random start within the first second spreads the looks of NPCs created together over
    // different frames.
    perception_timer = float(Random_Int()) * (1.0f / 32768.0f);
}

BehaviourState::~BehaviourState() = default;

// ---- requests ----

void BehaviourState::RequestStateSwitch(StateRequest r) {
    if (Settings().Pacifism)
        return;
    if (flags & BF_GATE_OPENED)
        return;
    int s = r.state;
    if ((mission_flags & MF_NON_AGGRESSIVE) &&
        (s == STATE_SERIOUSLY_ANNOYED || s == STATE_ATTACKING))
        return;
    const int type = GetNpcType();
    if (r.target)
        body.Watch(r.target);
    const Behaviour_Target_Info target =
        r.target ? body.Describe(r.target) : Behaviour_Target_Info{};

    // 3: panic and fright by the NPC's health.
    if (!r.raw && (s == STATE_PANICKED || s == STATE_FRIGHTENED)) {
        // The products are 64-bit so that they cannot overflow. With a maximum of 100, 11 points
        // are above a tenth (110 > 100) and 10 are not.
        const int64_t hp = body.Hit_Points(), max = body.Max_Hit_Points();
        const bool above10 = hp * 10 > max, above50 = hp * 2 > max;
        if (type == NPC_TYPE_BANDIT || type == NPC_TYPE_COP) {
            if (above10) {
                if (!r.target)
                    return;
                s = STATE_SLIGHTLY_ANNOYED;
            }
        } else if (type == NPC_TYPE_NEUTRAL) {
            if (above50) {
                if (!r.target)
                    return;
                s = STATE_SLIGHTLY_ANNOYED;
            } else if (s == STATE_PANICKED && above10) {
                if (!r.target)
                    return;
                s = STATE_FRIGHTENED;
            } else if (s == STATE_FRIGHTENED && !above10) {
                s = STATE_PANICKED;
            }
        } else if (type == NPC_TYPE_CIVILIAN && hp >= max) {
            // An unhurt civilian runs from a threat more than 15 away; nearer than that, the panic
            // or fright stands. The target is dropped because only the place matters for fleeing.
            if (r.position || r.target) {
                const Vector3D place = r.position ? *r.position : target.position;
                if (Ground_Distance2(place, body.Position()) > 15.0f * 15.0f) {
                    s = STATE_FLEEING;
                    r.position = place;
                    r.target = nullptr;
                }
            }
        }
    }

    // 4: requests to an NPC in a car.
    int original = STATE_NONE;
    const bool in_car = body.In_Car();
    // In a car these states shrink to the two degrees of annoyance, and original remembers what
    // was asked, since DoSwitch rolls the chance of that state. A cop asked to attack the player
    // in the player's car gets STATE_SERIOUSLY_ANNOYED with STATE_ATTACKING as the original.
    if (in_car && s >= STATE_PANICKED && s <= STATE_SLIGHTLY_ANNOYED) {
        if (!r.target || (flags & BF_IGNORE_IN_CAR) || (!target.player && type != NPC_TYPE_COP))
            return;
        original = s;
        s = type == NPC_TYPE_COP && target.player_car ? STATE_SERIOUSLY_ANNOYED
                                                      : STATE_SLIGHTLY_ANNOYED;
    }

    // 5: protection.
    if ((s == STATE_ATTACKING || s == STATE_SERIOUSLY_ANNOYED || s == STATE_SLIGHTLY_ANNOYED) &&
        r.target && target.npc && target.is_protected && !body.Near_Player(100.0f))
        return;

    // 6: distance and order.
    const int c = Current();
    if (s == STATE_FLEEING) {
        // A fleeing request needs a place to flee from: the target's place stands in for a
        // missing one; with neither the request is ignored.
        if (!r.position) {
            if (!r.target)
                return;
            r.position = target.position;
        }
        if (Ground_Distance2(*r.position, body.Position()) > 60.0f * 60.0f)
            return;
    }
    // Lower values take precedence, so normally only a state below the current one gets through.
    // The exceptions are neutral, a further attack while attacking, and annoyance at the player
    // while already annoyed, which DoSwitch handles by adding to the current state.
    if (s != STATE_NEUTRAL && s >= c) {
        const bool passes =
            (s == STATE_ATTACKING && c == STATE_ATTACKING) ||
            ((s == STATE_SERIOUSLY_ANNOYED || s == STATE_SLIGHTLY_ANNOYED) &&
             (c == STATE_SERIOUSLY_ANNOYED || c == STATE_SLIGHTLY_ANNOYED) && target.player);
        if (!passes)
            return;
    }
    // An attack without a suitable weapon turns into panic. This comes after the order test, so
    // the request had to be acceptable as an attack first, and its chance is still rolled as one.
    if (s == STATE_ATTACKING && !body.Has_Weapon_Of_Class(0x3)) {
        s = STATE_PANICKED;
        if (!r.position && r.target)
            r.position = target.position;
        original = STATE_ATTACKING;
    }

    // 7: validity.
    const Vector3D* position = r.position ? &*r.position : nullptr;
    const bool kill_marker = r.kill_position;
    if (kill_marker)
        position = &Kill_Position_Marker();
    Model_Entity_class* t = r.target;
    // May replace t by the driver of the targeted car, which is why the target is described again
    // below and t is what gets queued.
    if (!IsRequestValid(s, t, position))
        return;
    const Behaviour_Target_Info valid = t ? body.Describe(t) : Behaviour_Target_Info{};

    // 8: hostility.
    if ((s == STATE_SERIOUSLY_ANNOYED || s == STATE_ATTACKING) && t) {
        // The value -1 stands for a target that has no hostility entry; such a target is not
        // refused here.
        int kind = -1;
        if (valid.player)
            kind = TARGET_KIND_PLAYER;
        else if (valid.npc && valid.npc_type >= 0 && valid.npc_type < TARGET_KIND_COUNT)
            kind = valid.npc_type;
        if (kind >= 0 && !hostility[kind])
            return;
        if (s == STATE_ATTACKING && valid.employer)
            return;
    }

    // 9: guards standing still, chases.
    if ((flags & (BF_GUARD_PEACEFUL | BF_GUARD_AGGRESSIVE)) && !(flags & BF_GUARD_WALKS) &&
        (s == STATE_FLEEING || s == STATE_SERIOUSLY_ANNOYED || s == STATE_SLIGHTLY_ANNOYED))
        return;
    if (in_car && s == STATE_SERIOUSLY_ANNOYED && valid.chased && !Settings().AllowMultipleChasers)
        return;

    // 10: queue position.
    size_t at = 0;
    // The queue stays sorted by rising state, so a duplicate is met before the insertion point.
    // Attacks may repeat, each with its own target, and a new one goes behind those already
    // waiting.
    for (; at < queue.size(); ++at) {
        if (queue[at].state == s && s != STATE_ATTACKING)
            return;
        if (queue[at].state > s)
            break;
    }
    QueuedRequest q;
    q.state = s;
    q.target = t;
    if (r.position)
        q.position = *r.position;
    // Travels as a flag because a copied position would lose the marker's address; DoSwitch sets
    // the pointer again.
    q.kill_position = kill_marker;
    q.unconditional = r.unconditional ? 1 : 0;
    q.original = original;
    q.reason = r.reason ? r.reason : "";
    queue.insert(queue.begin() + std::ptrdiff_t(at), q);
}

// Target is passed by reference because a car with a driver is replaced by that driver, who must
// then be human and alive. An attack on the marker position needs no target.
bool BehaviourState::IsRequestValid(int state, Model_Entity_class*& target,
                                    const Vector3D*& position) {
    switch (state) {
    case STATE_PANICKED:
    case STATE_FLEEING:
    case STATE_NEUTRAL:
        return true;
    case STATE_FRIGHTENED:
        return target && body.Describe(target).human;
    case STATE_ATTACKING:
    case STATE_SERIOUSLY_ANNOYED:
    case STATE_SLIGHTLY_ANNOYED: {
        if (state == STATE_ATTACKING && position == &Kill_Position_Marker())
            return true;
        if (!target)
            return false;
        Behaviour_Target_Info info = body.Describe(target);
        if (info.car && info.driver) {
            target = info.driver;
            info = body.Describe(target);
        }
        return info.human && info.alive;
    }
    default:
        return false;
    }
}

void BehaviourState::RequestDeferredState(DeferredRequest r) {
    if (!Is_Deferred_Condition(r.condition))
        return;
    // An equal record already waiting keeps its counters, and the new one is dropped. The reason,
    // max_failures and check_now are not compared.
    for (const DeferredRequest& d : deferred)
        if (d.first_state == r.first_state && d.target == r.target &&
            Same_Position(d.position, r.position) && d.period == r.period &&
            d.condition == r.condition && d.first_threshold == r.first_threshold &&
            d.second_state == r.second_state && d.second_threshold == r.second_threshold &&
            d.third_state == r.third_state)
            return;
    Model_Entity_class* t = r.target;
    const Vector3D* p = r.position ? &*r.position : nullptr;
    if (!IsRequestValid(r.first_state, t, p))
        return;
    if (r.target)
        body.Watch(r.target);
    // Validity is tested on copies, so the record keeps the car itself as its target and whoever
    // drives it is looked up when the request is finally made.
    Model_Entity_class* t2 = r.target;
    const Vector3D* p2 = p;
    if (!IsRequestValid(r.second_state, t2, p2))
        r.first_threshold = 0x7fffffff;
    t2 = r.target;
    p2 = p;
    if (!IsRequestValid(r.third_state, t2, p2))
        r.second_threshold = 0x7fffffff;
    r.elapsed = 0;
    r.failures = 0;
    r.checks = 0;
    deferred.push_back(r);
    DeferredRequest& added = deferred.back();
    // This immediate test is not counted in checks or failures.
    if (added.check_now && Test_Condition(added))
        RequestStateSwitch({added.first_state, added.reason, added.target, added.position});
}

bool BehaviourState::Test_Condition(DeferredRequest& record) {
    if (!Is_Deferred_Condition(record.condition))
        return false;
    const Deferred_Test test = deferred_tests[record.condition];
    return test && test(*this, record.condition, record.target,
                        record.position ? &*record.position : nullptr);
}

// Each record gets at most one check per update, and the time beyond its period is carried over:
// with a period of 0.5 and steps of 0.2, the third step checks at 0.6 and leaves 0.1. A record
// survives its own success and goes when it fails too often, when its first state is left or when
// its target is destroyed.
void BehaviourState::Run_Deferred(float dt) {
    for (size_t i = 0; i < deferred.size();) {
        DeferredRequest& d = deferred[i];
        d.elapsed += dt;
        if (d.elapsed < d.period) {
            ++i;
            continue;
        }
        d.checks += 1;
        d.elapsed -= d.period;
        if (Test_Condition(d)) {
            d.failures = 0;
            // Failed checks count here too. With thresholds 3 and 5, checks 1 and 2 ask for the
            // first state, 3 and 4 for the second, and from 5 on for the third.
            const int state = d.checks < d.first_threshold    ? d.first_state
                              : d.checks < d.second_threshold ? d.second_state
                                                              : d.third_state;
            const StateRequest r{state, d.reason, d.target, d.position};
            ++i;
            RequestStateSwitch(r);
            continue;
        }
        // Only failures in a row count, since a success sets the number back to zero.
        d.failures += 1;
        if (d.failures >= d.max_failures)
            deferred.erase(deferred.begin() + std::ptrdiff_t(i));
        else
            ++i;
    }
}

// ---- switching ----

void BehaviourState::Leave(int state) {
    switch (state) {
    case STATE_PANICKED:
        LeavePanicked();
        break;
    case STATE_FRIGHTENED:
        LeaveFrightened();
        break;
    case STATE_ATTACKING:
        LeaveAttacking();
        break;
    case STATE_FLEEING:
        LeaveFleeing();
        break;
    case STATE_SERIOUSLY_ANNOYED:
        LeaveSeriouslyAnnoyed();
        break;
    case STATE_SLIGHTLY_ANNOYED:
        LeaveSlightlyAnnoyed();
        break;
    case STATE_NEUTRAL:
        LeaveNeutral();
        break;
    default:
        break;
    }
}

void BehaviourState::Enter(int state, Model_Entity_class* target) {
    switch (state) {
    case STATE_PANICKED:
        EnterPanicked();
        break;
    case STATE_FRIGHTENED:
        EnterFrightened();
        break;
    case STATE_FLEEING:
        EnterFleeing();
        break;
    case STATE_SERIOUSLY_ANNOYED:
        EnterSeriouslyAnnoyed();
        break;
    case STATE_SLIGHTLY_ANNOYED:
        EnterSlightlyAnnoyed();
        break;
    case STATE_NEUTRAL:
        body.Request_Action(Action(ACTION_PUT_AWAY));
        EnterNeutral();
        break;
    case STATE_ATTACKING:
        // In a car the state is entered without a target or attack setup.
        if (!body.In_Car()) {
            // Shortens the wait that is left to match the faster looks of an attacker: 0.9 seconds
            // become 0.3.
            perception_timer *= 0.33333334f;
            AddAttackTarget(target);
            EnterAttacking();
        }
        break;
    default:
        break;
    }
}

// True means the request has been dealt with and Update stops trying others, even where no state
// changed; false lets the next in the queue have its turn.
bool BehaviourState::DoSwitch(const QueuedRequest& q) {
    const int c = Current();
    const Vector3D* position = q.position ? &*q.position : nullptr;
    if (q.kill_position)
        position = &Kill_Position_Marker();
    if (q.state == STATE_ATTACKING && q.target && !q.unconditional) {
        const Behaviour_Target_Info info = body.Describe(q.target);
        if (info.human && !info.alive)
            return false;
    }
    if (q.state == STATE_ATTACKING && c == STATE_ATTACKING) {
        if (body.In_Car())
            return true;
        // A failed roll leaves the new target out, yet the request still counts as handled.
        if (q.unconditional || Roll(GetSwitchProbability(STATE_ATTACKING, q.target, position)))
            AddAttackTarget(q.target);
        return true;
    }
    const auto annoyed = [](int s) {
        return s == STATE_SERIOUSLY_ANNOYED || s == STATE_SLIGHTLY_ANNOYED;
    };
    // An equal or milder annoyance only adds its target. A stronger one has a lower value, fails
    // this test and goes through the full switch.
    if (annoyed(q.state) && annoyed(c) && c <= q.state) {
        if (!body.In_Car())
            AddAnnoyance(q.target);
        return true;
    }
    if (!q.unconditional) {
        const int asked = q.original != STATE_NONE ? q.original : q.state;
        if (!Roll(GetSwitchProbability(asked, q.target, position)))
            return false;
    }
    if (q.original != STATE_NONE)
        original_request = q.original;
    // Runs before the history changes, so that Current() still gives the old state to the leaving
    // handlers.
    Leave(c);
    // Records belonging to the state being left go now, before Enter, so that those which the new
    // state adds are kept.
    deferred.erase(std::remove_if(deferred.begin(), deferred.end(),
                                  [c](const DeferredRequest& d) { return d.first_state == c; }),
                   deferred.end());
    history.Push(q.state);
    object = q.target;
    if (q.position)
        object_point = *q.position;
    activity = 0;
    activity_flags = 0;
    flags &= ~BF_APPROACHING;
    // A sleeping body is not sent these stop requests; OnSleep sets the flag before it switches.
    if (!(flags & BF_ASLEEP)) {
        body.Cancel_Action(ACTION_CANCELLED_AT_SWITCH);
        body.Request_Action(Action(ACTION_STOP));
        body.Request_Action(Action(ACTION_STOP_AIMING));
        body.Request_Action(Action(ACTION_STOP_TURNING));
        HumanActionRequest b = Action(ACTION_BYTE);
        b.byte = 0;
        body.Request_Action(b);
        b.byte = 1;
        body.Request_Action(b);
        body.Reset_Movement_Mode();
    }
    // Old driving commands are cleared before Enter, which may post new ones.
    if (body.In_Car())
        if (Behaviour_Car_AI* ai = body.Car_AI())
            ai->ClearCommands();
    Enter(q.state, q.target);
    return true;
}

void BehaviourState::Update(float dt) {
    if (flags & BF_FIRST_UPDATE) {
        FirstUpdate();
        flags &= ~BF_FIRST_UPDATE;
    }
    history.Tick(dt);
    // A sleeping, suspended or dead NPC, or a passenger, stops here: its history still ages, but
    // its queue and timers stand still.
    if ((flags & (BF_ASLEEP | BF_SUSPENDED)) || body.Dead() || body.Passenger())
        return;
    Perceive(dt);
    TickFearLevel(dt);
    TickFright(dt);
    Run_Deferred(dt);

    const int c0 = Current();
    for (size_t i = 0; i < queue.size(); ++i) {
        // A copy, because the handlers that DoSwitch runs may add requests and move the queue's
        // storage.
        const QueuedRequest q = queue[i];
        if (!DoSwitch(q))
            continue;
        if (q.state != c0)
            reason = q.reason;
        // Taken out so that the loop below does not handle the same attack twice; that loop adds
        // the targets of the other attacks waiting in this frame.
        if (q.state == STATE_ATTACKING)
            queue.erase(queue.begin() + std::ptrdiff_t(i));
        break;
    }
    if (Current() == STATE_ATTACKING)
        for (size_t i = 0; i < queue.size(); ++i)
            if (queue[i].state == STATE_ATTACKING)
                DoSwitch(QueuedRequest(queue[i]));
    // Refused and outranked requests do not carry over. Those made further down, by timers,
    // reactions or Execute, wait for the next update.
    queue.clear();

    for (size_t i = 0; i < timers.size(); ++i) {
        timers[i].elapsed += dt;
        // A long frame fires a timer repeatedly: 1.2 elapsed with a period of 0.5 fires twice and
        // leaves 0.2. The period test prevents an endless loop, and the size is tested again
        // because OnTimer may remove timers.
        while (i < timers.size() && timers[i].period > 0 && timers[i].elapsed >= timers[i].period) {
            const int id = timers[i].id;
            timers[i].elapsed -= timers[i].period;
            OnTimer(id);
        }
    }

    if (flags & BF_APPROACHING) {
        object_check_timer += dt;
        if (object_check_timer >= 3.0f)
            Run_Approach_Check(false);
    }
    ReactToSeen(dt);
    Execute(dt);
    flags &= ~BF_PERCEIVED;
}

// Rolls the chance here and then asks unconditionally, so that DoSwitch does not roll a second
// time. True means the request was made; RequestStateSwitch may still drop it. The reason changes
// even if the roll fails.
bool BehaviourState::ReturnToNeutral(const char* why, bool unconditional) {
    reason = why ? why : "";
    if (!unconditional && !Roll(GetSwitchProbability(STATE_NEUTRAL, nullptr, nullptr)))
        return false;
    StateRequest r;
    r.state = STATE_NEUTRAL;
    r.reason = why;
    r.unconditional = true;
    RequestStateSwitch(r);
    return true;
}

void BehaviourState::OpenGateForPlayer() {
    activity = 0;
    ReturnToNeutral("Opening gate for the player", true);
    // Set after the request, because RequestStateSwitch refuses everything once this flag is on.
    flags |= BF_GATE_OPENED;
}

void BehaviourState::OnSleep() {
    flags |= BF_ASLEEP;
    if (Current() != STATE_NEUTRAL) {
        QueuedRequest q;
        q.state = STATE_NEUTRAL;
        q.unconditional = 1;
        q.original = STATE_NEUTRAL;
        // Switches directly, since Update returns early for a sleeping NPC and would leave a
        // queued request waiting.
        DoSwitch(q);
    }
}

void BehaviourState::SetUnprotected(bool unprotected) {
    if (unprotected)
        flags &= ~BF_PROTECTED;
    else
        flags |= BF_PROTECTED;
}

void BehaviourState::OnObjectDestroyed(Model_Entity_class* dying, bool is_entity, bool is_human) {
    if (is_entity) {
        if (object == dying) {
            if (flags & BF_APPROACHING) {
                flags &= ~BF_APPROACHING;
                body.Stop_Walking();
            }
            // Called while object still points to the dying entity; the pointer is cleared only
            // afterwards.
            OnObjectGone();
            object = nullptr;
        }
        if (partner == dying)
            partner = nullptr;
        queue.erase(std::remove_if(queue.begin(), queue.end(),
                                   [dying](const QueuedRequest& q) { return q.target == dying; }),
                    queue.end());
        deferred.erase(
            std::remove_if(deferred.begin(), deferred.end(),
                           [dying](const DeferredRequest& d) { return d.target == dying; }),
            deferred.end());
        if (is_human)
            for (size_t i = 0; i < seen.size(); ++i)
                if (seen[i] == dying) {
                    // Keeps the visible part in step: with 2 visible of 5, losing index 1 leaves 1
                    // visible, while losing index 3 leaves 2.
                    if (int32_t(i) < visible_count)
                        --visible_count;
                    seen.erase(seen.begin() + std::ptrdiff_t(i));
                    break;
                }
        if (second_entity == dying)
            second_entity = nullptr;
    }
    if (user == dying)
        user = nullptr;
}

void BehaviourState::OnEnteredCar(Model_Entity_class* car) {
    // The hook runs while the behaviour may still be suspended; updates resume after it.
    OnEnteredCarHook(car);
    flags &= ~BF_SUSPENDED;
}

void BehaviourState::OnDeath() {
    if (body.In_Car())
        if (Behaviour_Car_AI* ai = body.Car_AI())
            ai->Post_Command({CAR_COMMAND_BRAKE});
}

// ---- timers ----

void BehaviourState::AddTimer(int id, float period) {
    // An id may be added more than once: RemoveTimer takes out all its timers, while ResetTimer
    // and AdvanceTimer touch only the first.
    timers.push_back({id, period, 0});
}

void BehaviourState::RemoveTimer(int id) {
    timers.erase(std::remove_if(timers.begin(), timers.end(),
                                [id](const BehaviourTimer& t) { return t.id == id; }),
                 timers.end());
}

void BehaviourState::ResetTimer(int id) {
    for (BehaviourTimer& t : timers)
        if (t.id == id) {
            t.elapsed = 0;
            return;
        }
}

void BehaviourState::AdvanceTimer(int id, float seconds) {
    for (BehaviourTimer& t : timers)
        if (t.id == id) {
            // Does not fire the timer itself; the timer loop in Update does so if the period is
            // now reached.
            t.elapsed += seconds;
            return;
        }
}

// ---- messages ----

void BehaviourState::OnMessage(Model_Entity_class* sender, int number, const uint8_t* payload,
                               size_t size) {
    // The payload is a float radius, one byte of kind and a 32-bit value, 9 bytes in all. The
    // value starts at offset 5, which is unaligned, hence memcpy.
    if (number == 104 && sender && size >= 9) {
        float radius;
        int32_t value;
        std::memcpy(&radius, payload, 4);
        const int kind = payload[4];
        std::memcpy(&value, payload + 5, 4);
        const Behaviour_Target_Info from = body.Describe(sender);
        const Vector3D d = from.position - body.Position();
        const float dist = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        const float reach = radius * Value(HV_HEAR_FACTOR);
        // The chance of hearing falls in a straight line to zero at reach: radius 20 with factor
        // 1.5 reaches 30, so a noise 15 away is heard half the time. Testing reach first avoids
        // dividing by zero.
        if (reach > 0 && float(Random_Int()) * (1.0f / 32768.0f) < 1.0f - dist / reach)
            OnNoise(kind, sender, value);
    } else if (number == 109 && sender && size >= 4) {
        uint32_t culprit_id;
        std::memcpy(&culprit_id, payload, 4);
        // The message carries an id instead of a pointer, and an alarm whose culprit no longer
        // resolves is ignored.
        if (Model_Entity_class* culprit = body.Resolve(culprit_id))
            OnCarAlarm(sender, culprit);
    }
}
