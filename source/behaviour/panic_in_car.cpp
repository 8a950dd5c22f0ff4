// PanicInCar: the panicked state as every NPC type runs it. In a car the NPC stays panicked
// for 5 s and then calms down; on foot it runs Panic's step. It also turns threats to a driver
// into panic requests: an aim at it, its car hit at speed, its car badly damaged.
//
// Saved block: one marker byte 0x86 (read, not compared); a cut block fails the load with an
// Engine_Error.
#include "behaviour/panic.h"

namespace {

constexpr uint8_t PANIC_IN_CAR_MARK = 0x86;
constexpr float PANIC_IN_CAR_TIME = 5.0f;
// 80 km/h in units per second, squared; 5 km/h in units per second.
constexpr float HIGH_SPEED2 = 493.8272f, NEARLY_STILL = 1.388889f;

class Panic_In_Car final : public BehaviourPart {
  public:
    Panic_In_Car(BehaviourState& b, Part_Id id) : BehaviourPart(b, id) {}

    void Handle(Npc_Slot slot, const Npc_Slot_Args& a) override {
        Behaviour_Body& body = base.Body();
        switch (slot) {
        case SLOT_EXECUTE:
            if (!body.In_Car()) {
                if (Panic* panic = Panic_Of(base))
                    panic->Execute();
            } else if (base.Current() == STATE_PANICKED &&
                       base.activity_time >= base.activity_duration) {
                base.ReturnToNeutral("panic period over", true);
            }
            return;
        case SLOT_ENTER_PANICKED:
            if (body.In_Car()) {
                base.activity_time = 0;
                base.activity_duration = PANIC_IN_CAR_TIME;
            }
            return;
        case SLOT_AIMED_AT: {
            if (!a.first || !body.In_Car())
                return;
            const Behaviour_Target_Info aimer = body.Describe(a.first);
            if (aimer.npc && !(aimer.speed <= NEARLY_STILL))
                return;
            Request_Reaction(base, STATE_PANICKED,
                             aimer.npc ? "targeted by an enemy" : "targeted by a hostile player",
                             a.first, aimer.position);
            return;
        }
        case SLOT_CAR_HURT: {
            Model_Entity_class* car = body.Car();
            if (car && body.Describe(car).car_speed2 >= HIGH_SPEED2)
                Request_Reaction(base, STATE_PANICKED, "car damaged at a high speed", a.first,
                                 a.point);
            return;
        }
        case SLOT_CAR_WRECKED:
            Request_Panic_At(base, "low car HP", a.first, a.point);
            return;
        default:
            return;
        }
    }

    void Save(FileClass& file) override { Save_Marker(file, PANIC_IN_CAR_MARK); }
    void Load(FileClass& file) override { Load_Marker(base, file, "panic in car state"); }
};

} // namespace

std::unique_ptr<BehaviourPart> Make_Panic_In_Car(BehaviourState& base, Part_Id id) {
    return std::make_unique<Panic_In_Car>(base, id);
}
