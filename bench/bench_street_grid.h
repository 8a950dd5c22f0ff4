// The street grid of the living city's benchmarks: n x n squares of the given side over
// (0, 0) .. (n side, n side), every square of the one district "Town"; per row of squares a road
// of 1 + 1 lanes at `road_at` above the row's bottom and a walkway of 1 + 1 ways `walk_gap`
// above the road, both across the whole grid but 2 units at each end. And the population with
// makers of plain kernel objects (Make_Plain: what the bench makes of a "walker", "driver" or
// "car"), so that the figures are the population's own work.
#pragma once

#include "ai/ai_queries.h"
#include "living/population.h"
#include "writers/ai_world_writer.h"

inline writers::Ai_World_Desc Street_Grid(int n, float side, float road_at, float walk_gap) {
    writers::Ai_World_Desc d;
    d.x0 = d.y0 = 0, d.x1 = d.y1 = float(n) * side;
    d.square_size = side;
    d.world_type = 1;
    d.districts = {"Town"};
    d.columns = d.rows = n;
    d.squares.resize(size_t(n * n));
    for (writers::Ai_Square_Desc& s : d.squares)
        s.district = 0;
    for (int y = 0; y < n; ++y) {
        const float at = float(y) * side + road_at;
        writers::Ai_Road_Desc r;
        r.start = {2, at, 0}, r.end = {float(n) * side - 2, at, 0};
        d.roads.push_back(r);
        writers::Ai_WalkWay_Desc w;
        w.start = {2, at + walk_gap, 0}, w.end = {float(n) * side - 2, at + walk_gap, 0};
        d.walkways.push_back(w);
    }
    return d;
}

// The population installed with plain makers: every walker, driver and car comes from `make`.
template <ExecuteObject* (*make)(const char*)> void Install_Plain_Makers() {
    static const int car_type = 0;
    Install_Population();
    Population_Services().walker = [](const CHumanCharacteristics&, Space_class*, const Vector3D&,
                                      float, int, int) { return make("walker"); };
    Population_Services().driver = [](ExecuteObject*, const CHumanCharacteristics&, int, int) {
        return make("driver");
    };
    Population_Services().car_type = [](const CHumanCharacteristics&) -> const void* {
        return &car_type;
    };
    AI_Car_Services().create_car_at = [](const void*, Space_class*, const Vector3D&,
                                         const Matrix3D&, int) { return make("car"); };
}
