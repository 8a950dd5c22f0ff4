// Fuzz target of the light set reader. Each input is the start of a world's lightmap block: the
// u32 flags word and the day and night sets it announces. It is read the way the game reads the
// block, from a caller's memory block, and again from "data\light_sets.bin" under a private data
// root through an unbuffered and a buffered file; all three must agree. What was read is then
// used: the sets are applied to the directional light by day and by night, and a lamp of each
// kind is made with a set's colour, intensity and position and asked for its light.
//
// Invariants: a set that reads has finite fields and the radius 30000; after applying it the
// directional light has the range 30000, the sun's or the moon's flags, a direction of length
// 0 or 1 and the strength 1e10; a lamp's intensity64 is finite; a spot's cone angle stays in
// [0, pi] with an exponent of at least 1.
#include "fuzz_support.h"
#include "fuzz_target.h"

#include "core/error.h"
#include "core/file.h"
#include "core/settings.h"
#include "world/light_set.h"
#include "world/light_source.h"
#include "writers/light_set_writer.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

const char* const WHO = "fuzz_light_sets";

struct Read_Result {
    bool flags_read = false, sets_read = false;
    uint32_t flags = 0;
    std::unique_ptr<Light_Set> day, night;
};

Read_Result Read_Block(FileClass& file) {
    Read_Result r;
    r.flags_read = file.Read_UInt32(r.flags);
    if (r.flags_read)
        r.sets_read = Read_Light_Sets(file, r.flags, r.day, r.night);
    return r;
}

bool Same_Set(const Light_Set* a, const Light_Set* b) {
    if (!a || !b)
        return a == b;
    return a->Kind == b->Kind && std::memcmp(&a->Red, &b->Red, 4) == 0 &&
           std::memcmp(&a->Green, &b->Green, 4) == 0 && std::memcmp(&a->Blue, &b->Blue, 4) == 0 &&
           std::memcmp(&a->Intensity, &b->Intensity, 4) == 0 &&
           a->Sphere.center == b->Sphere.center && a->Sphere.radius == b->Sphere.radius;
}

void Check_Same(const Read_Result& a, const Read_Result& b, const char* what) {
    if (a.flags_read != b.flags_read || a.sets_read != b.sets_read ||
        (a.flags_read && a.flags != b.flags) || !Same_Set(a.day.get(), b.day.get()) ||
        !Same_Set(a.night.get(), b.night.get()))
        fuzz::Fail(WHO, what);
}

void Check_Set(const Light_Set* set, uint8_t kind) {
    if (!set)
        return;
    if (set->Kind != kind || set->Sphere.radius != SUN_RANGE)
        fuzz::Fail(WHO, "a set read with another kind or radius");
    for (float v : {set->Red, set->Green, set->Blue, set->Intensity, set->Sphere.center.x,
                    set->Sphere.center.y, set->Sphere.center.z})
        if (!std::isfinite(v))
            fuzz::Fail(WHO, "a set read with a value that is not finite");
}

void Check_Sun(Directional_Light_class& sun, bool day) {
    if (sun.Range != SUN_RANGE)
        fuzz::Fail(WHO, "the sun's range is not 30000 after a set");
    if (sun.Flags != (day ? SUN_DAY_FLAGS : SUN_NIGHT_FLAGS))
        fuzz::Fail(WHO, "the sun's flags are not those of its set");
    const float length2 = sun.Direction.Length2();
    if (!(length2 == 0 || std::fabs(length2 - 1.0f) < 1e-3f))
        fuzz::Fail(WHO, "the sun's direction is neither zero nor a unit vector");
    float strength = 0, copy = 0;
    sun.Illuminate(Sphere3D({0, 0, 0}, 1), {0, 0, 1}, strength, copy);
    if (strength != SUN_STRENGTH || copy != SUN_STRENGTH || sun.Strength != 1.0f)
        fuzz::Fail(WHO, "the sun's strength is not 1e10");
}

