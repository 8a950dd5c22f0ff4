// Annoyed: the slightly (5) and seriously (4) annoyed states of an NPC on foot, and the place
// where everyday offences are noticed (someone passing close to a bandit, someone in or
// driving the NPC's car, traffic offences seen by cops, aims, damage to the NPC's car, pushes,
// collisions seen by cops); each offence becomes a state request with a fixed reason text.
// While annoyed the NPC approaches its object (activity 34), speaks (35) and returns to
// neutral; staying annoyed too long escalates 5 -> 4 -> 2.
//
// Saved block (little-endian), in the type's order of parts; the push memory newest first:
//   i32        non-zero when the push memory is not empty
//   per record: u32 culprit (save id), f32 push count, f32 damage (sum of the fractions),
//              i32 next (non-zero when another record follows), u8 0x22
//   u8         0x21
// Markers are read, not compared. A cut block fails the load with an Engine_Error; a "next"
// word that promises a record the bytes left cannot hold fails it with a text too.
#include "behaviour/npc_behaviour_types.h"

#include "behaviour/panic.h"
#include "behaviour/record_io.h"
#include "mission/human_characteristics.h"
#include "people/human.h"
#include "sys/random.h"

#include <cmath>
#include <cstring>

namespace {

// Activity 0, handled in Execute, comes before both: it starts the approach, which ends in speech
// or in a return to neutral.
constexpr int32_t A_APPROACHING = 34, A_SPEAKING = 35;
// AF_WEAPON_DRAWN is set by an approach that began with a drawn weapon and is a precondition of
// the timer's aim. AF_AIM_TIMED hands over from the timer to the move step: the timer sets it, the
// next move step in state 4 clears it.
constexpr int32_t AF_WEAPON_DRAWN = 0x200, AF_AIM_TIMED = 0x400;
constexpr int TIMER_AIM = 1;
constexpr float TIMER_AIM_PERIOD = 2.0f;
constexpr uint8_t RECORD_MARK = 0x22, END_MARK = 0x21;
// Bytes of one saved push record.
constexpr uint32_t RECORD_BYTES = 17;
// Conditions of the deferred requests this state registers.
constexpr int C_STILL_ANNOYED_2 = 1, C_SITS_IN_MY_CAR = 2, C_DRIVES_MY_CAR = 3,
              C_MOVEMENT_RULES = 4, C_TRAFFIC_LIGHT = 5, C_STILL_ANNOYED_1 = 15;

// The scale treats Random_Int as a draw from 0 to 32767. With p = 0.25 the draws below 8192 pass;
// the strict comparison makes p = 0 fail even on a draw of 0.
bool Chance(float p) {
    return float(Random_Int()) * (1.0f / 32768.0f) < p;
}

HumanActionRequest Action(uint32_t type, Model_Entity_class* entity = nullptr) {
    HumanActionRequest r;
    r.type = type;
    r.entity = entity;
    return r;
}

// The car the entity sits in and what the behaviour knows of it (a human not in a car: none).
bool Car_Of(Behaviour_Body& body, Model_Entity_class* e, Behaviour_Target_Info& car) {
    if (!e)
        return false;
    const Behaviour_Target_Info info = body.Describe(e);
    if (!info.human || !info.in_car || !info.car_entity)
        return false;
    // Written only on success, so a caller must test the result before it reads car.
    car = body.Describe(info.car_entity);
    return true;
}

// Answers each condition registered below. The two "still annoyed" ones look only at the NPC's own
// state and are settled first, because the code after them fails as soon as the target is not in a
// car or CanSee refuses it.
bool Condition(BehaviourState& b, int condition, Model_Entity_class* target, const Vector3D*) {
    switch (condition) {
    case C_STILL_ANNOYED_1:
        return b.Current() == STATE_SLIGHTLY_ANNOYED;
    case C_STILL_ANNOYED_2:
        return b.Current() == STATE_SERIOUSLY_ANNOYED;
    default:
        break;
    }
    Behaviour_Target_Info car;
    if (!Car_Of(b.Body(), target, car) || !b.CanSee(target, true))
        return false;
    switch (condition) {
    case C_SITS_IN_MY_CAR:
        // The owner is tested for null first; otherwise a car without an owner would match a null
        // Self().
        return car.car_owner && car.car_owner == b.Body().Self();
    case C_DRIVES_MY_CAR:
        // Sitting in a standing car is not enough: car_speed2 of 0.24 fails and 0.25 holds.
        return car.car_owner && car.car_owner == b.Body().Self() && car.car_speed2 >= 0.25f;
    case C_MOVEMENT_RULES:
        // Either of the bits 0x2 and 0x4 is enough. Offences of 0x5 satisfy both this condition
        // and the traffic light one.
        return (car.offences & 0x6) != 0;
    case C_TRAFFIC_LIGHT:
        return (car.offences & 0x1) != 0;
    default:
        return false;
    }
}

// The conditions are registered when the library loads, before any NPC (or test) asks.
struct Condition_Registration {
    Condition_Registration() {
        // One function serves all the numbers, so a new condition needs an entry in this list as
        // well as a case in Condition, which answers false for a number it does not know.
        for (int c : {C_STILL_ANNOYED_2, C_SITS_IN_MY_CAR, C_DRIVES_MY_CAR, C_MOVEMENT_RULES,
                      C_TRAFFIC_LIGHT, C_STILL_ANNOYED_1})
            Register_Deferred_Condition(c, Condition);
    }
} condition_registration;

class Annoyed final : public BehaviourPart {
  public:
    Annoyed(BehaviourState& b, Part_Id id) : BehaviourPart(b, id) {}

