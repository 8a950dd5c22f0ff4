// Driving: the neutral state while the NPC drives a car. Everyday trips (unpark, wander 20 to
// 30 s, drive home, park, get out) and deliveries of reinforcements (drive to a point, brake
// near it or on seeing the player, let the passengers out, wait up to 20 s, get out). It
// steers only through commands to the car AI and reacts to the car AI's events.
//
// Saved block (little-endian), in the type's order of parts:
//   u8         1 when a home world is set, else 0; then i32 its location id
//   u8         1 when a home section is set, else 0; then i32 road key, i32 index (-1 none)
//   i32        home direction, i32 chase id, 2 x f32 chase point
//   u8         0xa2 (read, not compared)
// A cut block fails the load with an Engine_Error.
#include "behaviour/npc_behaviour_types.h"

#include "behaviour/record_io.h"
#include "entity/model_entity.h"
#include "sys/random.h"

#include <algorithm>

namespace {

// Runs a car trip as a state machine kept in base.activity. Handle takes the slots: SLOT_EXECUTE
// goes to Step, which starts the trip and watches its time and distances, while the car's event
// slots choose the next phase. The small helpers set a phase and post the command that belongs to
// it, so later steps do not post it again. An everyday trip wanders, drives home, parks and ends
// in Quit; a delivery, marked by chase_id at 0 or above, drives to the point, brakes, unloads and
// ends in Quit.
constexpr uint8_t DRIVING_MARK = 0xa2;
constexpr int32_t A_ENTERING_CAR = 11, A_UNPARKING = 19, A_DRIVING = 20, A_DRIVING_HOME = 21,
                  A_PARKING = 22, A_LOOKING_FOR_PARKING = 23, A_BRAKING = 24, A_QUITTING = 25,
                  A_DELIVERING = 26, A_UNLOADING = 27;
// Driving sets both delivery bits, this one in Quit and the started one with the chase order, and
// clears neither.
constexpr uint32_t BF_DELIVERY_ENDED = 0x100000;
constexpr uint32_t BF_DELIVERY_STARTED = BF_IGNORE_IN_CAR;
// Seconds of the wander (base and spread), of the wait with open doors; how near (squared
// horizontal units) the point and the player stop a delivery.
constexpr float WANDER_BASE = 20.0f, WANDER_SPREAD = 10.0f, UNLOAD_WAIT = 20.0f;
// Compared with dx * dx + dy * dy, so no root is needed: 625 stands for 25 units, 2500 for 50.
constexpr float POINT_REACH2 = 625.0f, PLAYER_REACH2 = 2500.0f;

// Holds the home and the chase order only. The activity, its times and the flags live in base and
// are therefore not in the block that Save writes here.
class Driving final : public BehaviourPart {
  public:
    Driving(BehaviourState& b, Part_Id id) : BehaviourPart(b, id) {}

