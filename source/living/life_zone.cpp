// The life zone and its removals (life_zone.h).
#include "living/life_zone.h"

#include <cstdlib>
#include <unordered_set>

// Moves a square window over the population grid and deletes listed entities in one pass, leaving
// every game action to callbacks. Shift compares the old and new windows, calls empty for squares
// left behind, then stores the new centre, rewrites the ring and calls populate. Removal_List
// pairs a vector, which keeps the order, with a map from entity to slot; Schedule and Forget edit
// both, and Process walks the vector and clears both.
Life_Zone::Life_Zone(int32_t side_) : side(side_), half(side_ >> 1) {
    ring.assign(size_t(4 * side - 4), -1);
}

namespace {

// Row-major index: in a grid 10 columns wide, column 3 of row 2 gives 23. Columns are checked too,
// since column 10 of row 2 would otherwise alias column 0 of row 3.
int32_t Flat(int32_t column, int32_t row, int32_t columns, int32_t rows) {
    if (column < 0 || row < 0 || column >= columns || row >= rows)
        return -1;
    return column + row * columns;
}

} // namespace

// The four runs fill the ring exactly: for side 5 they write 3 + 5 + 3 + 5 = 16 entries, the 4 x 5
// - 4 set aside by the constructor.
void Life_Zone::RebuildRing(int32_t columns, int32_t rows) {
    const int32_t L = column - half, R = column + half, B = row - half, T = row + half;
    size_t i = 0;
    for (int32_t y = T - 1; y >= B + 1; --y)
        ring[i++] = Flat(L, y, columns, rows);
    for (int32_t x = L; x <= R; ++x)
        ring[i++] = Flat(x, B, columns, rows);
    for (int32_t y = B + 1; y <= T - 1; ++y)
        ring[i++] = Flat(R, y, columns, rows);
    for (int32_t x = R; x >= L; --x)
        ring[i++] = Flat(x, T, columns, rows);
}

bool Life_Zone::IsInLifeZone(int32_t c, int32_t r) const {
    if (column < 0 || row < 0)
        return true;
    return std::abs(c - column) <= half && std::abs(r - row) <= half;
}

// With side 5, a step from (10, 10) to (11, 10) empties column 8 and populates column 13, five
// squares each.
void Life_Zone::Shift(int32_t c, int32_t r, int32_t columns, int32_t rows, const Actions& actions) {
    if (c == column && r == row)
        return;
    const bool placed = column >= 0 && row >= 0;
    const int32_t old_column = column, old_row = row;
    auto in_old = [&](int32_t x, int32_t y) {
        return placed && std::abs(x - old_column) <= half && std::abs(y - old_row) <= half;
    };
    auto in_new = [&](int32_t x, int32_t y) {
        return std::abs(x - c) <= half && std::abs(y - r) <= half;
    };
    // Emptying runs before the centre changes, so IsInLifeZone still answers for the old zone
    // inside empty, but for the new one inside populate.
    if (placed && actions.empty)
        for (int32_t y = old_row - half; y <= old_row + half; ++y)
            for (int32_t x = old_column - half; x <= old_column + half; ++x)
                if (int32_t square = Flat(x, y, columns, rows); square >= 0 && !in_new(x, y))
                    actions.empty(square, actions.context);
    column = c;
    row = r;
    RebuildRing(columns, rows);
    if (!actions.populate)
        return;
    for (int32_t y = r - half; y <= r + half; ++y)
        for (int32_t x = c - half; x <= c + half; ++x) {
            const int32_t square = Flat(x, y, columns, rows);
            if (square < 0 || in_old(x, y))
                continue;
            int32_t left = -1, right = -1;
            if (placed) {
                // An entered square lies on the new ring: its ring neighbours.
                const size_t n = ring.size();
                // Squares off the grid are -1 in the ring and can't match, as square is at least 0
                // here. On the right border the walk goes upward, so left is the square below and
                // right the one above.
                for (size_t i = 0; i < n; ++i)
                    if (ring[i] == square) {
                        left = ring[(i + n - 1) % n];
                        right = ring[(i + 1) % n];
                        break;
                    }
            } else {
                // The first placement: the squares beside it in its row.
                left = x > 0 ? square - 1 : -1;
                right = x < columns - 1 ? square + 1 : -1;
            }
            actions.populate(square, left, right, actions.context);
        }
}

void Removal_List::Schedule(ExecuteObject* entity) {
    if (!entity || index.count(entity))
        return;
    index.emplace(entity, entries.size());
    entries.push_back(entity);
}

void Removal_List::Forget(ExecuteObject* dying) {
    if (removing)
        return;
    auto it = index.find(dying);
    if (it == index.end())
        return;
    // The slot is nulled, not erased, so the positions that index holds for later entries stay
    // valid.
    entries[it->second] = nullptr;
    index.erase(it);
}

int Removal_List::Process(const Removal_Rules& rules) {
    // Destroying an entity may call back into Forget; the flag keeps that call from changing the
    // list during the walk.
    removing = true;
    std::unordered_set<ExecuteObject*> deleted;
    auto destroy = [&](ExecuteObject* entity) {
        if (entity && deleted.insert(entity).second && rules.destroy)
            rules.destroy(*entity);
    };
    auto persistent = [&](ExecuteObject* entity) {
        return rules.persistent && rules.persistent(*entity);
    };
    for (size_t i = entries.size(); i-- > 0;) {
        ExecuteObject* entity = entries[i];
        // A car deleted with its human earlier in this pass is not looked at again.
        if (!entity || deleted.count(entity) || persistent(entity))
            continue;
        if (!rules.is_human || !rules.is_human(*entity)) {
            destroy(entity);
            continue;
        }
        // The car is asked for while the human still exists, because the human is destroyed before
        // it.
        ExecuteObject* car = rules.car_of ? rules.car_of(*entity) : nullptr;
        // A car already deleted in this pass is neither asked nor deleted again.
        const bool car_deleted = car && deleted.count(car);
        if ((car && !car_deleted && persistent(car)) || (rules.seated && rules.seated(*entity)))
            continue;
        if (rules.replace)
            rules.replace(*entity, car != nullptr);
        destroy(entity);
        destroy(car);
    }
    // Entities that were spared leave the list as well and must be scheduled again to be
    // considered later.
    entries.clear();
    index.clear();
    removing = false;
    return int(deleted.size());
}
