// The square grid of crossroads the AI benchmarks drive on: n x n crossroads 100 apart (the
// first at the origin), joined by roads of 1 + 1 lanes 80 long, without lane connections.
#pragma once

#include "writers/ai_world_writer.h"

inline writers::Ai_World_Desc Crossroad_Grid_Desc(int n) {
    writers::Ai_World_Desc d;
    d.x0 = d.y0 = -50, d.x1 = d.y1 = float(n) * 100 - 50;
    d.square_size = 100;
    d.world_type = 0;
    d.crossroads = {n * n};
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const float px = float(x) * 100, py = float(y) * 100;
            writers::Ai_Road_Desc r;
            r.back_cross = y * n + x;
            if (x + 1 < n) {
                r.start = {px + 10, py, 0}, r.end = {px + 90, py, 0};
                r.forward_cross = y * n + x + 1;
                d.roads.push_back(r);
            }
            if (y + 1 < n) {
                r.start = {px, py + 10, 0}, r.end = {px, py + 90, 0};
                r.forward_cross = (y + 1) * n + x;
                d.roads.push_back(r);
            }
        }
    return d;
}
