// Human_Car: what a person needs of a car to get in and out of it. The car entity
// (vehicles/car_entity.h) implements it; the people code reaches a car only through it, so
// that the people library does not depend on the vehicles above it.
//
// Getting in and out (human_cars.cpp): CHuman::EnterCar seats a driver on the car's "Driver
// link" (CHuman::SitInCar), CHuman::SitAsPassenger seats a passenger on a free
// "Passenger link" or hides it inside, CHuman::LeaveCar puts a person back on foot beside a
// door (CHuman::AlignToLink finds the spot), CHuman::UseCarDoorToLeave opens a closed door
// first and finishes the exit once the car's script reports it open.
//
// Main thread only.
#pragma once

#include "core/math3d.h"

#include <cstdint>

class CHuman;
class Model_Entity_class;

// Pending car operations of a person (CHuman::car_operation).
constexpr uint32_t HUMAN_CAR_TRUNK = 1;
constexpr uint32_t HUMAN_CAR_SIT_IN = 2;
constexpr uint32_t HUMAN_CAR_LEAVE_LEFT = 3;
constexpr uint32_t HUMAN_CAR_LEAVE_RIGHT = 4;

// How far beside a car a person gets out (world units along the car's side axis), how far
// behind the door a jump lands, and the clearance above the floor of the exit spot.
constexpr float HUMAN_CAR_EXIT_SIDE = 3.0f;
constexpr float HUMAN_CAR_EXIT_BACK = 2.0f;
// Entity flags of a person in a car: in a vehicle (moved with it), riding hidden inside
// (not drawn). A seated person also carries ENTITY_NO_REATTACH: the car seats it again after
// a load.
constexpr uint32_t ENTITY_IN_VEHICLE = 0x8000;
constexpr uint32_t ENTITY_HIDDEN_INSIDE = 0x2;
// Results of CHuman::AlignToLink.
constexpr int HUMAN_EXIT_BLOCKED = 0;
constexpr int HUMAN_EXIT_ON_FLOOR = 1;
constexpr int HUMAN_EXIT_NO_FLOOR = 2;

class Human_Car {
  public:
    virtual ~Human_Car() = default;
    // The car as an entity.
    virtual Model_Entity_class& Car_Entity() = 0;
    // The person in the driver's seat (seated by CHuman::SitInCar), or null.
    virtual Model_Entity_class* Seated_Driver() const = 0;
    virtual void Set_Seated_Driver(Model_Entity_class* human) = 0;
    // The local player takes the wheel: the car becomes the player's and takes its input.
    virtual void Take_Driver_Seat() = 0;
    // The player lets go of the wheel: the car stops taking input and stands parked.
    virtual void Release_Driver_Seat() = 0;
    virtual void Stop_Engine() = 0;
    // A human uses a car part by name; *permission is the boarding permission (0 refused).
    // False: the part is not one a person uses.
    virtual bool Use_Car_Part(Model_Entity_class* user, const char* part, uint8_t& permission) = 0;
    // Seated passengers: a boarder joins the list, one who got out leaves it.
    virtual void Add_Seated_Passenger(CHuman* human) = 0;
    virtual void Remove_Seated_Passenger(CHuman* human) = 0;
    // Once a passenger rode hidden because no seat was free, later ones ride hidden too.
    virtual bool Seats_Full() const = 0;
    virtual void Set_Seats_Full() = 0;
    // The owner's absence timer starts again when the owner gets out.
    virtual void Reset_Owner_Timer(Model_Entity_class* human) = 0;
};

// The car interface of an entity, or null when it is no car.
Human_Car* As_Human_Car(Model_Entity_class* entity);
// After a saved game is loaded, a human whose record names a car takes its place in it again:
// as a passenger when the car's seated driver is somebody else, else as its driver (the
// player through EnterCar, an NPC on the link part it sat on).
void Reenter_Car_After_Load(CHuman& human);
