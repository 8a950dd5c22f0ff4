// Fixtures of the light tests: a holder that records what the lights ask of it, a guard that
// restores the day flag, the holder factory and the sun global.
#pragma once

#include "core/settings.h"
#include "world/light_source.h"

#include <vector>

namespace fixture {

// Counts the holder steps; remembers when it was released (and stays valid afterwards).
struct Recording_Holder : Light_Holder {
    int moved = 0, moving = 0, sun = 0, released = 0;
    void Lights_Moved() override { ++moved; }
    void Mark_Moving() override { ++moving; }
    void Mark_Sun() override { ++sun; }
    void Release_Last_Light() override { ++released; }

    // The lights on the list, head first.
    std::vector<Light_class*> List() const {
        std::vector<Light_class*> out;
        for (Light_class* l = Lights; l; l = l->Next)
            out.push_back(l);
        return out;
    }
};

// Sets the day flag for a test and restores it, with the holder factory and the sun global.
class World_Light_Guard {
  public:
    explicit World_Light_Guard(bool day)
        : was_day(Settings().IsDay), factory(Make_Light_Holder), beams(Make_Spot_Beam),
          sun(Current_Sun_Light) {
        Settings().IsDay = day ? 1 : 0;
    }
    ~World_Light_Guard() {
        Settings().IsDay = was_day;
        Make_Light_Holder = factory;
        Make_Spot_Beam = beams;
        Current_Sun_Light = sun;
    }
    World_Light_Guard(const World_Light_Guard&) = delete;
    World_Light_Guard& operator=(const World_Light_Guard&) = delete;

  private:
    uint8_t was_day;
    Light_Holder_Factory factory;
    Spot_Beam_Factory beams;
    Directional_Light_class* sun;
};

} // namespace fixture
