// The sounds of the people tests: a sound creator that numbers the names it is asked for, and a
// sound device that records the voices made of them.
#pragma once

#include "model/actions.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace peoplefix {

// The sound creator of the tests: sound n is the n-th name asked for (from 1).
inline std::vector<std::string>& Sound_Names() {
    static std::vector<std::string> names;
    return names;
}
inline uint32_t Name_Sound(const char* name) {
    Sound_Names().push_back(name);
    return uint32_t(Sound_Names().size());
}

// Records the voices made (their sound names, flags and reach), the last placement and the
// voices released.
class Recording_Sounds : public Action_Sound_Device {
  public:
    void* Create_Voice(uint32_t sound, uint32_t flags, float, float distance) override {
        const std::vector<std::string>& names = Sound_Names();
        if (sound < 1 || sound > names.size())
            return nullptr;
        played.push_back(names[sound - 1]);
        flags_of.push_back(flags);
        distances.push_back(distance);
        return &voice;
    }
    void Set_Position(void*, const Vector3D& at, const Vector3D&, Space_class*) override {
        placed = at;
    }
    void Set_End_Callback(void*, float, void (*)(void*), void*) override {}
    void Release_Voice(void*) override { ++released; }
    // The voices whose sound names begin with `prefix`.
    int Count(const std::string& prefix) const {
        return int(std::count_if(played.begin(), played.end(), [&](const std::string& s) {
            return s.compare(0, prefix.size(), prefix) == 0;
        }));
    }
    std::vector<std::string> played;
    std::vector<uint32_t> flags_of;
    std::vector<float> distances;
    Vector3D placed;
    int released = 0;

  private:
    int voice = 0;
};

} // namespace peoplefix