    void Handle(Npc_Slot slot, const Npc_Slot_Args& a) override {
        Behaviour_Body& body = base.Body();
        Behaviour_Car_AI* ai = body.Car_AI();
        // Taken before the test for a car AI, so an order given on foot is kept too;
        // Deliver_Or_Wander picks it up once the NPC drives. Only the emergency mark and the start
        // action need the car at once.
        if (slot == SLOT_START_CAR_CHASE) {
            chase_id = a.number;
            chase_x = a.point.x;
            chase_y = a.point.y;
            base.flags |= BF_DELIVERY_STARTED;
            if (ai) {
                ai->Set_Emergency(true);
                ai->Start_Car_Action("pursuit_start");
            }
            return;
        }
        if (!ai || body.Dead())
            return;
        const bool neutral = base.Current() == STATE_NEUTRAL;
        const int act = base.activity;
        switch (slot) {
        case SLOT_EXECUTE:
            // In the air no step runs, so no time limit or distance is checked; SLOT_CAR_LANDED
            // posts the command of the phase again.
            if (base.flags & BF_CAR_AIRBORNE)
                return;
            Step(*ai);
            return;
        case SLOT_REACT_TO_SEEN:
            // Seeing the player ends only a delivery under way. An NPC that is wandering or
            // parking drives on.
            if ((base.flags & BF_PERCEIVED) && neutral && body.In_Car() && act == A_DELIVERING &&
                chase_id >= 0 && Player_Near(body))
                Brake(*ai);
            return;
        case SLOT_CAR_PARKING_FAILED:
            Look_For_Parking(*ai);
            return;
        case SLOT_CAR_PARKED:
            Quit(*ai);
            return;
        case SLOT_CAR_NEXT_ROAD:
            // Look_For_Parking asks for road reports, and each one leads here to a new try at
            // parking. A failed try goes back to Look_For_Parking, so the two alternate until the
            // car is parked.
            Park(*ai);
            return;
        case SLOT_CAR_BRAKED:
            // A stop that this part did not ask for must not start the unloading or make the
            // driver get out.
            if (act != A_BRAKING)
                return;
            if (chase_id < 0) {
                Quit(*ai);
            } else {
                // Set restarts the activity time, so the 20 s of waiting count from the stop and
                // not from the start of the drive.
                Set(A_UNLOADING, UNLOAD_WAIT);
                ai->Set_Emergency(false);
                ai->Begin_Unloading();
            }
            return;
        default:
            break;
        }
        // The cases above act in every state; those below act only while the NPC is neutral.
        if (!neutral)
            return;
        switch (slot) {
        case SLOT_CAR_ARRIVED:
            if (act == A_DRIVING || act == A_LOOKING_FOR_PARKING || act == A_DELIVERING) {
                Brake(*ai);
            } else if (act == A_DRIVING_HOME) {
                // The home has been reached, so the mark is dropped and the next trip begun from
                // activity 0 locates a new one.
                base.flags &= ~BF_HOME_LOCATED;
                Park(*ai);
            }
            return;
        case SLOT_CAR_WANDER_FAILED:
            if (act == A_DRIVING)
                Park(*ai);
            else if (act == A_LOOKING_FOR_PARKING)
                Look_For_Parking(*ai);
            return;
        case SLOT_CAR_ROUTE_FAILED:
            if (act == A_DRIVING_HOME)
                Park(*ai);
            return;
        case SLOT_CAR_UNPARKED:
            Deliver_Or_Wander(*ai);
            return;
        case SLOT_CAR_LANDED:
            // Each phase that drives posts its command again after a landing. Unloading and
            // quitting fall to the default and are left as they are.
            switch (act) {
            case 0:
            case A_ENTERING_CAR:
                Locate(*ai);
                Wander(*ai);
                return;
            case A_UNPARKING:
                Deliver_Or_Wander(*ai);
                return;
            case A_DRIVING:
                // Posted directly because Wander would draw a new duration and set the time back
                // to 0, making the wander longer with every landing.
                ai->Post_Command({CAR_COMMAND_WANDER});
                return;
            case A_DRIVING_HOME:
                Drive_Home(*ai);
                return;
            case A_PARKING:
            case A_LOOKING_FOR_PARKING:
                Look_For_Parking(*ai);
                return;
            case A_BRAKING:
                Brake(*ai);
                return;
            case A_DELIVERING:
                Deliver(*ai);
                return;
            default:
                return;
            }
        case SLOT_LEAVING_CAR:
            base.flags &= ~BF_HOME_LOCATED;
            base.activity = 0;
            base.activity_flags = 0;
            return;
        case SLOT_CANNOT_LEAVE_CAR:
            base.flags &= ~BF_HOME_LOCATED;
            // With this activity the next Step looks at the car's mode afresh and begins a new
            // trip from there.
            base.activity = A_ENTERING_CAR;
            return;
        default:
            return;
        }
    }

    // Load reads the same fields in the same order. The two optional parts are written only when
    // their leading byte is 1, so a change here needs the same change there.
    void Save(FileClass& file) override {
        behaviour_io::Writer w(file);
        w.B(home.location >= 0 ? 1 : 0);
        if (home.location >= 0)
            w.I(home.location);
        w.B(home.has_section ? 1 : 0);
        if (home.has_section) {
            w.I(home.road_key);
            w.I(home.index);
        }
        w.I(home.direction);
        w.I(chase_id);
        w.F(chase_x);
        w.F(chase_y);
        w.B(DRIVING_MARK);
    }

    void Load(FileClass& file) override {
        Model_Entity_class* self = base.Body().Self();
        behaviour_io::Reader r(file, self ? self->Name().Text() : "?", nullptr, "driving state");
        // Starts from defaults, since a block without a location or a section leaves those fields
        // unread.
        home = Car_Home{};
        if (r.B())
            home.location = std::max(r.I(), -1);
        home.has_section = r.B() != 0;
        if (home.has_section) {
            home.road_key = r.I();
            home.index = r.I();
        }
        home.direction = r.I();
        chase_id = r.I();
        chase_x = r.F();
        chase_y = r.F();
        r.B();
    }

