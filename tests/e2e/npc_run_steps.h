// Shared steps of the end-to-end runs that watch the people's behaviour: the horizontal
// distance of two points, the behaviour controller of a person (null: not a person with one)
// and the console's AI car held standing.
#pragma once

#include "behaviour/npc_controller.h"
#include "people/npc.h"
#include "run_steps.h"
#include "vehicles/car_ai_traffic.h"
#include "vehicles/car_entity.h"

#include <cmath>

namespace test {

inline float Horizontal(const Vector3D& a, const Vector3D& b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

inline NpcController* Brain_Of(Model_Entity_class* e) {
    if (!e || !(e->Type_Bits() & CLASS_NPC_HUMAN))
        return nullptr;
    auto* npc = static_cast<HumanEntity*>(static_cast<Dynamic_Entity_class*>(e));
    return dynamic_cast<NpcController*>(npc->Controller());
}

// The AI car made by the console ("aicreatecarat"), held idle: true once it has stood for 30
// frames (`stood` counts them); `car` is the car once it exists.
inline bool Console_Car_Stood(CarEntity*& car, int& stood) {
    const auto cars = Objects_Named_Ending<CarEntity>(AI_CONSOLE_CAR.name);
    if (cars.empty() || !cars.back()->AI())
        return false;
    car = cars.back();
    car->AI()->ClearCommands();
    car->AI()->GoIdle();
    return car->AI()->lamer.Standing() && ++stood >= 30;
}

// The first steps of the runs that give a person the console's AI car, one call a frame: the
// line "aicreatecarat 70 -20 0" (the avenue's middle between two crossroads, out of the
// turning traffic's way) is typed once the console has stood closed for more than 10
// frames and the console closed after it (`typed` set); then, on each frame with the console
// closed, the console's car is held idle (Console_Car_Stood, `car` the car once it exists) and,
// once it has stood, `chosen` is asked, until it is true (READY, and from then on) or 600 such
// frames have gone without (GAVE_UP, and from then on).
class Console_Car_Start {
  public:
    enum Stage { RUNNING, READY, GAVE_UP };
    template <class Chosen>
    Stage Step(const CConsole& console, bool& typed, CarEntity*& car, Chosen&& chosen) {
        if (stage != RUNNING)
            return stage;
        if (!closing) {
            closing = line.Typed_And_Closing(console);
            typed = typed || closing;
        } else if (console.State() == CONSOLE_CLOSED) {
            if (Console_Car_Stood(car, stood) && chosen())
                stage = READY;
            else if (++waited > 600)
                stage = GAVE_UP;
        }
        return stage;
    }

  private:
    Console_Line_Typist line{"aicreatecarat 70 -20 0", 10};
    bool closing = false;
    int stood = 0, waited = 0;
    Stage stage = RUNNING;
};

// Watches a car driven off, one call a frame with the frame's game seconds: the car's place is
// taken once `settle` seconds have gone and the horizontal distance it has driven from there
// once `watch` seconds more have gone. True from that call on, the distance in `driven`.
class Drive_Watch {
  public:
    Drive_Watch(float settle, float watch) : settle(settle), watch(watch) {}
    bool Watched(float dt, const CarEntity& car) {
        time += dt;
        if (time >= settle && !started) {
            start = car.fields.position;
            started = true;
        }
        if (time < settle + watch)
            return false;
        driven = Horizontal(car.fields.position, start);
        return true;
    }
    float driven = 0;

  private:
    float settle, watch, time = 0;
    bool started = false;
    Vector3D start;
};

// The person with a brain nearest to the car, on foot, seated at its wheel as a person arriving
// at the door is seated (activity 11, "entering car"); its brain, or null (`seated`: the person
// chosen, or null).
inline NpcController* Seat_Nearest_Person(CarEntity& car, HumanEntity*& seated) {
    float best = 1e30f;
    seated = nullptr;
    for (auto& [key, entry] : Placed_Entity_Map())
        if (auto* npc = dynamic_cast<HumanEntity*>(entry.entity);
            npc && Brain_Of(npc) && !(npc->state & HUMAN_IN_CAR) &&
            Horizontal(npc->fields.position, car.fields.position) < best) {
            best = Horizontal(npc->fields.position, car.fields.position);
            seated = npc;
        }
    if (!seated)
        return nullptr;
    seated->EnterCar(&car, true);
    NpcController* driver = Brain_Of(car.driver);
    if (!driver || driver != Brain_Of(seated))
        return nullptr;
    driver->Behaviour()->activity = 11;
    return driver;
}

} // namespace test