    // What the NPC remembers of one driver whose car pushed it. The count fades with time in
    // React_To_Seen, while the damage only grows until the whole record is dropped.
    struct Push_Record {
        Model_Entity_class* culprit = nullptr;
        float count = 1.0f;
        float damage = 0;
    };

    // Gives the chance of entering state 5 or 4 from the NPC's characteristics and its recent
    // states; for other states the answer is 0. The characteristics are percentages, so a warning
    // value of 30 becomes 0.3.
    float Probability(int state, Model_Entity_class*, const Vector3D*) override {
        CHumanCharacteristics& c = base.Body().Characteristics();
        StateHistory& h = base.history;
        // Any time at all spent in either annoyed state within the last 40 time units counts,
        // which keeps an NPC from being annoyed again right after it calmed down.
        const bool recently = h.TimeShare(STATE_SLIGHTLY_ANNOYED, 40.0f) > 0 ||
                              h.TimeShare(STATE_SERIOUSLY_ANNOYED, 40.0f) > 0;
        if (state == STATE_SLIGHTLY_ANNOYED) {
            if (recently)
                return 0.0f;
            const float p = c.values[HV_STATE_WARNING1] * 0.01f;
            // Tested before the annoyed states so that the larger factor wins when the history
            // holds both. With p = 0.3 the results are 0.6 after an attack, 0.45 after an earlier
            // annoyance and 0.3 otherwise.
            if (h.TimeShare(STATE_ATTACKING) > 0)
                return 2 * p;
            if (h.TimeShare(STATE_SLIGHTLY_ANNOYED) > 0 || h.TimeShare(STATE_SERIOUSLY_ANNOYED) > 0)
                return 1.5f * p;
            return p;
        }
        if (state != STATE_SERIOUSLY_ANNOYED)
            return 0.0f;
        // Has to stand before the test of recently: the present state 5 itself counts as recent
        // annoyance, and the step from 5 to 4 would then get 0.
        if (base.Current() == STATE_SLIGHTLY_ANNOYED)
            return 1.0f;
        if (recently)
            return 0.0f;
        const float p = c.values[HV_STATE_WARNING2] * 0.01f;
        // It is harder to become seriously annoyed straight from neutral: a value of 50 gives 0.4
        // from there and 0.5 from other states.
        return base.Current() == STATE_NEUTRAL ? p * 0.8f : p;
    }

