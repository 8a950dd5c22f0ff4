// Light sets; the file form is in light_set.h.
#include "world/light_set.h"

#include "core/file.h"
#include "world/light_source.h"

#include <cmath>

// Loads the day and night settings of the directional light from a file block and copies one of
// them onto the light. Read_Light_Sets creates a set for each announced flag and fills it through
// Read; Apply_Light_Set later picks one by the day flag and calls Apply. The sets own no light and
// can be applied repeatedly.
Light_Set::Light_Set(uint8_t kind) : Sphere(Vector3D(0, 0, 0), -1.0f), Kind(kind) {}

bool Light_Set::Read(FileClass& file) {
    // The stored radius (v[6]) is replaced, so only it may be any value.
    float v[8];
    // Values go to a local array first, so a failure halfway leaves the members untouched.
    for (int i = 0; i < 8; ++i)
        if (!file.Read_Float(v[i]) || (i != 6 && !std::isfinite(v[i])))
            return false;
    Red = v[0];
    Green = v[1];
    Blue = v[2];
    Sphere.center = {v[3], v[4], v[5]};
    Sphere.radius = SUN_RANGE;
    Intensity = v[7];
    return true;
}

void Light_Set::Apply(Directional_Light_class& light) const {
    light.Red = Red;
    light.Green = Green;
    light.Blue = Blue;
    // This value survives the Set_Sphere call below, because the directional light's override does
    // not recompute Intensity64.
    light.Intensity64 = Intensity;
    light.Position = Sphere.center;
    light.Range = Sphere.radius;
    if (light.Entity)
        light.Entity->Mark_Moving();
    light.Set_Day_Form(Kind == LIGHT_SET_DAY);
    light.Set_Sphere(Sphere3D(light.Position, light.Range));
}

bool Read_Light_Sets(FileClass& file, uint32_t block_flags, std::unique_ptr<Light_Set>& day_set,
                     std::unique_ptr<Light_Set>& night_set) {
    // Both are emptied first, so sets from an earlier call never remain, even on failure.
    day_set.reset();
    night_set.reset();
    if (block_flags & LIGHT_SETS_DAY) {
        day_set.reset(new Light_Set(LIGHT_SET_DAY));
        if (!day_set->Read(file)) {
            day_set.reset();
            return false;
        }
    }
    if (block_flags & LIGHT_SETS_NIGHT) {
        night_set.reset(new Light_Set(LIGHT_SET_NIGHT));
        if (!night_set->Read(file)) {
            night_set.reset();
            return false;
        }
    }
    return true;
}

bool Apply_Light_Set(const Light_Set* day_set, const Light_Set* night_set, bool day,
                     Directional_Light_class& light) {
    const Light_Set* set = day ? day_set : night_set;
    if (!set)
        return false;
    set->Apply(light);
    return true;
}
