// The cars the AI world places on its roads (ai_world.h).
#include "ai/ai_queries.h"
#include "ai/ai_universe.h"
#include "ai/ai_world.h"

#include "sys/random.h"

#include <algorithm>
#include <cmath>

namespace {

// Places a car at a random spot of one grid cell: FindFreeSpot draws a road, a lane and a position
// along it, and starts over with a new road when a test fails. After ten failed draws it returns
// null, so a null does not prove the cell full.
float Uniform() {
    return float(Random_Int()) / float(sys::RANDOM_MAX);
}

// Without an installed car_near service no car counts as near.
bool Car_Near(Space_class* space, const DPoint2& at) {
    const auto near = AI_Car_Services().car_near;
    return near && near(space, at.x, at.y, FREE_SPOT_CAR_CLEARANCE);
}

} // namespace

ExecuteObject* AIWorldSmall::FindFreeSpot(int level, int32_t square, const void* car_type) {
    const DGraphContainer* cell = GetCellByIndex(level, square);
    if (!cell || cell->roads.empty() || !container || container->levels.empty())
        return nullptr;
    for (int attempt = 0; attempt < 10; ++attempt) {
        RoadSection* road = cell->roads[size_t(Random_Int()) * cell->roads.size() / 32768];
        if (road->kind == 'p')
            continue;
        const int32_t all_forward = road->Negative_Lanes(), all_backward = road->Positive_Lanes();
        // A side with three or more lanes offers one fewer to the draw.
        const int32_t f = all_forward >= 3 ? all_forward - 1 : all_forward;
        const int32_t b = all_backward >= 3 ? all_backward - 1 : all_backward;
        int32_t lane = int32_t(Uniform() * float(f + b) + 1 - float(f));
        // There is no lane 0, so zero and below move down by one. With f and b 1, a draw of 0.25
        // gives 0.5, cut to 0, hence lane -1; 0.75 gives lane 1.
        if (lane <= 0)
            --lane;
        if (lane < 0 && all_forward == 0)
            lane = 1;
        if (lane > 0 && all_backward == 0)
            lane = -1;
        const float w = road->lane_width;
        // The middle of the lane: at width 4, lane -2 lies at -6 and lane 1 at 2.
        const float across = lane < 0 ? (float(lane) + 0.5f) * w : (float(lane) - 0.5f) * w;
        float lo = 0, hi = 0;
        if (!CellSpanOnSection(*road, across, square, lo, hi, *this))
            continue;
        // Clear ends of 3 per forward lane: the stretch only shrinks (taken alone, the clear
        // end could move the stretch past the cell's span).
        const float clear = 3.0f * float(all_forward);
        // With length 100 and two forward lanes, a forward car stays below 94 and a backward one
        // above 6.
        if (lane < 0)
            hi = std::min(hi, std::max(road->GetLength() - clear, lo));
        else
            lo = std::max(lo, std::min(clear, hi));
        if (hi - lo < 5.0f)
            continue;
        const float along = lo + Uniform() * (hi - lo);
        if (LaneOccupied(lane, *road, along, 10.0f))
            continue;
        const float height = road->Height_At(along);
        const DPoint2 at = road->World_Of(across, along);
        int32_t column = 0, row = 0;
        // The final point is checked against the cell again, since the span was worked out in the
        // section's frame.
        if (!Raw_Cell(at.x, at.y, column, row) ||
            column + row * container->levels[0].cols != square ||
            Car_Near(GetSpaceOfAIWorld(this), at))
            continue;
        // Backward lanes run against the section's direction, so the heading is negated.
        const DPoint2 heading = lane < 0 ? road->direction : DPoint2(0, 0) - road->direction;
        const Matrix3D rotation = Matrix3D::Rotation_Z(std::atan2(heading.y, heading.x));
        return CreateCarAt(car_type, GetSpaceOfAIWorld(this), Vector3D(at.x, at.y, height + 0.5f),
                           rotation, level);
    }
    return nullptr;
}