    void Handle(Npc_Slot slot, const Npc_Slot_Args& a) override {
        switch (slot) {
        case SLOT_EXECUTE:
            Execute();
            return;
        case SLOT_TIMER:
            // About one tick in ten leads to an aim, and only during an approach with the weapon
            // drawn. While AF_AIM_TIMED is still set, further ticks do nothing, so aims cannot
            // pile up before the move step has answered the last one.
            if (a.number == TIMER_AIM && base.object && base.activity == A_APPROACHING &&
                (base.activity_flags & AF_WEAPON_DRAWN) && !(base.activity_flags & AF_AIM_TIMED) &&
                float(Random_Int()) * (1.0f / 32768.0f) <= 0.1f) {
                Aim(5);
                base.activity_flags |= AF_AIM_TIMED;
            }
            return;
        case SLOT_MOVE_STEP:
            // Answers the timer's aim with the same action type that Aim sends, but with flags[2]
            // and flags[3] set. Clearing the flag afterwards lets the timer roll again.
            if (base.Current() == STATE_SERIOUSLY_ANNOYED && base.activity == A_APPROACHING &&
                (base.activity_flags & AF_AIM_TIMED) && base.object) {
                HumanActionRequest r = Action(23, base.object);
                r.flags[2] = r.flags[3] = 1;
                base.Body().Request_Action(r);
                base.activity_flags &= ~AF_AIM_TIMED;
            }
            return;
        case SLOT_LEAVE_SERIOUSLY_ANNOYED:
            // The timer is started only by an approach in state 4, so leaving that state is where
            // it has to stop.
            base.RemoveTimer(TIMER_AIM);
            return;
        case SLOT_ADD_ANNOYANCE:
            // A repeated offence by the present object restarts the clock of the current activity,
            // which prolongs the approach or the speech. Offences by others leave it alone.
            if (a.first && a.first == base.object)
                base.activity_time = 0;
            return;
        case SLOT_OBJECT_GONE:
            // An NPC in a car is left out here: the parts for annoyed NPCs in cars test for a lost
            // object in their own Execute.
            if (!base.Body().In_Car() && Annoyed_Now())
                base.ReturnToNeutral("Object of annoyance destroyed", true);
            return;
        case SLOT_TARGET_UNREACHABLE:
            if (!base.object)
                return;
            // An object that cannot be reached but can be seen is spoken to from where the NPC
            // stands.
            if (base.CanSee(base.object, true))
                Speak();
            else
                base.ReturnToNeutral("Can't reach/see object of annoyance", true);
            return;
        case SLOT_TARGET_REACHED:
            Speak();
            return;
        case SLOT_REACT_TO_SEEN:
            React_To_Seen(a.dt);
            return;
        case SLOT_AIMED_AT:
            On_Targeted(a.first, a.number != 0, a.value);
            return;
        case SLOT_CAR_DAMAGED:
            On_Car_Damaged(a.first, a.value);
            return;
        case SLOT_ANNOYING_SOMEONE:
            Request(STATE_SLIGHTLY_ANNOYED, "Annoyed someone", a.first);
            return;
        case SLOT_PUSHED:
            On_Pushed(a.first, a.value);
            return;
        case SLOT_MESSAGE:
            if (a.number == 106)
                On_Collision(a.first, a.payload, a.size);
            return;
        case SLOT_OBJECT_DESTROYED:
            // The records hold bare pointers, so those of a destroyed entity must go before the
            // next push or save uses them.
            std::erase_if(pushes, [&](const Push_Record& r) { return r.culprit == a.first; });
            return;
        default:
            return;
        }
    }

    void Save(FileClass& file) override {
        behaviour_io::Writer w(file);
        w.I(pushes.empty() ? 0 : 1);
        for (size_t i = 0; i < pushes.size(); ++i) {
            w.Id(pushes[i].culprit);
            w.F(pushes[i].count);
            w.F(pushes[i].damage);
            // Tells Load whether to go on. Two records are written as 1, first record with 1,
            // second record with 0, then the end mark.
            w.I(i + 1 < pushes.size() ? 1 : 0);
            w.B(RECORD_MARK);
        }
        w.B(END_MARK);
    }

