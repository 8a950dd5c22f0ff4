// The saved-game records of the universe and of its location worlds (the layout is in
// ai_universe.h; the traffic manager's in ai_traffic.h).
#include "ai/ai_universe.h"
#include "ai/ai_world.h"

#include "core/error.h"
#include "core/file.h"

#include <cmath>

namespace {

// Each location world's record closes with this byte and the whole universe record with the next
// one. Both are compared on reading, so a reader that has slipped out of step with the writer is
// stopped at the end of a world instead of running on into the next.
constexpr uint8_t WORLD_END_MARK = 'K';
constexpr uint8_t UNIVERSE_END_MARK = 'M';

// Never returns, so the readers below can go on to use a value right after their check without an
// else branch.
[[noreturn]] void Bad(const char* what) {
    throw Engine_Error(std::string("AI state: ") + what);
}

void Write_Ok(bool ok) {
    if (!ok)
        Bad("cannot be written");
}

int32_t Int(FileClass& file, const char* what) {
    int32_t v = 0;
    if (!file.Read_Int32(v))
        Bad(what);
    return v;
}

// NaN and infinity are refused here because they would otherwise pass into positions and timers
// unnoticed.
float Finite(FileClass& file, const char* what) {
    float v = 0;
    if (!file.Read_Float(v))
        Bad(what);
    if (!std::isfinite(v))
        Bad("a saved number is not finite");
    return v;
}

// A count of records of at least `bytes` bytes each that must fit the rest of the record.
int32_t Count(FileClass& file, int64_t bytes, const char* what) {
    // The product is taken in 64 bits: a count of 0x40000000 with 4-byte records needs 4294967296
    // bytes, which 32 bits cannot hold. Testing before the loops run keeps a damaged count from
    // growing a vector beyond what the record could fill.
    const int32_t n = Int(file, what);
    if (n < 0 || int64_t(n) * bytes > file.Bytes_Left())
        Bad(what);
    return n;
}

struct Saved_Elevator {
    int32_t state = 0, floor = 0;
    std::vector<int32_t> queue;
    float timer = 0;
};

// The part of a location world's record after its traffic manager, read and checked.
struct Saved_World_Rest {
    // Indices into the world's elevators, not pointers; -1 stands for one that was not found when
    // saving.
    std::vector<int32_t> active;
    std::vector<Saved_Elevator> elevators;
    float reinforcement_timer = 0;
};

// Reads the fields in the order SaveState writes them after the traffic part, so the two must
// change together. It stores nothing in the world itself; the world and `keep` are passed on to
// the load_calls hook, with false from CheckState and true from LoadState.
Saved_World_Rest Read_Rest(FileClass& file, AIWorldSmall& world, bool keep) {
    Saved_World_Rest rest;
    const int32_t active = Count(file, 4, "the active elevator count does not fit the record");
    for (int32_t i = 0; i < active; ++i)
        rest.active.push_back(Int(file, "an active elevator is cut short"));
    // 16 is the smallest elevator record: state, floor, queue count and timer at 4 bytes each,
    // with an empty queue.
    const int32_t elevators = Count(file, 16, "the elevator count does not fit the record");
    for (int32_t i = 0; i < elevators; ++i) {
        Saved_Elevator e;
        e.state = Int(file, "an elevator record is cut short");
        e.floor = Int(file, "an elevator record is cut short");
        const int32_t queued = Count(file, 4, "an elevator's queue does not fit the record");
        for (int32_t q = 0; q < queued; ++q)
            e.queue.push_back(Int(file, "an elevator's queue is cut short"));
        e.timer = Finite(file, "an elevator record is cut short");
        // Floors of this world's elevators must be floors of them; the others are dropped.
        if (size_t(i) < world.elevators.size()) {
            // With 3 floors, 0 to 2 pass and 3 throws. An elevator with no floors may stand only
            // at 0, and its queue must then be empty, since no floor passes on_shaft.
            const int32_t floors = world.elevators[size_t(i)]->floor_count;
            const auto on_shaft = [floors](int32_t f) { return f >= 0 && f < floors; };
            if (!(floors == 0 && e.floor == 0) && !on_shaft(e.floor))
                Bad("an elevator stands at a floor it does not have");
            for (int32_t f : e.queue)
                if (!on_shaft(f))
                    Bad("an elevator is sent to a floor it does not have");
        }
        rest.elevators.push_back(std::move(e));
    }
    rest.reinforcement_timer = Finite(file, "the reinforcement timer is cut short");
    // The number of levels is not in the record; it comes from the world. Without a hook each
    // level must hold a single zero, which is what SaveState writes when it has no save_calls.
    const auto load_calls = AI_World_Services().load_calls;
    for (size_t level = 0; level < world.levels.size(); ++level)
        if (load_calls)
            load_calls(world, level, file, keep);
        else if (Int(file, "a level's reinforcement calls are cut short") != 0)
            Bad("reinforcement calls are not read in this build");
    uint8_t mark = 0;
    if (!file.Read_Byte(mark) || mark != WORLD_END_MARK)
        Bad("a location world's record does not end with its mark");
    return rest;
}

} // namespace

