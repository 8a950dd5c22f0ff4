// The view distances of the frame: the scene renderer recomputes them in every Draw from the
// settings and its zoom factor z (1 without zoom); model entities, humans, cars and shadows read
// them while they draw. The defaults are the values of the default settings with z = 1 by day.
//
// Units: world units; the inverses are per world unit. Main thread only.
#pragma once

struct Frame_View_Distances {
    // Model fade band: 40 z to 50 z, and 1 / (end - start). Model lighting moves from near to
    // far lighting across it.
    float model_fade_start = 40.0f;
    float model_fade_end = 50.0f;
    float model_fade_inverse = 0.1f;
    // Level-of-detail factor: 1 / ("LODDistanceMultiplier" x z).
    float lod_factor = 1.0f;
    // Reflection and glare band: full strength up to the fade start
    // ("ReflectionGlareFadePart" x "ReflectionGlareDistance" x z), none beyond the distance
    // ("ReflectionGlareDistance" x z); the inverse is 1 / (distance - fade start).
    float glare_distance = 50.0f;
    float glare_fade_start = 25.0f;
    float glare_inverse = 0.04f;
    // View distances: "MMVD", "CarMMVD", "HumanMMVD", "HumanInCarMMVD" x z (x 0.7 at night).
    float model_view_distance = 50.0f;
    float car_view_distance = 50.0f;
    float human_view_distance = 50.0f;
    float human_in_car_view_distance = 10.0f;
    // "HumanMMVD" / "HumanInCarMMVD": the detail factor of a human sitting in a car.
    float human_ratio = 5.0f;
    // Shadow range (model view distance x 0.7 by day, x 0.5 at night) and its inverse.
    float shadow_range = 35.0f;
    float shadow_inverse = 1.0f / 35.0f;
};

// The one published set.
extern Frame_View_Distances Frame_View;
