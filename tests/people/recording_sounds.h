// The sounds of the people tests: a sound creator that numbers the names it is asked for, and a
// sound device that records the names of the voices made of them.
#pragma once

#include "model/actions.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace peoplefix {

// The names the creator was asked for; the handle of a name is its place in the list + 1.
inline std::vector<std::string> g_sound_names;
inline uint32_t Name_Sound(const char* name) {
    g_sound_names.push_back(name);
    return uint32_t(g_sound_names.size());
}

class Recording_Sounds : public Action_Sound_Device {
  public:
    void* Create_Voice(uint32_t sound, uint32_t, float, float) override {
        if (sound >= 1 && sound <= g_sound_names.size())
            played.push_back(g_sound_names[sound - 1]);
        return nullptr;
    }
    void Set_Position(void*, const Vector3D&, const Vector3D&, Space_class*) override {}
    void Set_End_Callback(void*, float, void (*)(void*), void*) override {}
    void Release_Voice(void*) override {}
    // The voices made of names that begin with the prefix.
    int Count(const std::string& prefix) const {
        return int(std::count_if(played.begin(), played.end(), [&](const std::string& s) {
            return s.compare(0, prefix.size(), prefix) == 0;
        }));
    }
    std::vector<std::string> played;
};

} // namespace peoplefix
