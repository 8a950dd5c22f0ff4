// AIFleeing: the fleeing state (state 3) on foot. The NPC notices fights near it and asks to
// flee, picks a run-away destination roughly opposite the danger (a point, not an entity),
// runs there, and returns to neutral when it is far enough from the danger or has arrived.
//
// Saved block: the flee-from point (3 x f32), u8 0x0d (read, not compared). A cut block fails
// the load with an Engine_Error.
#include "behaviour/panic.h"

#include "behaviour/record_io.h"

#include <cmath>

namespace {

// Turns a danger point into a run on foot. Entering the state copies base.object_point into
// flee_from; Execute then plans a route away from that point and, once a route starts, writes
// flee_from back to base.object_point. Later ticks compare the two to learn whether the danger has
// moved since the plan, because React_To_Seen shifts flee_from alone while the NPC is fleeing. In
// calmer states the same part watches for fights and asks for the fleeing state instead.
constexpr int32_t A_RUNNING_AWAY = 43;
constexpr uint8_t FLEE_MARK = 0x0d;
constexpr float NOTICE_RANGE2 = 3600.0f; // 60 units: fights noticed, and far enough away
constexpr float REPLAN_MOVE2 = 225.0f;   // 15 units the danger may move before a re-plan
// CONE is a full width of 45 degrees, so a try strays at most 22.5 degrees to either side. The
// step is the thirtieth root of 0.1: the radii shrink from 100 on the first try to about 10.8 on
// the thirtieth.
constexpr float FIRST_RADIUS = 100.0f, RADIUS_STEP = 0.92611873f, CONE = 0.7853982f;
constexpr int ROUTE_TRIES = 30;

// Height is ignored and no root is taken, so limits compared with the result must be squared too.
float Ground_Distance2(const Vector3D& a, const Vector3D& b) {
    return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
}

bool Calm_Or_Annoyed(int state) {
    return state == STATE_SERIOUSLY_ANNOYED || state == STATE_SLIGHTLY_ANNOYED ||
           state == STATE_NEUTRAL;
}

class Fleeing final : public BehaviourPart {
  public:
    Fleeing(BehaviourState& b, Part_Id id) : BehaviourPart(b, id) {}

    void Handle(Npc_Slot slot, const Npc_Slot_Args& a) override {
        switch (slot) {
        case SLOT_ENTER_FLEEING:
            flee_from = base.object_point;
            return;
        case SLOT_EXECUTE:
            Execute();
            return;
        case SLOT_DESTINATION_REACHED:
            base.ReturnToNeutral("AIFleeing: arrived to run away destination", true);
            return;
        case SLOT_REACT_TO_SEEN:
            React_To_Seen();
            return;
        case SLOT_SAW_ATTACK: {
            // Both fighters are needed, since the danger is taken to be the midpoint between them.
            if (!Calm_Or_Annoyed(base.Current()) || !a.first || !a.second)
                return;
            Behaviour_Body& body = base.Body();
            const Vector3D p = body.Describe(a.first).position,
                           q = body.Describe(a.second).position;
            const Vector3D middle((p.x + q.x) * 0.5f, (p.y + q.y) * 0.5f, (p.z + q.z) * 0.5f);
            if (Ground_Distance2(body.Position(), middle) <= NOTICE_RANGE2)
                Request_Reaction(base, STATE_FLEEING, "Saw attacking player", nullptr, middle,
                                 true);
            return;
        }
        default:
            return;
        }
    }

    void Save(FileClass& file) override {
        behaviour_io::Writer w(file);
        w.F(flee_from.x);
        w.F(flee_from.y);
        w.F(flee_from.z);
        w.B(FLEE_MARK);
    }

    void Load(FileClass& file) override {
        behaviour_io::Reader r(file, behaviour_io::Who(base.Body()), &base.Body(), "fleeing state");
        flee_from.x = r.F();
        flee_from.y = r.F();
        flee_from.z = r.F();
        r.B();
    }

