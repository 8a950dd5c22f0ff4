// The annoyed states of an NPC sitting in a car. AnnoyedInCar (states 4 and 5, but state 4 of
// a cop): the NPC brakes, gets out and then switches to the state first asked for it. Pursuit
// (state 4 of a cop in a car): the cop drives after the object of its annoyance, chases its
// car at close range (frenzy chasing), brakes when the object is near and on foot or has
// stopped, gets out and attacks; cops in cars that see a pursuit join it.
//
// Both hear the car AI's reports (braked, landed) and the body's (leaving, left, cannot
// leave the car) through the type's car events, and command the car through Behaviour_Car_AI.
//
// Saved blocks (little-endian; markers read, not compared; a cut block fails the load):
//   AnnoyedInCar: u8 0x23
//   Pursuit:      3 x f32 route point, f32 sample timer, 3 x f32 sample point, u8 0x24
#include "behaviour/annoyed_in_car.h"

#include "behaviour/panic.h"
#include "behaviour/record_io.h"
#include "core/settings.h"
#include "devtools/debug_draw.h"
#include "kernel/base_server.h"
#include "model/model.h"
#include "vehicles/car_entity.h"

#include <algorithm>

namespace {

// In both parts activity 0 means not yet started, and Left_Car sets it back to 0 for the state
// that follows.
constexpr int32_t A_BRAKING = 36, A_EXITING = 37;
constexpr int32_t A_PURSUING = 40, A_PURSUIT_BRAKING = 41, A_PURSUIT_EXITING = 42;
constexpr int32_t AF_FRENZY = 0x8000000;
constexpr uint8_t ANNOYED_IN_CAR_MARK = 0x23, PURSUIT_MARK = 0x24;
// The first three are squared distances for use with Distance2: 400 stands for 20 units, 900 for
// 30 and 100 for 10. The last is in the time unit of dt.
constexpr float CLOSE2 = 400.0f, SEEN2 = 900.0f, STILL2 = 100.0f, SAMPLE_PERIOD = 5.0f;

float Distance2(const Vector3D& a, const Vector3D& b) {
    const Vector3D d = a - b;
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

// Does nothing when the body has no car AI, so callers that change the activity around it do so
// whether or not a command went out.
void Post(BehaviourState& base, int command, float x = 0, float y = 0, uint8_t replan = 0) {
    if (Behaviour_Car_AI* ai = base.Body().Car_AI()) {
        Car_AI_Command c;
        c.command = command;
        c.x = x;
        c.y = y;
        c.replan = replan;
        ai->Post_Command(c);
    }
}

void Car_Action(BehaviourState& base, const char* name) {
    if (Behaviour_Car_AI* ai = base.Body().Car_AI())
        ai->Start_Car_Action(name);
}

// Switches out of the car: the state asked for (AnnoyedInCar) or attacking (Pursuit).
void Left_Car(BehaviourState& base, int state, const char* reason) {
    base.activity = 0;
    base.activity_flags = 0;
    const std::optional<Vector3D> at =
        base.object ? std::optional<Vector3D>(base.Body().Describe(base.object).position)
                    : std::nullopt;
    Request_Reaction(base, state, reason, base.object, at, true);
    // Cleared last, once its value has been passed on as the state argument.
    base.original_request = STATE_NONE;
}

// Runs mostly on reports: Execute gives one order, the report that the car has braked leads to
// Get_Out, and the report that the NPC has left leads to Left_Car.
class Annoyed_In_Car final : public BehaviourPart {
  public:
    Annoyed_In_Car(BehaviourState& b, Part_Id id) : BehaviourPart(b, id) {}

    void Handle(Npc_Slot slot, const Npc_Slot_Args&) override {
        switch (slot) {
        case SLOT_EXECUTE:
            Execute();
            return;
        case SLOT_CAR_BRAKED:
            Get_Out();
            return;
        case SLOT_CAR_LANDED:
            // A car in the air got no order from Execute, and one that took off while braking
            // needs the order again. Once the NPC is getting out, a landing changes nothing.
            if (base.activity == 0 || base.activity == A_BRAKING)
                Brake();
            return;
        case SLOT_LEAVING_CAR:
            // The car is noted while the NPC is still leaving it, when Car() can still name it.
            base.second_entity = base.Body().Car();
            base.flags &= ~BF_HOME_LOCATED;
            return;
        case SLOT_LEFT_CAR:
            Left_Car(base, base.original_request, "Deferred state after annoyed in car");
            return;
        case SLOT_CANNOT_LEAVE_CAR:
            base.ReturnToNeutral("Annoyed in car: stopped but cannot exit car", true);
            return;
        default:
            return;
        }
    }

    void Save(FileClass& file) override { Save_Marker(file, ANNOYED_IN_CAR_MARK); }
    void Load(FileClass& file) override { Load_Marker(base, file, "annoyed in car state"); }

  private:
    void Brake() {
        Post(base, CAR_COMMAND_BRAKE);
        base.activity = A_BRAKING;
    }
    void Execute() {
        if (!base.object) {
            base.ReturnToNeutral("Annoyed in car: object of annoyance destroyed", true);
            return;
        }
        // Past activity 0 the next step comes from the car's or the body's report, so repeated
        // calls must not give the order again.
        if (base.activity != 0)
            return;
        Behaviour_Car_AI* ai = base.Body().Car_AI();
        // A body without a car AI counts as standing, so the NPC gets out at once.
        const int mode = ai ? ai->Mode() : CAR_MODE_STANDING;
        if (mode == CAR_MODE_STANDING || mode == CAR_MODE_PARKED)
            Get_Out();
        else if (mode != CAR_MODE_FLYING)
            Brake();
    }
    void Get_Out() {
        // Set before anything else, so that later Execute calls and a late landing report are
        // ignored.
        base.activity = A_EXITING;
        if (!base.object) {
            base.ReturnToNeutral("Annoyed in car: stopped but lost object", true);
            return;
        }
        // A refusal takes the same path as the body's own report, so there is one place that
        // returns to neutral.
        if (!base.Body().Leave_Car())
            Handle(SLOT_CANNOT_LEAVE_CAR, {});
    }
};

// Drives in two modes while the activity is A_PURSUING: planned routes to the object's position,
// and the frenzy chase once the object is seen close by. Execute picks the mode and decides when
// to brake; the reports then carry the cop out of the car.
class Pursuit final : public BehaviourPart {
  public:
    Pursuit(BehaviourState& b, Part_Id id) : BehaviourPart(b, id) {}

    void Handle(Npc_Slot slot, const Npc_Slot_Args& a) override {
        switch (slot) {
        case SLOT_EXECUTE:
            Execute(a.dt);
            return;
        case SLOT_REACT_TO_SEEN:
            React_To_Seen();
            return;
        case SLOT_CAR_BRAKED: {
            // The car's AI goes with the seat: take it before getting out.
            Behaviour_Car_AI* ai = base.Body().Car_AI();
            base.activity = A_PURSUIT_EXITING;
            if (!base.Body().Leave_Car())
                Handle(SLOT_CANNOT_LEAVE_CAR, {});
            // Started even if the NPC could not leave the car.
            if (ai)
                ai->Start_Car_Action("pursuit_end");
            return;
        }
        case SLOT_CAR_LANDED:
            // Gives the order that fits the present activity once more after a landing: the chase,
            // a new route or the brake.
            if (base.activity == A_PURSUING) {
                if (base.activity_flags & AF_FRENZY)
                    Post(base, CAR_COMMAND_FRENZY_CHASE);
                else
                    Plan(0);
            } else if (base.activity == A_PURSUIT_BRAKING) {
                Post(base, CAR_COMMAND_BRAKE);
            }
            return;
        case SLOT_LEAVING_CAR:
            base.second_entity = base.Body().Car();
            // Done while the car is still known, because the lines are found by their owner, the
            // cop's own car.
            Remove_Lines();
            return;
        case SLOT_LEAVE_SERIOUSLY_ANNOYED:
            // Covers a pursuit that ends without getting out. Removing lines a second time does no
            // harm: without a car or a matching line nothing happens.
            Remove_Lines();
            return;
        case SLOT_LEFT_CAR:
            Left_Car(base, STATE_ATTACKING, "Completed pursuit");
            return;
        case SLOT_CANNOT_LEAVE_CAR:
            base.ReturnToNeutral("Completed pursuit and cannot quit car", true);
            return;
        default:
            return;
        }
    }

    void Save(FileClass& file) override {
        behaviour_io::Writer w(file);
        // Load reads the same seven values in the same order, so the two lists must change
        // together.
        for (float v : {route_point.x, route_point.y, route_point.z, sample_timer, sample_point.x,
                        sample_point.y, sample_point.z})
            w.F(v);
        w.B(PURSUIT_MARK);
    }
    void Load(FileClass& file) override {
        behaviour_io::Reader r(file, behaviour_io::Who(base.Body()), &base.Body(), "pursuit state");
        for (float* v : {&route_point.x, &route_point.y, &route_point.z, &sample_timer,
                         &sample_point.x, &sample_point.y, &sample_point.z})
            *v = r.F();
        r.B();
    }

    // route_point is where the object was when the last route was posted, sample_point where it
    // was at the last sample. The first decides about a new route, the second whether the object
    // has stopped.
    Vector3D route_point, sample_point;
    float sample_timer = 0;

  private:
    // The debug layer's line from the own car to the object's car (the object on foot).
    void Add_Line(const Behaviour_Target_Info& o) {
        Model_Entity_class* own = base.Body().Car();
        // The hook may be unset: it is filled in by Install_AI_Overhead, and without it the
        // pursuit runs with no lines.
        if (AI_Overhead().add_line && own)
            AI_Overhead().add_line(own, o.in_car && o.car_entity ? o.car_entity : base.object);
    }
    void Remove_Lines() {
        if (Model_Entity_class* own = base.Body().Car(); own && AI_Overhead().remove_lines)
            AI_Overhead().remove_lines(own);
    }
    void Brake() {
        base.activity = A_PURSUIT_BRAKING;
        Post(base, CAR_COMMAND_BRAKE);
    }

    // Posts a drive to the object (beside its car when it sits in one).
    void Plan(uint8_t replan) {
        if (!base.object)
            return;
        Behaviour_Body& body = base.Body();
        const Behaviour_Target_Info o = body.Describe(base.object);
        Vector3D to = o.position;
        if (o.in_car && o.car_entity) {
            const Behaviour_Target_Info car = body.Describe(o.car_entity);
            // The exit point is preferred because it lies beside the car, whereas the car's
            // position would lead into it.
            to = car.has_exit_point ? car.exit_point : car.position;
        }
        Post(base, CAR_COMMAND_POINT, to.x, to.y, replan);
        // Keeps the object's own position, not the destination, because Execute compares it with
        // the object's position. Storing the exit point would make its offset look like movement.
        route_point = o.position;
    }

    void Execute(float dt) {
        if (!base.object) {
            base.ReturnToNeutral("Pursuit: object destroyed", true);
            return;
        }
        Behaviour_Body& body = base.Body();
        const Behaviour_Target_Info o = body.Describe(base.object);
        // Renewed on every call while the object sits in a car, before the activity is looked at,
        // so it goes on during braking too.
        if (o.in_car && o.car_entity)
            body.Mark_Pursued(o.car_entity);
        if (base.activity == 0) {
            // The sample starts afresh here, so the first standstill test cannot use a point from
            // an earlier pursuit.
            sample_timer = 0;
            sample_point = o.position;
            Car_Action(base, "pursuit_start");
            base.activity = A_PURSUING;
            Plan(0);
            Add_Line(o);
            return;
        }
        if (base.activity != A_PURSUING)
            return;
        const float d2 = Distance2(body.Position(), o.position);
        // The PursuitTest setting makes this false at any distance, which keeps both braking
        // branches below from being taken.
        const bool close = d2 < CLOSE2 && !Settings().PursuitTest;
        // An object on foot within 20 units is reason enough to brake; one in a car must also have
        // stayed nearly in place since the last sample.
        if (close && !o.in_car) {
            Brake();
            return;
        }
        sample_timer += dt;
        if (sample_timer > SAMPLE_PERIOD) {
            // Less than 10 units from the last sample counts as stopped: a move of (6, 7, 0) gives
            // 85 and leads to braking, (6, 8, 0) gives 100 and does not.
            if (close && Distance2(o.position, sample_point) < STILL2) {
                Brake();
                return;
            }
            sample_point = o.position;
            sample_timer = 0;
        }
        bool found = false;
        // The list of seen entities is searched only within 30 units, so an object seen from
        // farther away does not start the frenzy chase.
        if (d2 < SEEN2)
            for (Model_Entity_class* e : base.seen)
                found = found || e == base.object;
        // While the object stays in view the chase order already given is enough. When it is lost,
        // the flag is cleared and control falls through to a new route.
        if (base.activity_flags & AF_FRENZY) {
            if (found)
                return;
            base.activity_flags &= ~AF_FRENZY;
        } else if (found) {
            base.activity_flags |= AF_FRENZY;
            Post(base, CAR_COMMAND_FRENZY_CHASE);
            return;
        } else if (Distance2(o.position, route_point) < STILL2) {
            return;
        }
        // Reached when the chase has just lost its object, or when the object has moved 10 units
        // or more from where the last route was planned.
        Plan(1);
    }

    void React_To_Seen() {
        Behaviour_Body& body = base.Body();
        if (!body.In_Car() || !(base.flags & BF_PERCEIVED))
            return;
        // Goes through a copy, because a request made in the loop may change base.seen and
        // invalidate the iteration.
        for (Model_Entity_class* e : std::vector<Model_Entity_class*>(base.seen)) {
            const Behaviour_Target_Info info = body.Describe(e);
            if (!info.in_car || info.passenger || !info.alive)
                continue;
            // A cop already in pursuit is not the target: its object is taken over, so both chase
            // the same one. Without this test coming first, a fellow cop in a chased car would
            // become the target.
            if (info.npc && info.npc_type == NPC_TYPE_COP && info.behaviour &&
                info.behaviour->Current() == STATE_SERIOUSLY_ANNOYED && info.behaviour->object) {
                Request_Reaction(base, STATE_SERIOUSLY_ANNOYED, "Helping in pursuit",
                                 info.behaviour->object, std::nullopt);
            } else if (info.car_entity && body.Describe(info.car_entity).chased) {
                Request_Reaction(base, STATE_SERIOUSLY_ANNOYED, "Helping in pursuit", e,
                                 std::nullopt);
            }
        }
    }
};

} // namespace

std::unique_ptr<BehaviourPart> Make_Annoyed_In_Car(BehaviourState& base, Part_Id id) {
    return std::make_unique<Annoyed_In_Car>(base, id);
}

std::unique_ptr<BehaviourPart> Make_Pursuit(BehaviourState& base, Part_Id id) {
    return std::make_unique<Pursuit>(base, id);
}

// ---- the "AI Overhead" debug layer ----

AI_Overhead_Hooks& AI_Overhead() {
    // Created on first use, so the hooks can be set or read from another unit's static
    // initialisation.
    static AI_Overhead_Hooks hooks;
    return hooks;
}

std::vector<AI_Overhead_Line>& AI_Overhead_Lines() {
    static std::vector<AI_Overhead_Line> lines;
    return lines;
}

namespace {

// Turns a stored id back into an entity, or null when there is no kernel, the id is 0, or the
// object is gone, marked deleted or of another class. The type bits are checked before the
// conversion, which relies on them.
Model_Entity_class* Live_Entity(uint32_t id) {
    Base_server* kernel = Current_Kernel();
    ExecuteObject* o = kernel && id ? kernel->Find_Execute_By_ID(id) : nullptr;
    return o && !o->Has_Flags(EXEC_DELETED) && (o->Type_Bits() & CLASS_MODEL_ENTITY)
               ? Model_Entity_class::From_Execute(o)
               : nullptr;
}

Vector3D Above(Model_Entity_class& e) {
    Vector3D p = e.GetPosition();
    // Adds the height of the model's top. The lower limit of 0 keeps a model that lies wholly
    // below its origin from pulling the point down: a top of 1.5 adds 1.5, a top of -0.5 adds
    // nothing.
    if (const CModel* m = e.Model())
        p.z += std::max(0.0f, m->bounds.max.z);
    p.z += AI_OVERHEAD_RAISE;
    return p;
}

void Add_Overhead_Line(Model_Entity_class* owner, Model_Entity_class* target) {
    // Stores ids rather than pointers, so a line may outlive its entities until the next drawing
    // clears it. Equal lines are not looked for; Pursuit adds one only when it starts.
    if (owner && target && owner != target)
        AI_Overhead_Lines().push_back({owner->Id(), target->Id()});
}

void Remove_Overhead_Lines(Model_Entity_class* owner) {
    // Takes out every line of this owner, whatever the target.
    if (owner)
        std::erase_if(AI_Overhead_Lines(),
                      [id = owner->Id()](const AI_Overhead_Line& l) { return l.owner == id; });
}

void Draw_Overhead_Lines(CarEntity& car) {
    for (const auto& [from, to] : AI_Overhead_Segments(car))
        Draw_Wire_Line(from, to, AI_OVERHEAD_COLOUR);
}

} // namespace

// Also tidies the shared list: lines of any owner whose ends no longer resolve are erased first,
// not just those of the car being drawn.
std::vector<std::pair<Vector3D, Vector3D>> AI_Overhead_Segments(Model_Entity_class& owner) {
    std::vector<std::pair<Vector3D, Vector3D>> out;
    std::erase_if(AI_Overhead_Lines(), [](const AI_Overhead_Line& l) {
        return !Live_Entity(l.owner) || !Live_Entity(l.target);
    });
    for (const AI_Overhead_Line& l : AI_Overhead_Lines())
        if (l.owner == owner.Id())
            if (Model_Entity_class* target = Live_Entity(l.target))
                out.emplace_back(Above(owner), Above(*target));
    return out;
}

// Until this has run, the hooks it sets are not connected to the line list, and Pursuit tests its
// two before each call.
void Install_AI_Overhead() {
    AI_Overhead().add_line = Add_Overhead_Line;
    AI_Overhead().remove_lines = Remove_Overhead_Lines;
    Car_Services().draw_ai_lines = Draw_Overhead_Lines;
}