// Lamps of every kind coloured and placed by a set; their light at a few receivers.
void Use_Set_In_Lamps(const Light_Set& set) {
    const Vector3D at = set.Sphere.center;
    const float range = std::fabs(set.Intensity);
    Omni_Light_class omni(at, nullptr, nullptr, set.Red, set.Green, set.Blue, range, 0, true);
    Spot_Light_class spot(at, nullptr, nullptr, set.Red, set.Green, set.Blue, range,
                          LIGHT_VISIBLE_BEAM, false);
    spot.Set_Cone_Angle(set.Intensity);
    const float half = spot.Get_Cone_Angle();
    if (!(half >= 0 && half <= 3.1415927f) || spot.Falloff_Exponent < 1)
        fuzz::Fail(WHO, "a spot's cone angle left [0, pi] or its exponent fell below 1");
    spot.Direction = (-at).Normalized();
    spot.Set_Sphere(Sphere3D(at * 0.5f, range));
    const Vector3D corners[4] = {at, at + Vector3D(set.Red, 0, 0), at + Vector3D(0, set.Green, 0),
                                 at + Vector3D(set.Blue, set.Blue, 0)};
    Plane_Light_class plane(corners, nullptr, nullptr, set.Red, set.Green, set.Blue, range,
                            LIGHT_TWO_SIDED, false);
    for (Omni_Light_class* light :
         {(Omni_Light_class*)&omni, (Omni_Light_class*)&spot, (Omni_Light_class*)&plane})
        if (!std::isfinite(light->Intensity64))
            fuzz::Fail(WHO, "a lamp's intensity64 is not finite");
    const Sphere3D receivers[] = {Sphere3D({0, 0, 0}, 1), Sphere3D(at, 0), Sphere3D(at * 0.25f, 2),
                                  Sphere3D(-at, 0.5f)};
    for (const Sphere3D& r : receivers)
        for (Light_class* light :
             {(Light_class*)&omni, (Light_class*)&spot, (Light_class*)&plane}) {
            float strength = 0, copy = 0;
            light->Illuminate(r, {0, 0, 1}, strength, copy);
            if (std::memcmp(&strength, &copy, 4) != 0)
                fuzz::Fail(WHO, "a lamp's two outputs differ");
        }
}

} // namespace

std::vector<fuzz::Seed> fuzz::Seeds() {
    const writers::Light_Set_Spec day = writers::Day_Light_Set();
    const writers::Light_Set_Spec night = writers::Night_Light_Set();
    writers::Light_Set_Spec black;
    black.red = black.green = black.blue = 0;
    black.x = black.y = black.z = 0;
    black.intensity = 0;
    return {
        {"day-and-night", writers::Light_Sets_Block_Bytes(&day, &night)},
        {"day", writers::Light_Sets_Block_Bytes(&day, nullptr)},
        {"night", writers::Light_Sets_Block_Bytes(nullptr, &night)},
        {"black", writers::Light_Sets_Block_Bytes(&black, &black)},
        {"none", writers::Light_Sets_Block_Bytes(nullptr, nullptr)},
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Data_Root();
    const Light_Holder_Factory factory = Make_Light_Holder;
    Make_Light_Holder = nullptr;
    try {
        FileClass memory("light_sets", FILE_READ, data, int(size));
        Read_Result in_memory = Read_Block(memory);

        fuzz::Write_Data_File("data/light_sets.bin", data, size);
        {
            FileClass file("data\\light_sets.bin", FILE_READ);
            Check_Same(in_memory, Read_Block(file), "the sets read from a file differ");
            FileClass buffered("data\\light_sets.bin", FILE_READ | FILE_BUFFERED, 13);
            Check_Same(in_memory, Read_Block(buffered), "the sets read buffered differ");
        }

        Check_Set(in_memory.day.get(), LIGHT_SET_DAY);
        Check_Set(in_memory.night.get(), LIGHT_SET_NIGHT);
        if (in_memory.sets_read) {
            if ((in_memory.day != nullptr) != ((in_memory.flags & LIGHT_SETS_DAY) != 0) ||
                (in_memory.night != nullptr) != ((in_memory.flags & LIGHT_SETS_NIGHT) != 0))
                fuzz::Fail(WHO, "the sets read are not those the flags announce");
        }

        // The storage's sun: black at the origin, then the set of each time of day.
        const uint8_t was_day = Settings().IsDay;
        for (bool day : {true, false}) {
            Settings().IsDay = day;
            Directional_Light_class sun({0, 0, 0}, 0, 0, 0, day);
            if (!std::isfinite(sun.Intensity64))
                fuzz::Fail(WHO, "the black sun's intensity64 is not finite");
            if (Apply_Light_Set(in_memory.day.get(), in_memory.night.get(), day, sun))
                Check_Sun(sun, day);
            if (Current_Sun_Light != &sun)
                fuzz::Fail(WHO, "the sun is not the current sun");
        }
        Settings().IsDay = was_day;
        if (Current_Sun_Light)
            fuzz::Fail(WHO, "the current sun outlived its light");
        for (const Light_Set* set : {in_memory.day.get(), in_memory.night.get()})
            if (set)
                Use_Set_In_Lamps(*set);
    } catch (const Engine_Error& e) {
        std::fprintf(stderr, "%s: unexpected error: %s\n", WHO, e.Text());
        std::abort();
    }
    Make_Light_Holder = factory;
    return 0;
}
