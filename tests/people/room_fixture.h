// Shared parts of the people tests that need the world around a body: a room of polygons (an
// area of the segment casts' fixture, location 1), a sound device that records the voices made
// of sounds numbered by name, and a car as a person sees it.
#pragma once

#include "../space/cast_fixture.h"
#include "recording_sounds.h"
#include "model/actions.h"
#include "model/model_services.h"
#include "people/human_cars.h"
#include "physics/dynamic_entity.h"

#include <algorithm>
#include <string>
#include <vector>

namespace peoplefix {

// The recorder is the sound device and Name_Sound the sound creator while the scope lives.
class Sound_Recording_Scope {
  public:
    Sound_Recording_Scope()
        : kept_creator(Set_Model_Sound_Creator(Name_Sound)),
          kept_device(Set_Action_Sound_Device(&sounds)) {
        Sound_Names().clear();
    }
    ~Sound_Recording_Scope() {
        Set_Model_Sound_Creator(kept_creator);
        Set_Action_Sound_Device(kept_device);
    }
    Sound_Recording_Scope(const Sound_Recording_Scope&) = delete;
    Sound_Recording_Scope& operator=(const Sound_Recording_Scope&) = delete;
    Recording_Sounds sounds;

  private:
    Model_Sound_Creator kept_creator;
    Action_Sound_Device* kept_device;
};

// A room: its polygons are added, then Build makes its area (deleted with the room).
struct Test_Room {
    Test_Room() = default;
    Test_Room(const Test_Room&) = delete;
    Test_Room& operator=(const Test_Room&) = delete;
    ~Test_Room() { delete area; }
    // A horizontal rectangle at height z; its index among the room's polygons.
    int Add_Top(float x0, float x1, float y0, float y1, float z) {
        return room.polygons.Add_Polygon({{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}});
    }
    // False when the room's geometry did not load.
    bool Build() {
        room.Finish(Box3D{{-1000, -1000, -1000}, {1000, 1000, 1000}});
        if (!room.loaded)
            return false;
        area = cast_test::Make_Area(storage, 1, room, {});
        return true;
    }
    cast_test::Test_Storage storage;
    cast_test::Geometry_Block room;
    Area_Space_class* area = nullptr;
};

// A car as a person sees it (people/human_cars.h) over a model file, recording what is asked
// of it: "take", "release", "stop engine".
class Recording_Car : public Dynamic_Entity_class, public Human_Car {
  public:
    Recording_Car(Space_class* space, const Vector3D& at, const char* model = "box.tkm")
        : Dynamic_Entity_class(model, "car", space, 0, &at, nullptr, nullptr, 10, 0) {}
    Model_Entity_class& Car_Entity() override { return *this; }
    Model_Entity_class* Seated_Driver() const override { return driver; }
    void Set_Seated_Driver(Model_Entity_class* human) override { driver = human; }
    void Take_Driver_Seat() override { calls.push_back("take"); }
    void Release_Driver_Seat() override { calls.push_back("release"); }
    void Stop_Engine() override { calls.push_back("stop engine"); }
    bool Use_Car_Part(Model_Entity_class*, const char*, uint8_t&) override { return false; }
    void Add_Seated_Passenger(CHuman*) override {}
    void Remove_Seated_Passenger(CHuman*) override {}
    bool Seats_Full() const override { return false; }
    void Set_Seats_Full() override {}
    void Reset_Owner_Timer(Model_Entity_class*) override {}
    Model_Entity_class* driver = nullptr;
    std::vector<std::string> calls;
};

} // namespace peoplefix