    Vector3D flee_from;

  private:
    void Execute() {
        if (base.activity == 0) {
            Plan_Escape();
        } else if (base.activity == A_RUNNING_AWAY) {
            // object_point holds the danger the current route was planned against. A shift from
            // (0, 0) to (16, 0) gives 256, over 225, and re-plans; the test for having got away
            // waits for a tick without such a shift.
            if (Ground_Distance2(flee_from, base.object_point) > REPLAN_MOVE2)
                Plan_Escape();
            else if (Ground_Distance2(base.Body().Position(), flee_from) > NOTICE_RANGE2)
                base.ReturnToNeutral("AIFleeing: ran away successfully", true);
        }
    }

    void Plan_Escape() {
        const Vector3D at = base.Body().Position();
        float ax = at.x - flee_from.x, ay = at.y - flee_from.y;
        const float l2 = ax * ax + ay * ay;
        // Standing on the danger point gives no direction; the test keeps the division from
        // producing NaN.
        if (l2 > 1e-12f) {
            ax /= std::sqrt(l2);
            ay /= std::sqrt(l2);
        } else {
            ax = ay = 0;
        }
        // The other attackers' lines of fire are in the way while the escape is searched.
        Spot_Obstacles obstacles(base);
        float radius = FIRST_RADIUS;
        for (int n = 0; n < ROUTE_TRIES; ++n, radius *= RADIUS_STEP) {
            const float angle = (Random_Fraction() - 0.5f) * CONE;
            const float c = std::cos(angle), s = std::sin(angle);
            // Turns the unit vector away from the danger by the random angle, then scales it by
            // the radius; angle 0 runs straight away.
            float x = at.x + radius * (ax * c - ay * s), y = at.y + radius * (ax * s + ay * c);
            Snap_To_Walkway(base, x, y);
            std::unique_ptr<MovementProgram> program = ::Build_Route(base, WALK_TO_POINT, x, y);
            if (!program)
                continue;
            // The activity changes only once a route exists, so a failed search never leaves the
            // NPC marked as running.
            base.activity = A_RUNNING_AWAY;
            Start_Route(base, std::move(program), PACE_RUN);
            // Records what this route was planned against; without it the next Execute could see
            // the old difference and plan again.
            base.object_point = flee_from;
            return;
        }
        base.ReturnToNeutral("Can't build fleeing route", true);
    }

    void React_To_Seen() {
        Behaviour_Body& body = base.Body();
        if (!(base.flags & BF_PERCEIVED) || body.In_Car())
            return;
        Vector3D sum;
        int counted = 0;
        for (Model_Entity_class* e : base.seen) {
            const Behaviour_Target_Info info = body.Describe(e);
            // An entity counts as a danger if it is referred or is a living NPC in the attacking
            // state; the others must not pull the centre.
            const bool attacking = info.alive && info.npc && info.behaviour &&
                                   info.behaviour->Current() == STATE_ATTACKING;
            if (!info.referred && !attacking)
                continue;
            sum = sum + info.position;
            ++counted;
        }
        if (!counted)
            return;
        const float k = 1.0f / float(counted);
        const Vector3D centre(sum.x * k, sum.y * k, sum.z * k);
        const int state = base.Current();
        if (Calm_Or_Annoyed(state)) {
            if (Ground_Distance2(body.Position(), centre) <= NOTICE_RANGE2)
                Request_Reaction(base, STATE_FLEEING, "Saw attack", nullptr, centre, true);
        } else if (state == STATE_FLEEING) {
            // No route is touched here. Execute sees the gap to object_point and re-plans once it
            // exceeds 15 units.
            flee_from = centre;
        }
    }
};

} // namespace

std::unique_ptr<BehaviourPart> Make_Fleeing(BehaviourState& base, Part_Id id) {
    return std::make_unique<Fleeing>(base, id);
}