void AIWorldSmall::SaveState(FileClass& file) const {
    traffic.Save(file);
    Write_Ok(file.Write_Int32(int32_t(active_elevators.size())));
    for (const CElevator* active : active_elevators) {
        // Pointers mean nothing in a later run, so the position in `elevators` is saved. It stays
        // -1 if the pointer is not there, and LoadState skips it.
        int32_t index = -1;
        for (size_t i = 0; i < elevators.size(); ++i)
            if (elevators[i].get() == active)
                index = int32_t(i);
        Write_Ok(file.Write_Int32(index));
    }
    Write_Ok(file.Write_Int32(int32_t(elevators.size())));
    for (const auto& e : elevators) {
        Write_Ok(file.Write_Int32(e->state) && file.Write_Int32(e->current_floor) &&
                 file.Write_Int32(int32_t(e->queue.size())));
        for (int32_t floor : e->queue)
            Write_Ok(file.Write_Int32(floor));
        Write_Ok(file.Write_Float(e->door_timer));
    }
    Write_Ok(file.Write_Float(reinforcement_timer));
    const auto save_calls = AI_World_Services().save_calls;
    for (size_t level = 0; level < levels.size(); ++level)
        if (save_calls)
            save_calls(*this, level, file);
        else
            Write_Ok(file.Write_Int32(0));
    Write_Ok(file.Write_Byte(WORLD_END_MARK));
}

// Consumes the same bytes as LoadState but discards the result. The cast is needed because
// Read_Rest takes a non-const world for the hook.
void AIWorldSmall::CheckState(FileClass& file) const {
    traffic.Check(file);
    Read_Rest(file, const_cast<AIWorldSmall&>(*this), false);
}

void AIWorldSmall::LoadState(FileClass& file) {
    traffic.Load(file);
    // The elevators and the timer are assigned only after the rest has been read and its end mark
    // matched, so an exception in Read_Rest leaves them as they were.
    const Saved_World_Rest rest = Read_Rest(file, *this, true);
    // The list holds plain pointers to elevators owned by `elevators`. With 2 elevators, saved
    // indices 1, -1 and 5 leave only the second one active.
    active_elevators.clear();
    for (int32_t index : rest.active)
        if (index >= 0 && size_t(index) < elevators.size())
            active_elevators.push_back(elevators[size_t(index)].get());
    // Stops at the shorter list: surplus saved elevators are ignored, and elevators without a
    // saved record keep their present state.
    for (size_t i = 0; i < rest.elevators.size() && i < elevators.size(); ++i) {
        CElevator& e = *elevators[i];
        e.state = rest.elevators[i].state;
        e.current_floor = rest.elevators[i].floor;
        e.queue = rest.elevators[i].queue;
        e.door_timer = rest.elevators[i].timer;
    }
    reinforcement_timer = rest.reinforcement_timer;
}

namespace {

void Read_Universe_Head(FileClass& file, Vector3D& position, int32_t& column, int32_t& row) {
    position.x = Finite(file, "the player position is cut short");
    position.y = Finite(file, "the player position is cut short");
    position.z = Finite(file, "the player position is cut short");
    column = Int(file, "the player cell is cut short");
    row = Int(file, "the player cell is cut short");
}

void Read_Universe_End(FileClass& file) {
    uint8_t mark = 0;
    if (!file.Read_Byte(mark) || mark != UNIVERSE_END_MARK)
        Bad("the universe's record does not end with its mark");
    // The universe's record must be the last thing in what the file lets be read.
    if (file.Bytes_Left() != 0)
        Bad("bytes follow the universe's record");
}

} // namespace

void AIUniverse::SaveState(FileClass& file) const {
    Write_Ok(file.Write_Float(player_position.x) && file.Write_Float(player_position.y) &&
             file.Write_Float(player_position.z) && file.Write_Int32(player_column) &&
             file.Write_Int32(player_row));
    // No world count or id is written, so loading needs the same worlds in the same order.
    for (const AIWorldSmall* world : worlds)
        world->SaveState(file);
    Write_Ok(file.Write_Byte(UNIVERSE_END_MARK));
}

void AIUniverse::CheckState(FileClass& file) const {
    Vector3D position;
    int32_t column, row;
    Read_Universe_Head(file, position, column, row);
    // The player's cell is none (-1) or a cell of the main AI world's grid.
    const AIWorldSmall* main = worlds.empty() ? nullptr : worlds[0];
    // Without a main world or levels the grid is 0 by 0, and only the cell (-1, -1) passes. On a
    // 10 by 8 grid (9, 7) passes, while (10, 7) and (-1, 3) throw.
    const int32_t columns = main && !main->levels.empty() ? main->levels[0].columns : 0;
    const int32_t rows = main && !main->levels.empty() ? main->levels[0].rows : 0;
    if (!(column == -1 && row == -1) &&
        !(column >= 0 && row >= 0 && column < columns && row < rows))
        Bad("the player's cell lies outside the main AI world");
    for (const AIWorldSmall* world : worlds)
        world->CheckState(file);
    Read_Universe_End(file);
}

void AIUniverse::LoadState(FileClass& file) {
    // The head goes straight into the members; the test of the cell against the grid is made in
    // CheckState.
    Read_Universe_Head(file, player_position, player_column, player_row);
    for (AIWorldSmall* world : worlds)
        world->LoadState(file);
    Read_Universe_End(file);
}

// Without a universe nothing is written, which is why Check_AI_State then accepts only an empty
// record.
void Save_AI_State(FileClass& file) {
    if (AI_Universe)
        AI_Universe->SaveState(file);
}

void Check_AI_State(FileClass& file) {
    if (AI_Universe)
        AI_Universe->CheckState(file);
    else if (file.Bytes_Left() != 0)
        Bad("the saved game has an AI state and the game has no AI universe");
}

void Load_AI_State(FileClass& file) {
    if (AI_Universe)
        AI_Universe->LoadState(file);
}