    void Load(FileClass& file) override {
        behaviour_io::Reader r(file, behaviour_io::Who(base.Body()), &base.Body(), "annoyed state");
        pushes.clear();
        bool more = r.I() != 0;
        while (more) {
            // Tested for every record, because the loop is driven by a word from the file. The 17
            // bytes are four words of 4 bytes and the mark.
            if (file.Bytes_Left() < int64_t(RECORD_BYTES))
                r.Check(false);
            Push_Record p;
            // Appending keeps the newest record first, since Save wrote them in that order.
            pushes.push_back(p);
            r.Id(pushes.back().culprit);
            pushes.back().count = r.F();
            pushes.back().damage = r.F();
            more = r.I() != 0;
            r.B();
        }
        r.B();
    }

    std::vector<Push_Record> pushes; // [0] newest

  private:
    bool Annoyed_Now() {
        const int s = base.Current();
        return s == STATE_SLIGHTLY_ANNOYED || s == STATE_SERIOUSLY_ANNOYED;
    }
    void Request(int state, const char* why, Model_Entity_class* target,
                 bool unconditional = false) {
        StateRequest r;
        r.state = state;
        r.reason = why;
        r.target = target;
        r.unconditional = unconditional;
        base.RequestStateSwitch(r);
    }
    // Registers a request that is tied to a condition on the target. The condition must be one of
    // the registered C_ numbers. Callers without a follow-up state leave from_check at the largest
    // int and then_state at STATE_NONE.
    void Defer(int state, const char* why, Model_Entity_class* target, float period, int misses,
               int condition, int from_check = 0x7fffffff, int then_state = STATE_NONE) {
        base.RequestDeferredState(Deferred_Reaction(state, why, target, std::nullopt, period,
                                                    misses, condition, true, from_check,
                                                    then_state));
    }
    // The option counts from 1: Aim(4) sets flags[3] and Aim(5) sets flags[4]. An option of 0
    // would index before the array. The action goes to base.object, so callers make sure there is
    // one.
    void Aim(int option) {
        HumanActionRequest r = Action(23, base.object);
        r.flags[option - 1] = 1;
        base.Body().Request_Action(r);
    }

    // Runs the escalation checks first and the activity afterwards, so an NPC can escalate while
    // it approaches as well as while it speaks.
    void Execute() {
        if (!base.object)
            return;
        const int state = base.Current();
        // A share above 0.9 of a window of 20 means more than 18 time units in state 5. The
        // request carries a condition on the same state, so it does not take effect for an NPC
        // that has calmed down meanwhile. The check for state 4 below works alike with more than
        // 36 of 40.
        if (state == STATE_SLIGHTLY_ANNOYED &&
            base.history.TimeShare(STATE_SLIGHTLY_ANNOYED, 20.0f) > 0.9f)
            Defer(STATE_SERIOUSLY_ANNOYED, "Was annoyed(1) for too long", base.object, 5.0f, 1,
                  C_STILL_ANNOYED_1);
        if (state == STATE_SERIOUSLY_ANNOYED &&
            base.history.TimeShare(STATE_SERIOUSLY_ANNOYED, 40.0f) > 0.9f)
            Defer(STATE_ATTACKING, "Was annoyed(2) for too long", base.object, 5.0f, 1,
                  C_STILL_ANNOYED_2);
        switch (base.activity) {
        case 0: {
            // Kept in a local so that the notice below goes to the entity being approached,
            // whatever Approach does to base.object.
            Model_Entity_class* object = base.object;
            Approach();
            const Behaviour_Target_Info info = base.Body().Describe(object);
            // Another NPC is told who is annoyed with it; a player or a car has no behaviour to
            // tell.
            if (info.npc && info.behaviour)
                if (Model_Entity_class* self = base.Body().Self())
                    info.behaviour->OnAnnoyingSomeone(self);
            return;
        }
        case A_APPROACHING:
            // The approach has a limit of 120 time units. When it runs out, the NPC stops and
            // speaks from where it is, and Speak itself gives up if the object is out of sight.
            if (base.activity_time > base.activity_duration) {
                base.StopApproach();
                Speak();
            }
            return;
        case A_SPEAKING:
            if (base.activity_time > base.activity_duration)
                base.ReturnToNeutral(state == STATE_SERIOUSLY_ANNOYED ? "Annoyed 2 state over"
                                                                      : "Annoyed 1 state over",
                                     true);
            return;
        default:
            return;
        }
    }

