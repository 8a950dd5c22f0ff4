// The life zone: the square of side x side population squares (side odd) of the main AI
// world's level-0 grid centred on the player's square, and the removals of the entities that
// leave it.
//
// Ring: the 4 x side - 4 border squares of the zone, in a counter-clockwise walk (y upward):
// the left column without corners from the top down, the bottom row from left to right, the
// right column without corners from the bottom up, the top row from right to left. An entry is
// the flat index column + row x columns, or -1 outside the grid; the entries before and after
// an entry (the last wraps to the first) are its neighbours.
//
// Moving: every square that left the zone is emptied and every square that entered it is
// populated with its ring neighbours, whatever the jump; a step of one square (straight or
// diagonal) so empties one old column and/or row and populates one new column and/or row, and
// a jump of several squares leaves no populated square outside the zone. The first placement
// populates the whole zone, clamped to the grid.
//
// Removals: entities that asked to leave (ScheduleRemoval) are deleted after the kernel's
// execute pass, each at most once even when a human and the car it belongs to are both listed;
// scheduling and forgetting cost constant time.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

class ExecuteObject;

class Life_Zone {
  public:
    // side: odd, 3 or more (the universe has checked the setting).
    explicit Life_Zone(int32_t side);

    // What moving does to a square (flat index): empty it, or populate it with its ring
    // neighbours (-1: none).
    struct Actions {
        void (*empty)(int32_t square, void* context) = nullptr;
        void (*populate)(int32_t square, int32_t left, int32_t right, void* context) = nullptr;
        void* context = nullptr;
    };
    // The player stands in (column, row) of a grid of columns x rows: nothing when the square
    // did not change; else the squares that left the zone are emptied, those that entered it
    // populated, and the ring rewritten.
    void Shift(int32_t column, int32_t row, int32_t columns, int32_t rows, const Actions& actions);
    // The ring around the stored player square, without emptying or populating (after a saved
    // game's load).
    void RebuildRing(int32_t columns, int32_t rows);
    // True while the player square is not set, or when (column, row) lies in the zone.
    bool IsInLifeZone(int32_t column, int32_t row) const;

    int32_t Side() const { return side; }
    const std::vector<int32_t>& Ring() const { return ring; }
    int32_t Column() const { return column; }
    int32_t Row() const { return row; }
    void Set_Player_Square(int32_t column_, int32_t row_) { column = column_, row = row_; }

  private:
    int32_t side, half;
    int32_t column = -1, row = -1;
    std::vector<int32_t> ring;
};

// The decisions ProcessRemovals takes from the people and the cars.
struct Removal_Rules {
    // The entity carries the persistent mark (the console's, a mission's, an actor's).
    bool (*persistent)(ExecuteObject& entity) = nullptr;
    // A human (else the other answers are not asked).
    bool (*is_human)(ExecuteObject& entity) = nullptr;
    // The car the human belongs to (null: none) and whether it sits in a car.
    ExecuteObject* (*car_of)(ExecuteObject& human) = nullptr;
    bool (*seated)(ExecuteObject& human) = nullptr;
    // The human of the main AI world leaves: its replacement (with_car: it drove a car).
    void (*replace)(ExecuteObject& human, bool with_car) = nullptr;
    // Deletes the entity.
    void (*destroy)(ExecuteObject& entity) = nullptr;
};

class Removal_List {
  public:
    // Appends the entity unless it is listed.
    void Schedule(ExecuteObject* entity);
    // An entity destroyed by other means leaves the list; ignored while the list is processed.
    void Forget(ExecuteObject* dying);
    // From the last entry to the first: a persistent entity stays; another entity that is no
    // human is deleted; a human stays while it is seated or its car is persistent; else it is
    // replaced and deleted together with its car. Nothing is deleted twice. Empties the list;
    // returns the number deleted.
    int Process(const Removal_Rules& rules);
    size_t Count() const { return index.size(); }

  private:
    std::vector<ExecuteObject*> entries; // null: forgotten
    std::unordered_map<ExecuteObject*, size_t> index;
    bool removing = false;
};
