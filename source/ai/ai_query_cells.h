// The cell walks the queries share (inside the AI world's query files): the cells a segment
// passes, in order from its start, on a level.
#pragma once

#include "ai/ai_world.h"

#include <vector>

// Calls visit (cell) for each cell of the level that the segment a-b passes, in order; stops
// when visit returns false.
template <class Visit>
void For_Cells_On_Segment(const AIWorldSmall& world, const DPoint2& a, const DPoint2& b, int level,
                          Visit visit) {
    std::vector<int32_t> cells;
    CellsOnSegment(world, a, b, cells);
    for (int32_t index : cells)
        if (const DGraphContainer* cell = world.GetCellByIndex(level, index))
            if (!visit(*cell))
                return;
}