    // Starts the walk to the object and decides once, at the start, whether the weapon comes out.
    // Needs a non-null base.object, which Execute has checked.
    void Approach() {
        Behaviour_Body& body = base.Body();
        base.activity = A_APPROACHING;
        base.activity_time = 0;
        base.activity_duration = 120.0f;
        const bool serious = base.Current() == STATE_SERIOUSLY_ANNOYED;
        const Vector3D d = body.Describe(base.object).position - body.Position();
        // 225 is 15 squared, so the weapon is drawn only from 15 units or farther: an offset of
        // (9, 12, 0) gives exactly 225 and qualifies. State 4 then draws without a roll, while a
        // bandit in state 5 does so in three cases out of ten.
        if (d.x * d.x + d.y * d.y + d.z * d.z >= 225.0f &&
            (serious || (base.GetNpcType() == NPC_TYPE_BANDIT && Chance(0.3f)))) {
            base.DrawWeapon(1);
            base.activity_flags |= AF_WEAPON_DRAWN;
            Aim(4);
            // Only state 4 gets the repeated aiming; a bandit in state 5 aims once, above.
            if (serious)
                base.AddTimer(TIMER_AIM, TIMER_AIM_PERIOD);
        } else {
            body.Request_Action(Action(ACTION_FACE_ENTITY, base.object));
        }
        base.ApproachObject();
    }

    // Reached on arrival, when the object cannot be reached and when the approach times out. Not
    // all of these callers check the object or the view, so both are tested here.
    void Speak() {
        if (!base.object)
            return;
        if (!base.CanSee(base.object, true)) {
            base.ReturnToNeutral("Cannot see object of annoyance", true);
            return;
        }
        Behaviour_Body& body = base.Body();
        // Leaving A_APPROACHING also ends the timed aiming, because the timer and move step cases
        // both require that activity.
        base.activity = A_SPEAKING;
        base.activity_time = 0;
        // Between 5 and just under 10 time units: a draw of 16384 gives 1.5 * 5 = 7.5. Execute
        // returns the NPC to neutral when this has passed.
        base.activity_duration = (float(Random_Int()) * (1.0f / 32768.0f) + 1.0f) * 5.0f;
        body.Stop_Walking();
        const Vector3D at = body.Describe(base.object).position;
        base.TurnToPoint(at.x, at.y);
        body.Request_Action(Action(ACTION_PUT_AWAY));
        HumanActionRequest face = Action(ACTION_FACE_ENTITY, base.object);
        face.flags[1] = 1;
        body.Request_Action(face);
        body.Request_Action(Action(ACTION_STOP));
        HumanActionRequest speech = Action(10);
        // The speech request carries the kind of NPC and the severity, 2 for state 4 and 1 for
        // state 5.
        speech.words[0] = uint32_t(base.GetNpcType());
        speech.words[1] = base.Current() == STATE_SERIOUSLY_ANNOYED ? 2 : 1;
        body.Request_Action(speech);
    }

