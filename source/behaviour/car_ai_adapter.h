// The driver's side of a car: the behaviour's view of the car's AI (Behaviour_Car_AI) over the
// traffic's CCarAI, and the car AI's events (Car_Driver_Behaviour) handed to the behaviour of
// the NPC in the driver's seat. One adapter per car AI, made on first use and kept while that
// car AI lives; the car AI points to it as its driver's behaviour.
//
// Commands: 1 unpark, 2 wander (report every road), 3 drive to the home section, 4 chase the
// point, 6 park by the roadside, 7 brake. A home names its section by the section's level (the
// "road key") and its index in that level's road list; direction +1 means along the section.
// The car's emergency flag is its reinforcement mark (CAR_REINFORCEMENT).
//
// Main thread only.
#pragma once

#include "behaviour/behaviour_state.h"
#include "vehicles/car_ai.h"

class CarEntity;
class HumanEntity;
class NpcBehaviour;
class NpcController;

class Car_AI_Adapter final : public Behaviour_Car_AI, public Car_Driver_Behaviour {
  public:
    explicit Car_AI_Adapter(CCarAI& ai) : ai(ai) {}

    void ClearCommands() override { ai.ClearCommands(); }
    void Post_Command(const Car_AI_Command& command) override;
    int Mode() override { return ai.mode; }
    Car_Home Locate() override;
    Vector3D Position() override;
    void Set_Emergency(bool on) override;
    bool Passenger_Places_Empty() override;
    void Start_Car_Action(const char* name) override;
    void Begin_Unloading() override;
    void End_Unloading() override;

    void OnCarArrived() override;
    void OnCarParkingFailed() override;
    void OnCarParked() override;
    void OnCarWanderFailed() override;
    void OnCarDriveToFailed() override;
    void OnCarStopped() override;
    void OnCarUnparked() override;
    void OnCarNextRoad() override;
    void OnCarLostControl() override;
    void OnCarRegainedControl() override;
    // A seated NPC driver is attached to its car, which the kernel's execute step skips: its
    // controller runs here, with the car's AI step.
    void OnCarStep(float dt) override;

    CCarAI& AI() { return ai; }
    // The behaviour that hears the events when set (a test's driver); else the behaviour of
    // the NPC seated at the car's wheel, when it has one.
    NpcBehaviour* listener = nullptr;

  private:
    NpcController* Driver_Controller();
    NpcBehaviour* Driver();
    void Tell(int slot);
    CCarAI& ai;
};

// The pursued mark of a car (bit 14 of the car's state word): set by a pursuing cop on the car
// its object sits in, never cleared; other cops read it (Behaviour_Target_Info::chased).
constexpr uint32_t CAR_PURSUED = 0x4000;
void Mark_Car_Pursued(Model_Entity_class* car);
// Records where a car stands as the point where its current driver took the wheel (read back
// as Behaviour_Target_Info::entry_point; kept by the car's kernel id).
void Record_Car_Entry(Model_Entity_class& car);

// An NPC took the wheel: the car's AI works its controls from now on (neither parked nor the
// player's), and a car that was never on the road graph (a car placed with the world) is put
// on it at its position, level 0 of the AI world of its space. Without this a placed car
// ignored every command of its NPC driver and never moved.
void Give_Car_To_Npc_Driver(Model_Entity_class& car);

// The level of the car's AI pilot (-1: not a car, a car without AI, or a pilot not placed).
int32_t Car_Pilot_Level(Model_Entity_class* car);

// The adapter of the car AI; the car AI's driver behaviour is set to it.
Car_AI_Adapter& Car_AI_Adapter_Of(CCarAI& ai);
// The car AI of the car the NPC drives (null: on foot, a passenger, or a car without AI).
Behaviour_Car_AI* Npc_Car_AI(HumanEntity& npc);
// What the cars know of an entity: a car's driver, owner, offence bits, speed squared and
// whether the player drives it, its car AI's mode and the NPC that claimed it (cars of the AI
// move kinematically: they count as standing on their wheels).
void Describe_Car(Model_Entity_class* entity, Behaviour_Target_Info& info);
// The walk to a car in the running game (Behaviour_Body's Cars_In_Mode, Car_Door_Points and
// Claim_Car): the cars of the living car AIs in the NPC's space; the points 1.1 out from the
// front door nodes ("door_l_f", "door_r_f") and 1.1 back; the claims, kept by kernel ids (a
// claimed car's AI reports to its driver's behaviour from then on).
void Npc_Cars_In_Mode(HumanEntity& npc, float reach, int mode,
                      std::vector<Model_Entity_class*>& out);
int Car_Door_Approach_Points(Model_Entity_class* car, Vector3D points[2]);
void Claim_Car(Model_Entity_class* car, HumanEntity& npc, bool claimed);
// Someone sat down at the wheel of `car` (Npc_Services().car_occupied): the NPC that claimed
// it, when another, gives it up (BehaviourState::OnCarOccupied).
void Tell_Car_Occupied(Model_Entity_class& car, Model_Entity_class& by);