  private:
    // For phases with a time limit. The other helpers write base.activity alone and leave the old
    // time running, which Step does not look at in those phases.
    void Set(int32_t activity, float duration) {
        base.activity = activity;
        base.activity_time = 0;
        base.activity_duration = duration;
    }
    // Takes the place where the car is now as home, so it has to run before the car drives off.
    void Locate(Behaviour_Car_AI& ai) {
        home = ai.Locate();
        base.flags |= BF_HOME_LOCATED;
    }
    void Wander(Behaviour_Car_AI& ai) {
        // The random part adds up to 10 s: a draw of 16384 gives 20 + 10 * 0.5 = 25 s.
        Set(A_DRIVING, WANDER_BASE + WANDER_SPREAD * float(Random_Int()) * (1.0f / 32768.0f));
        ai.Post_Command({CAR_COMMAND_WANDER});
    }
    void Deliver(Behaviour_Car_AI& ai) {
        base.activity = A_DELIVERING;
        Car_AI_Command c{CAR_COMMAND_POINT};
        c.x = chase_x;
        c.y = chase_y;
        c.chase_id = chase_id;
        ai.Post_Command(c);
    }
    void Deliver_Or_Wander(Behaviour_Car_AI& ai) {
        if (chase_id >= 0)
            Deliver(ai);
        else
            Wander(ai);
    }
    void Drive_Home(Behaviour_Car_AI& ai) {
        base.activity = A_DRIVING_HOME;
        // Without a road section there is nowhere to route to, so the car parks where it is, and
        // Park replaces the activity set above.
        if (home.has_section) {
            Car_AI_Command c{CAR_COMMAND_HOME};
            c.home = home;
            ai.Post_Command(c);
        } else {
            Park(ai);
        }
    }
    void Park(Behaviour_Car_AI& ai) {
        base.activity = A_PARKING;
        ai.Post_Command({CAR_COMMAND_PARK});
    }
    void Look_For_Parking(Behaviour_Car_AI& ai) {
        base.activity = A_LOOKING_FOR_PARKING;
        Car_AI_Command c{CAR_COMMAND_WANDER};
        // Makes the car AI report each new road; the plain wander of A_DRIVING leaves this unset.
        c.report_roads = 1;
        ai.Post_Command(c);
    }
    void Brake(Behaviour_Car_AI& ai) {
        ai.Post_Command({CAR_COMMAND_BRAKE});
        base.activity = A_BRAKING;
    }
    void Quit(Behaviour_Car_AI& ai) {
        base.activity = A_QUITTING;
        if (chase_id >= 0) {
            // Cleared before the NPC tries to get out. If that fails and the trip starts again,
            // Deliver_Or_Wander then wanders instead of driving to the old point.
            chase_id = -1;
            base.flags |= BF_DELIVERY_ENDED;
            base.Body().Mark_Reinforcement();
            ai.Start_Car_Action("pursuit_end");
        }
        if (!base.Body().Leave_Car())
            base.OnCannotLeaveCar();
    }
    // Looks only at entities in base.seen, and ignores height. A player at dx 30, dy 40 gives 900
    // + 1600 = 2500 and still counts as near.
    bool Player_Near(Behaviour_Body& body) {
        const Vector3D at = body.Position();
        for (Model_Entity_class* e : base.seen) {
            const Behaviour_Target_Info info = body.Describe(e);
            const float dx = info.position.x - at.x, dy = info.position.y - at.y;
            if (info.player && dx * dx + dy * dy <= PLAYER_REACH2)
                return true;
        }
        return false;
    }
    void Step(Behaviour_Car_AI& ai) {
        switch (base.activity) {
        case 0:
            if (base.flags & BF_HOME_LOCATED) {
                Drive_Home(ai);
            } else {
                Locate(ai);
                Deliver_Or_Wander(ai);
            }
            return;
        case A_ENTERING_CAR:
            // A parked car must be unparked first, and SLOT_CAR_UNPARKED then starts the drive; a
            // standing car can start at once. A flying car is left for a later step.
            switch (ai.Mode()) {
            case CAR_MODE_STANDING:
                Locate(ai);
                Deliver_Or_Wander(ai);
                return;
            case CAR_MODE_PARKED:
                Locate(ai);
                base.activity = A_UNPARKING;
                ai.Post_Command({CAR_COMMAND_UNPARK});
                return;
            case CAR_MODE_FLYING:
                return;
            default:
                Wander(ai);
                return;
            }
        case A_DRIVING:
            if (base.activity_time > base.activity_duration)
                Drive_Home(ai);
            return;
        case A_DELIVERING: {
            // Measured from the car, not from the driver. At exactly 25 units the car drives on,
            // as the test is strict.
            const Vector3D p = ai.Position();
            const float dx = p.x - chase_x, dy = p.y - chase_y;
            if (dx * dx + dy * dy < POINT_REACH2)
                Brake(ai);
            return;
        }
        case A_UNLOADING:
            // Whichever comes first ends the wait, so a passenger who stays seated holds the
            // driver for little more than 20 s.
            if (ai.Passenger_Places_Empty() || base.activity_time > base.activity_duration) {
                ai.End_Unloading();
                Quit(ai);
            }
            return;
        default:
            return;
        }
    }

    Car_Home home;
    // -1 means no delivery. Any value from 0 up sends Deliver_Or_Wander to the point and makes a
    // stop lead to unloading.
    int32_t chase_id = -1;
    float chase_x = 0, chase_y = 0;
};

} // namespace

std::unique_ptr<BehaviourPart> Make_Driving(BehaviourState& base, Part_Id id) {
    return std::make_unique<Driving>(base, id);
}