    void React_To_Seen(float dt) {
        // Halves each count every 60 time units, however the time is split: two steps of 30 give
        // the same as one of 60.
        const float decay = std::pow(0.5f, dt / 60.0f);
        for (Push_Record& p : pushes)
            p.count *= decay;
        // A single push is forgotten once more than 60 time units have passed, a count of 2 after
        // more than 120. The damage total disappears with the record.
        std::erase_if(pushes, [](const Push_Record& p) { return p.count < 0.5f; });
        Behaviour_Body& body = base.Body();
        const int type = base.GetNpcType();
        const int count = std::min<int>(base.visible_count, int(base.seen.size()));
        for (int i = 0; i < count; ++i) {
            Model_Entity_class* e = base.seen[size_t(i)];
            const Behaviour_Target_Info info = body.Describe(e);
            if (!info.alive)
                continue;
            // A neutral bandit in activities 7 to 9 does not mind people passing by.
            const bool waiting =
                base.Current() == STATE_NEUTRAL && base.activity >= 7 && base.activity <= 9;
            if (type == NPC_TYPE_BANDIT && !info.in_car && !waiting &&
                (info.player || (info.npc && (info.npc_type == NPC_TYPE_CIVILIAN ||
                                              info.npc_type == NPC_TYPE_NEUTRAL)))) {
                const Vector3D d = info.position - body.Position();
                // Within 2 units, at a 5 % chance for each such person on each call, so someone
                // who lingers is noticed sooner or later rather than at once.
                if (d.x * d.x + d.y * d.y + d.z * d.z <= 4.0f && Chance(0.05f))
                    Request(STATE_SLIGHTLY_ANNOYED, "Player, civilian or neutral passed nearby", e);
            }
            // A passenger sits in the car but neither takes it nor drives it.
            Behaviour_Target_Info car;
            if (!info.human || info.passenger || !Car_Of(body, e, car))
                continue;
            // Both requests are registered from the same sighting and each waits on its own
            // condition: someone sitting in the standing car meets only the first, someone driving
            // it meets both.
            if (car.car_owner && car.car_owner == body.Self()) {
                Defer(STATE_SLIGHTLY_ANNOYED, "someone is sitting in my car", e, 1.0f, 60,
                      C_SITS_IN_MY_CAR, 15, STATE_SERIOUSLY_ANNOYED);
                Defer(STATE_SERIOUSLY_ANNOYED, "someone drives my car", e, 1.0f, 60,
                      C_DRIVES_MY_CAR);
            }
            // Independent of the ownership test above: a cop whose own car is driven through a red
            // light registers requests for both reasons.
            if (type == NPC_TYPE_COP && car.offences) {
                if (car.offences & 0x6)
                    Defer(STATE_SLIGHTLY_ANNOYED, "someone violates movement rules", e, 1.0f, 60,
                          C_MOVEMENT_RULES, 20, STATE_SERIOUSLY_ANNOYED);
                if (car.offences & 0x1)
                    Defer(STATE_SLIGHTLY_ANNOYED, "someone violates traffic light", e, 1.0f, 10,
                          C_TRAFFIC_LIGHT);
            }
        }
    }

    void On_Targeted(Model_Entity_class* aimer, bool strong, float aim_time) {
        Behaviour_Body& body = base.Body();
        // Aims shorter than 5 time units are ignored, and so is all aiming at an NPC in a car.
        if (!aimer || body.In_Car() || aim_time < 5.0f)
            return;
        const Vector3D d = body.Describe(aimer).position - body.Position();
        // Closer than 5 units, with one chance in three: an offset of (3, 3, 0) gives 18 and
        // qualifies, (3, 4, 0) gives 25 and does not.
        if (d.x * d.x + d.y * d.y + d.z * d.z < 25.0f && Chance(1.0f / 3.0f))
            Request(strong ? STATE_SERIOUSLY_ANNOYED : STATE_SLIGHTLY_ANNOYED,
                    "Targeted by someone", aimer);
    }

    // Damage of 20 % or more asks for the seriously annoyed state at once: a deferred request
    // on a condition that never holds would leave heavy damage without any answer.
    void On_Car_Damaged(Model_Entity_class* culprit, float fraction) {
        // The two upper bands ask for the same state and differ in the reason text: 0.25 and 0.15
        // both lead to state 4. Only the lowest band sends its request as unconditional.
        if (fraction >= 0.2f)
            Request(STATE_SERIOUSLY_ANNOYED, "Someone damaged my car (>= 20% HP)", culprit);
        else if (fraction >= 0.1f)
            Request(STATE_SERIOUSLY_ANNOYED, "Someone damaged my car (>= 10% HP)", culprit);
        else
            Request(STATE_SLIGHTLY_ANNOYED, "Someone damaged my car", culprit, true);
    }

    // Every NPC body carries the body flag that would lower a light push to state 5, so the
    // level rests on the fraction alone.
    void On_Pushed(Model_Entity_class* culprit, float fraction) {
        if (!culprit)
            return;
        const int level = fraction >= 0.1f ? STATE_SERIOUSLY_ANNOYED : STATE_SLIGHTLY_ANNOYED;
        const Behaviour_Target_Info info = base.Body().Describe(culprit);
        // A push by a person is judged on its own and leaves no record; the memory is for drivers
        // only.
        if (info.human) {
            Request(level, "Was pushed", culprit);
            return;
        }
        // The blame goes to the driver, so an empty car that rolls into the NPC causes no request.
        if (!info.car || !info.driver)
            return;
        Model_Entity_class* driver = info.driver;
        Request(level, "Was pushed by a car", driver);
        for (Push_Record& p : pushes)
            if (p.culprit == driver) {
                // The totals can add a stronger request to the one already made. Three quick
                // pushes of 0.06 bring the count to nearly 3 and the damage to 0.18, which asks
                // for state 4 and for an attack. Two pushes never exceed a count of 2, and a third
                // one 60 time units later finds the old two faded to 1.
                p.count += 1.0f;
                p.damage += fraction;
                if (p.count > 2.0f)
                    Request(STATE_SERIOUSLY_ANNOYED, "Was pushed too far", driver);
                if (p.damage >= 0.15f)
                    Request(STATE_ATTACKING, "Was pushed too far (>=15% hp)", driver);
                return;
            }
        // Done once for each new record; the SLOT_OBJECT_DESTROYED case is what later removes the
        // pointer stored here.
        base.Body().Watch(driver);
        // Inserted at the front to keep the newest-first order that Save writes.
        pushes.insert(pushes.begin(), Push_Record{driver, 1.0f, fraction});
    }

    // Message 106 (collision): u32 kernel id of the other party, f32 the sender's damage
    // fraction, f32 the other party's. Cops only.
    void On_Collision(Model_Entity_class* sender, const uint8_t* payload, size_t size) {
        if (base.GetNpcType() != NPC_TYPE_COP || !payload || size < 12)
            return;
        uint32_t id = 0;
        float first = 0, second = 0;
        // Copied byte by byte because the payload need not be aligned for a 4-byte read.
        std::memcpy(&id, payload, 4);
        std::memcpy(&first, payload + 4, 4);
        std::memcpy(&second, payload + 8, 4);
        Behaviour_Body& body = base.Body();
        Model_Entity_class* other = body.Resolve(id);
        // Seeing one of the two parties is enough to be a witness.
        if (!base.CanSee(sender, true) && !base.CanSee(other, true))
            return;
        // The party whose opponent was badly damaged gets the blame. With 0.25 for the sender and
        // 0.3 for the other, the first test wins and the other party is blamed.
        if (first >= 0.2f)
            Request(STATE_SERIOUSLY_ANNOYED, "Saw collision with strong damage", other);
        else if (second >= 0.2f)
            Request(STATE_SERIOUSLY_ANNOYED, "Saw collision with strong damage", sender);
        else if (sender && body.Describe(sender).car)
            Request(STATE_SLIGHTLY_ANNOYED, "Saw collision with car", sender);
        else if (other && body.Describe(other).car)
            Request(STATE_SLIGHTLY_ANNOYED, "Saw collision with car", other);
    }
};

} // namespace

std::unique_ptr<BehaviourPart> Make_Annoyed(BehaviourState& base, Part_Id id) {
    return std::make_unique<Annoyed>(base, id);
}
