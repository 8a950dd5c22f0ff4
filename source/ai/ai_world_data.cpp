// AIWorldData and AIWorldSmall: the grid, the cells and their registrations, the squares and
// their lookups, the levels' elements, the location worlds' doors, objects and blockers.
#include "ai/ai_universe.h"
#include "ai/ai_world.h"

#include "core/error.h"
#include "core/settings.h"
#include "entity/model_entity.h"
#include "kernel/message.h"
#include "model/actions.h"
#include "world/placed_entities.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace {

// A null entity, one that is no model, and a model with no actions all come out as null, so
// callers need one test only.
CActions* Model_Entity_Actions(ExecuteObject* entity) {
    Model_Entity_class* model = entity ? Model_Entity_class::From_Execute(entity) : nullptr;
    return model ? model->Actions() : nullptr;
}

} // namespace

// The hook set is a function-local static, built on the first call and shared by everyone after
// that. Hooks that are not set leave callers to their own fallback, so filling them in is
// optional.
AI_World_Hooks& AI_World_Services() {
    static AI_World_Hooks hooks;
    return hooks;
}

void AI_Start_Entity_Action(ExecuteObject* entity, const char* action) {
    const AI_World_Hooks& hooks = AI_World_Services();
    // A set hook replaces the built-in path completely. The entity's own CActions is used only
    // when no hook is present, and an entity without actions is silently passed over.
    if (hooks.start_entity_action) {
        hooks.start_entity_action(entity, action);
        return;
    }
    if (CActions* actions = Model_Entity_Actions(entity))
        actions->StartAction(action);
}

bool AI_Entity_State(ExecuteObject* entity, const char* state) {
    const AI_World_Hooks& hooks = AI_World_Services();
    if (hooks.entity_state)
        return hooks.entity_state(entity, state);
    const CActions* actions = Model_Entity_Actions(entity);
    return actions && actions->GetState(state);
}

int32_t People_District_Index(const char* name) {
    const AI_World_Hooks& hooks = AI_World_Services();
    // Without a hook the answer is -1, the same kind of "not found" value that Sound_Index gives.
    // MakeDefaultSquare stores it in the square's generator unchanged.
    return hooks.people_district_index ? hooks.people_district_index(name) : -1;
}

// Linear search that returns the first position with that name. A null name, a missing sound list
// and an unknown name all give -1.
int32_t AI_Universe_Properties::Sound_Index(const char* name) const {
    if (name && sounds)
        for (size_t i = 0; i < sounds->size(); ++i)
            if ((*sounds)[i] == name)
                return int32_t(i);
    return -1;
}

// Removes at most one entry, the first with this id, and keeps the order of the others. An id that
// is not listed is ignored.
void DObjectList::RemoveCar(uint32_t id) {
    const auto at = std::find(cars.begin(), cars.end(), id);
    if (at != cars.end())
        cars.erase(at);
}

void DObjectList::RemoveHuman(uint32_t id) {
    const auto at = std::find(humans.begin(), humans.end(), id);
    if (at != humans.end())
        humans.erase(at);
}

// ---------------------------------------------------------------------------------------------
// LocationLevel

void LocationLevel::BuildSquares(int32_t columns_, int32_t rows_, bool full_) {
    FreeSquares();
    // One bad dimension zeroes both, so columns and rows are either both positive or both 0. For
    // example 40 by 0 becomes 0 by 0, and SquareAt then answers null for every position.
    columns = columns_ > 0 && rows_ > 0 ? columns_ : 0;
    rows = columns > 0 ? rows_ : 0;
    full = full_;
    squares.assign(size_t(columns) * size_t(rows), DSquare{});
}

void LocationLevel::FreeSquares() {
    squares.clear();
    // clear() alone keeps the capacity; this asks the vector to give the memory back as well.
    // Pointers obtained from SquareAt are invalid from here on.
    squares.shrink_to_fit();
    columns = rows = 0;
}

DSquare* LocationLevel::SquareAt(int32_t column, int32_t row) {
    if (column < 0 || row < 0 || column >= columns || row >= rows)
        return nullptr;
    // Row-major order, the same numbering as the graph cells: with 40 columns, column 3 of row 2
    // is 83. GetSquareByIndex depends on the two layouts matching.
    return &squares[size_t(column) + size_t(row) * size_t(columns)];
}

// ---------------------------------------------------------------------------------------------
// The cell walk

namespace {

// Turns a distance into a cell number, cutting toward zero. Converting a double that does not fit
// in int32_t is undefined in C++, so values out of range are pinned to the limits and NaN becomes
// 0.
int32_t Trunc_Cell(float difference, double inverse) {
    const double v = double(difference) * inverse;
    if (!(v > -2147483648.0))
        return v != v ? 0 : INT32_MIN;
    if (v >= 2147483647.0)
        return INT32_MAX;
    return int32_t(v);
}

// The walk from the cell of a to the cell of b (|ca - cb| + |ra - rb| steps).
void Walk_Cells(const AIWorldData& d, int32_t ca, int32_t ra, int32_t cb, int32_t rb,
                const DPoint2& a, const DPoint2& b, std::vector<int32_t>& cells) {
    const int32_t cols = d.levels.empty() ? 0 : d.levels[0].cols;
    // The index is kept in 64 bits while walking, and moves by 1 for a column and by cols for a
    // row.
    int64_t index = int64_t(ca) + int64_t(ra) * cols;
    cells.push_back(int32_t(index));
    // The step count is fixed beforehand from the two cells, so rounding in the error term can
    // change the order of steps but never their number. Each step moves along one axis only, which
    // means a diagonal move passes through a side neighbour.
    const int64_t steps = std::llabs(int64_t(ca) - cb) + std::llabs(int64_t(ra) - rb);
    if (steps == 0)
        return;
    const int sx = a.x <= b.x ? 1 : -1, sy = a.y <= b.y ? 1 : -1;
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
    const double size = d.square_size;
    const double column_border = d.min_x + (double(ca) + (sx > 0 ? 1 : 0)) * size;
    // The first borders the line can cross: the far side of the start cell in the direction of
    // travel, for columns and for rows.
    const double row_border = d.min_y + (double(ra) + (sy > 0 ? 1 : 0)) * size;
    if (std::fabs(dx) > std::fabs(dy)) {
        const double slope = dy / dx;
        const double y_at_border = a.y + (column_border - a.x) * slope;
        // e tells how far past the row border the line is when it meets the column border. With
        // squares of 100 and the origin at -2000, going from (-1950,-1950) to (-1750,-1850) gives
        // e = -25 and c2 = 50. The walk steps a column (e 25), a row (e -75), then a column, and
        // ends in column 2, row 1.
        double e = sy * (y_at_border - row_border);
        const double c2 = sx * sy * size * slope;
        for (int64_t i = 0; i < steps; ++i) {
            if (e > 0) {
                index += sy * int64_t(cols);
                e -= size;
            } else {
                index += sx;
                e += c2;
            }
            cells.push_back(int32_t(index));
        }
    } else {
        // The same walk with the axes swapped for lines at least as tall as wide. dy can be 0 here
        // only if dx is 0 too, and the slope is then taken as 0 to avoid dividing by zero.
        const double slope = dy != 0 ? dx / dy : 0;
        const double x_at_border = a.x + (row_border - a.y) * slope;
        double e = sx * (x_at_border - column_border);
        const double c2 = sx * sy * size * slope;
        for (int64_t i = 0; i < steps; ++i) {
            if (e > 0) {
                index += sx;
                e -= size;
            } else {
                index += sy * int64_t(cols);
                e += c2;
            }
            cells.push_back(int32_t(index));
        }
    }
}

DPoint2 Clamped_Into(const AIWorldData& d, DPoint2 p) {
    // std::clamp needs the lower bound not to exceed the upper, so the world's min must stay at or
    // below its max on both axes.
    p.x = std::clamp(p.x, d.min_x, d.max_x);
    p.y = std::clamp(p.y, d.min_y, d.max_y);
    return p;
}

// The cells of a closed polygon's outline, each corner taken inside the world, filled row by
// row between the outline's first and last cell of the row when `fill`.
std::vector<int32_t> Outline_Cells(const AIWorldData& d, const std::vector<DPoint2>& corners,
                                   bool fill) {
    std::vector<int32_t> walk, cells;
    if (d.levels.empty() || corners.empty())
        return cells;
    const int32_t cols = d.levels[0].cols, rows = d.levels[0].rows;
    for (size_t i = 0; i < corners.size(); ++i) {
        // Adding size - 1 before the modulo pairs corner 0 with the last corner, which closes the
        // polygon without repeating a corner in the input.
        const DPoint2 a = Clamped_Into(d, corners[(i + corners.size() - 1) % corners.size()]);
        const DPoint2 b = Clamped_Into(d, corners[i]);
        int32_t ca, ra, cb, rb;
        d.PointToCell(a.x, a.y, ca, ra);
        d.PointToCell(b.x, b.y, cb, rb);
        Walk_Cells(d, ca, ra, cb, rb, a, b, walk);
    }
    const int64_t total = int64_t(cols) * rows;
    for (int32_t index : walk)
        if (index >= 0 && index < total)
            cells.push_back(index);
    // Neighbouring edges share their corner cell, so duplicates are normal and are dropped here.
    // The sort also groups the cells by row, which the fill below relies on.
    std::sort(cells.begin(), cells.end());
    cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
    if (!fill || cells.empty())
        return cells;
    std::vector<int32_t> filled;
    for (size_t i = 0; i < cells.size();) {
        const int32_t row = cells[i] / cols;
        size_t j = i;
        // i to j is the run of outline cells in one row. If a row's outline holds cells 43 and 46,
        // the fill emits 43, 44, 45 and 46. This takes in the whole span, which suits the convex
        // strip of a section.
        while (j < cells.size() && cells[j] / cols == row)
            ++j;
        for (int32_t index = cells[i]; index <= cells[j - 1]; ++index)
            filled.push_back(index);
        i = j;
    }
    return filled;
}

} // namespace

// Any earlier contents of cells are dropped, so callers can reuse one vector. The result is in
// walking order starting with a's cell, not sorted as Outline_Cells returns it, and stays empty
// when the world has no container.
void CellsOnSegment(const AIWorldSmall& world, const DPoint2& a, const DPoint2& b,
                    std::vector<int32_t>& cells) {
    cells.clear();
    if (!world.container)
        return;
    int32_t ca, ra, cb, rb;
    world.PointToCell(a.x, a.y, ca, ra);
    world.PointToCell(b.x, b.y, cb, rb);
    Walk_Cells(*world.container, ca, ra, cb, rb, a, b, cells);
}

// ---------------------------------------------------------------------------------------------
// AIWorldData

AIWorldData::AIWorldData(const char* name_) : name(name_ ? name_ : "") {
    BuildGrid();
}

AIWorldData::~AIWorldData() {
    // The instances' elevators and portals must detach while the sections they stand at still
    // exist. Therefore all instances are cleared first, then the graph goes, and the instance
    // objects are destroyed last.
    for (auto& instance : instances)
        instance->Clear();
    ClearGraph();
    while (!instances.empty())
        instances.pop_back();
}

void AIWorldData::CreateInstances(const char* world_name, const int32_t* location_ids,
                                  const int32_t* instance_numbers, int count) {
    // The new set replaces the old one entirely. Both arrays must hold at least count entries, and
    // each new world keeps a pointer back to this container.
    for (auto& instance : instances)
        instance->Clear();
    while (!instances.empty())
        instances.pop_back();
    for (int i = 0; i < count; ++i)
        instances.push_back(
            std::make_unique<AIWorldSmall>(world_name, location_ids[i], instance_numbers[i], this));
}

void AIWorldData::BuildGrid() {
    int64_t cols = 0, rows = 0;
    const double width = (double(max_x) - double(min_x)) * inverse_square_size;
    const double height = (double(max_y) - double(min_y)) * inverse_square_size;
    if (!levels.empty()) {
        // A grid beyond the bound (or of no finite size) is refused before anything is made.
        if (!(width <= double(AI_MAX_SQUARES)) || !(height <= double(AI_MAX_SQUARES)))
            Throw_Text("Too many squares for the world dimensions.");
        // Rounding up gives a partly covered last cell its own column. The default bounds of -2000
        // to 2000 with an inverse of 0.01 give 40 columns and 40 rows, so 1600 cells for each
        // level.
        cols = width > 0 ? int64_t(std::ceil(width)) : 0;
        rows = height > 0 ? int64_t(std::ceil(height)) : 0;
        if (cols * rows * int64_t(levels.size()) > AI_MAX_SQUARES)
            Throw_Text("Too many squares for the world dimensions.");
    }
    for (AIWorldLevel& level : levels) {
        // Clearing before resizing makes every cell new and empty. Roads, walkways and lawns
        // already on the level are not registered again here, so a caller that rebuilds a
        // populated grid has to do that.
        level.cells.clear();
        level.cells.resize(size_t(cols * rows));
        level.cols = int32_t(cols);
        level.rows = int32_t(rows);
    }
    // The instances' squares copy the size of the cell grid, so they are remade together with it.
    // Whatever the old squares held is lost.
    for (auto& instance : instances)
        instance->BuildSquares();
}

// Drops only the registrations in the cells. The roads, walkways and lawns themselves stay owned
// by their levels.
void AIWorldData::Empty_Cells() {
    for (AIWorldLevel& level : levels)
        for (DGraphContainer& cell : level.cells) {
            cell.roads.clear();
            cell.walkways.clear();
            cell.lawns.clear();
        }
}

// Empties one level but keeps the level itself and its crossroads. Doors let go of sections first,
// then each element leaves the cells before it is destroyed, because the cells hold plain pointers
// to it. An index out of range does nothing.
void AIWorldData::ClearLevel(int index) {
    if (index < 0 || size_t(index) >= levels.size())
        return;
    AIWorldLevel& level = levels[size_t(index)];
    // The location worlds' doors at this level's sections let go of them first.
    for (auto& instance : instances) {
        for (auto& elevator : instance->elevators) {
            if (elevator->section && elevator->section->level == index)
                elevator->Detach();
            // An elevator can list sections of several levels, so only those on this level are
            // removed. Entries are dereferenced without a test and must not be null.
            std::erase_if(elevator->sections,
                          [index](const DSection* s) { return s->level == index; });
        }
        // A location world may have fewer levels than the container.
        if (size_t(index) < instance->levels.size())
            for (auto& portal : instance->levels[size_t(index)].portals)
                portal->Detach();
    }
    for (auto& road : level.roads)
        UnregisterRoad(road.get());
    while (!level.roads.empty())
        level.roads.pop_back();
    for (auto& way : level.walkways)
        UnregisterWalkWay(way.get());
    while (!level.walkways.empty())
        level.walkways.pop_back();
    for (auto& lawn : level.lawns)
        UnregisterLawn(lawn.get());
    while (!level.lawns.empty())
        level.lawns.pop_back();
}

void AIWorldData::ClearGraph() {
    // All levels are emptied before the first one is destroyed, so every crossroad still exists
    // while roads and walkways on any level are being taken down.
    for (size_t i = 0; i < levels.size(); ++i)
        ClearLevel(int(i));
    // Crossroads go with their levels, from the last level to the first.
    while (!levels.empty())
        levels.pop_back();
    file_vertices.clear();
    programs.clear();
    programs_file.clear();
    traffic_groups = 0;
}

void AIWorldData::Reset_To_Default() {
    for (auto& instance : instances)
        instance->Clear();
    // With the levels gone there is no grid left to rebuild, so only the bounds and sizes are set.
    // New levels need BuildGrid before they have cells.
    ClearGraph();
    min_x = min_y = -2000.0f;
    max_x = max_y = 2000.0f;
    square_size = 100.0f;
    // The inverse is stored separately from square_size, and cell lookups use only the inverse
    // while the cell walk also uses the size. Whoever changes one must change the other.
    inverse_square_size = 0.01;
}

void AIWorldData::PointToCell(float x, float y, int32_t& column, int32_t& row) const {
    column = row = 0;
    // Written as a negated test so that NaN coordinates also count as outside. Such points get
    // cell (0,0), which cannot be told from the real first cell, so callers who care must test the
    // bounds themselves or use Raw_Cell.
    if (!(min_x <= x && x <= max_x && min_y <= y && y <= max_y))
        return;
    column = Trunc_Cell(x - min_x, inverse_square_size);
    row = Trunc_Cell(y - min_y, inverse_square_size);
    if (!levels.empty()) {
        // The upper bound belongs to the world: in the default grid x = 2000 computes to column 40
        // and is pulled back to 39, the last one.
        if (column >= levels[0].cols)
            column = levels[0].cols - 1;
        if (row >= levels[0].rows)
            row = levels[0].rows - 1;
    }
}

std::vector<int32_t> AIWorldData::Section_Cells(const DSection& s) const {
    // Forward lanes lie on the negative side of the section's line and backward lanes on the
    // positive side, each widened by 1 unit. Two forward lanes and one backward lane of width 4
    // cover -9 to 5. The strip is filled, so cells wholly inside a wide section are registered
    // too.
    const float a = float(s.forward_lanes) * s.lane_width + 1.0f;
    const float b = float(s.backward_lanes) * s.lane_width + 1.0f;
    return Outline_Cells(
        *this,
        {s.World_Of(-a, 0), s.World_Of(-a, s.length), s.World_Of(b, s.length), s.World_Of(b, 0)},
        true);
}

std::vector<int32_t> AIWorldData::Lawn_Cells(const Gazoon& lawn) const {
    // Only the outline is registered. A cell lying entirely inside a large lawn does not list it,
    // so a search has to reach a cell on the edge to find the lawn.
    return Outline_Cells(*this, lawn.knots, false);
}

// One body serves adding and removing for all three element kinds; the type picks the cell's list
// at compile time. The casts to void discard the results, which also lets both branches of the
// conditional have the same type. A bad level or a missing cell is skipped.
template <class T>
void AIWorldData::Apply(const std::vector<int32_t>& cells, int level, T* element, bool add) {
    if (level < 0 || size_t(level) >= levels.size())
        return;
    AIWorldLevel& l = levels[size_t(level)];
    for (int32_t index : cells) {
        DGraphContainer* cell = l.CellByIndex(index);
        if (!cell)
            continue;
        if constexpr (std::is_same_v<T, RoadSection>)
            add ? (void)cell->AddRoad(element) : (void)cell->RemoveRoad(element);
        else if constexpr (std::is_same_v<T, WalkWay>)
            add ? (void)cell->AddWalkWay(element) : (void)cell->RemoveWalkWay(element);
        else
            add ? (void)cell->AddLawn(element) : (void)cell->RemoveLawn(element);
    }
}

void AIWorldData::RegisterRoad(RoadSection* road) {
    Apply(Section_Cells(*road), road->level, road, true);
}
// The cells are computed afresh from the section's present shape, not remembered. Its geometry,
// its level and the grid must therefore be the same as when it was registered, or stale pointers
// stay behind in cells.
void AIWorldData::UnregisterRoad(RoadSection* road) {
    Apply(Section_Cells(*road), road->level, road, false);
}
void AIWorldData::RegisterWalkWay(WalkWay* way) {
    Apply(Section_Cells(*way), way->level, way, true);
}
void AIWorldData::UnregisterWalkWay(WalkWay* way) {
    Apply(Section_Cells(*way), way->level, way, false);
}
void AIWorldData::RegisterLawn(Gazoon* lawn) {
    Apply(Lawn_Cells(*lawn), lawn->level, lawn, true);
}
void AIWorldData::UnregisterLawn(Gazoon* lawn) {
    Apply(Lawn_Cells(*lawn), lawn->level, lawn, false);
}

RoadSection* AIWorldData::AddRoad(std::unique_ptr<RoadSection> road) {
    // The raw pointer is taken before the move, which empties road. The level owns the object; the
    // returned pointer and the cells only refer to it.
    RoadSection* made = road.get();
    // at() throws for a level that does not exist, including a negative one, which turns into a
    // huge size_t. Nothing has been registered by then.
    levels.at(size_t(made->level)).roads.push_back(std::move(road));
    RegisterRoad(made);
    return made;
}

WalkWay* AIWorldData::AddWalkWay(std::unique_ptr<WalkWay> way) {
    WalkWay* made = way.get();
    levels.at(size_t(made->level)).walkways.push_back(std::move(way));
    RegisterWalkWay(made);
    return made;
}

Gazoon* AIWorldData::AddLawn(std::unique_ptr<Gazoon> lawn) {
    Gazoon* made = lawn.get();
    levels.at(size_t(made->level)).lawns.push_back(std::move(lawn));
    RegisterLawn(made);
    return made;
}

void AIWorldData::RemoveLawn(Gazoon* lawn) {
    if (!lawn || lawn->level < 0 || size_t(lawn->level) >= levels.size())
        return;
    // Must come before the erase, which destroys the lawn. After this method returns, the caller's
    // pointer may no longer be used.
    UnregisterLawn(lawn);
    auto& list = levels[size_t(lawn->level)].lawns;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == lawn) {
            list.erase(list.begin() + std::ptrdiff_t(i));
            return;
        }
}

DCrossroad* AIWorldData::Crossroad_By_Number(int32_t number) const {
    if (number < 0)
        return nullptr;
    for (const AIWorldLevel& level : levels) {
        if (size_t(number) < level.crossroads.size())
            return level.crossroads[size_t(number)].get();
        // Numbers run on through the levels. With 3 crossroads on level 0 and 5 on level 1, number
        // 4 becomes 1 after the first level and picks the second crossroad of level 1.
        number -= int32_t(level.crossroads.size());
    }
    return nullptr;
}

std::vector<RoadSection*> AIWorldData::All_Roads() const {
    std::vector<RoadSection*> roads;
    for (const AIWorldLevel& level : levels)
        for (const auto& road : level.roads)
            roads.push_back(road.get());
    return roads;
}

void AIWorldData::LoadTrafficLightPrograms(const char* file_name) {
    programs.clear();
    Read_Traffic_Light_Programs(file_name, programs);
}

// ---------------------------------------------------------------------------------------------
// AIWorldSmall

AIWorldSmall::AIWorldSmall(const char* name, int32_t location_id_, int32_t instance_number_,
                           AIWorldData* container_)
    : ExecuteObject(101, name), location_id(location_id_), instance_number(instance_number_),
      container(container_) {
    Set_Flags(EXEC_NOT_OWNED);
    Add_Destroy_Listener(this);
}

AIWorldSmall::~AIWorldSmall() {
    Clear();
    // The global must not go on pointing at a destroyed world. Execute and others compare against
    // it to know whether they run for the main world.
    if (Main_AI_World == this)
        Main_AI_World = nullptr;
}

const String_class* AIWorldSmall::Secondary_Name() {
    // The text is copied anew on each call, so it follows a renamed container. The returned
    // pointer refers to a member and lives as long as this world.
    secondary_name.Assign_Text(GetName());
    return &secondary_name;
}

const char* AIWorldSmall::GetName() const {
    return container ? container->name.c_str() : "";
}

void AIWorldSmall::Execute(float frame_time) {
    if (first_frame) {
        first_frame = false;
        // The scripted actors are placed here once they exist; a location's world without
        // elevators has nothing more to run.
        if (location_id != 0 && elevators.empty())
            Sleep();
    }
    traffic.Step(frame_time);
    // An elevator may leave the active list while it is stepped.
    const std::vector<CElevator*> active = active_elevators;
    for (CElevator* elevator : active)
        elevator->Step(frame_time);
    // Only the main world hands reinforcements to the hook. In every other case the timer just
    // counts down here.
    if (Main_AI_World == this && AI_World_Services().reinforcement_step)
        AI_World_Services().reinforcement_step(*this, frame_time);
    else
        reinforcement_timer -= frame_time;
    // Second half of the single step begun in Message: the pause was lifted for one frame, and it
    // is put back once that frame has run.
    if (Main_AI_World == this && !ai_pause && single_step) {
        ai_pause = 1;
        single_step = 0;
    }
}

bool AIWorldSmall::Message(uint32_t code, uint32_t sender, uint32_t, const uint8_t* payload) {
    if ((code & MESSAGE_CHANNEL_MASK) != MESSAGE_CHANNEL_INPUT || sender != INPUT_KIND_WINDOW_KEY ||
        !Settings().DebugKeys)
        return false;
    Message_Reader reader(payload);
    const uint32_t word = reader.Read_Dword();
    const uint32_t modifiers = reader.Read_Dword();
    // Both words are read before Ok() is asked, so a payload that is too short is dropped here.
    // Releases are ignored as well, otherwise one press would toggle the pause twice.
    if (!reader.Ok() || (word & 0xFFFFu) != 'P' || (word & INPUT_RELEASE_BIT))
        return false;
    // Shift+P while paused sets single_step, and the line below lifts the pause, so one frame
    // runs. Plain P just toggles. The result is false even for a handled key.
    if (ai_pause && (modifiers & INPUT_KEY_SHIFT))
        single_step = 1;
    ai_pause = ai_pause ? 0 : 1;
    return false;
}

void AIWorldSmall::OnObjectDestroyed(ExecuteObject* dying) {
    ExecuteObject::OnObjectDestroyed(dying);
    if (!dying || !(dying->Type_Bits() & EXEC_TYPE_ENTITY))
        return;
    // Lamp models hold plain entity pointers, so each match is set to null. The search does not
    // stop at the first, since nothing here prevents several models from naming the same entity.
    for (const auto& group : traffic.groups)
        for (DTrafficLamp* lamp : group->lamps)
            for (DLampModel& model : lamp->models)
                if (model.entity == dying)
                    model.entity = nullptr;
}

void AIWorldSmall::Clear() {
    traffic.Clear();
    // This list points into elevators and has to be emptied before they are destroyed. All
    // elevators and portals are detached before any is freed. The method can run twice, as it does
    // when AIWorldData clears a world and its destructor follows.
    active_elevators.clear();
    for (auto& elevator : elevators)
        elevator->Detach();
    for (LocationLevel& level : levels)
        for (auto& portal : level.portals)
            portal->Detach();
    elevators.clear();
    levels.clear();
    section_objects.clear();
    default_square.reset();
    district_names.clear();
}

void AIWorldSmall::AddLevels(int count) {
    const AIWorldLevel* level0 =
        container && !container->levels.empty() ? &container->levels[0] : nullptr;
    for (int i = 0; i < count; ++i) {
        LocationLevel level;
        // Only the very first level can be full, and levels.empty() tells it apart even across
        // several calls. BuildSquares below makes the same choice with i == 0, and the two must
        // agree.
        const bool full = levels.empty() && (world_type & AI_WORLD_HAS_SQUARES);
        level.BuildSquares(level0 ? level0->cols : 0, level0 ? level0->rows : 0, full);
        levels.push_back(std::move(level));
    }
}

void AIWorldSmall::BuildSquares() {
    const AIWorldLevel* level0 =
        container && !container->levels.empty() ? &container->levels[0] : nullptr;
    for (size_t i = 0; i < levels.size(); ++i)
        levels[i].BuildSquares(level0 ? level0->cols : 0, level0 ? level0->rows : 0,
                               i == 0 && (world_type & AI_WORLD_HAS_SQUARES));
}

void AIWorldSmall::FreeSquares() {
    for (LocationLevel& level : levels)
        level.FreeSquares();
}

void AIWorldSmall::MakeDefaultSquare(const char* sound_name, int32_t echo_level,
                                     const AI_Universe_Properties& properties) {
    default_square = std::make_unique<DSquare>();
    default_square->ambient_sound = properties.Sound_Index(sound_name);
    // The location world's own name (the geometry name): the container's name becomes the
    // file's path once a file is read.
    std::string place = Name().Text(), district = "-";
    if (properties.name_groups)
        for (const auto& group : *properties.name_groups) {
            if (group->name != place)
                continue;
            bool found = false;
            for (const LocationNameEntry& entry : group->entries)
                if (entry.number == instance_number) {
                    place = entry.location_name;
                    district = entry.district_name;
                    found = true;
                    break;
                }
            // A group without an entry for this instance lends the name of its first entry, but
            // the district stays "-".
            if (!found && !group->entries.empty())
                place = group->entries[0].location_name;
            break;
        }
    // Replaces the whole list with one name, which is why the square's district is index 0.
    district_names.assign(1, place);
    default_square->district = 0;
    default_square->generator = People_District_Index(district.c_str());
    default_square->echo_level = echo_level;
}

void AIWorldSmall::PointToCell(float x, float y, int32_t& column, int32_t& row) const {
    column = row = 0;
    if (!container)
        return;
    const AIWorldData& d = *container;
    if (!(d.min_x <= x && x <= d.max_x && d.min_y <= y && y <= d.max_y))
        return;
    column = Trunc_Cell(x - d.min_x, d.inverse_square_size);
    row = Trunc_Cell(y - d.min_y, d.inverse_square_size);
    if (!levels.empty() && !d.levels.empty()) {
        if (column >= d.levels[0].cols)
            column = d.levels[0].cols - 1;
        if (row >= d.levels[0].rows)
            row = d.levels[0].rows - 1;
    }
}

// Unlike PointToCell, it reports an outside point by returning false and does not pull the upper
// bound back. A point exactly on max_x can yield column 40 in a grid of 40, so check the result
// before indexing.
bool AIWorldSmall::Raw_Cell(float x, float y, int32_t& column, int32_t& row) const {
    column = row = 0;
    if (!container)
        return false;
    const AIWorldData& d = *container;
    if (!(d.min_x <= x && x <= d.max_x && d.min_y <= y && y <= d.max_y))
        return false;
    column = Trunc_Cell(x - d.min_x, d.inverse_square_size);
    row = Trunc_Cell(y - d.min_y, d.inverse_square_size);
    return true;
}

// Graph cells belong to the container and are shared by all its location worlds, whereas the
// squares below belong to this world alone.
DGraphContainer* AIWorldSmall::GetCell(int level, int32_t column, int32_t row) const {
    if (!container || level < 0 || size_t(level) >= container->levels.size())
        return nullptr;
    return container->levels[size_t(level)].CellAt(column, row);
}

DGraphContainer* AIWorldSmall::GetCellByIndex(int level, int32_t index) const {
    if (!container || level < 0 || size_t(level) >= container->levels.size())
        return nullptr;
    return container->levels[size_t(level)].CellByIndex(index);
}

DGraphContainer* AIWorldSmall::GetCellUnder(float x, float y, int level) const {
    int32_t column, row;
    PointToCell(x, y, column, row);
    return GetCell(level, column, row);
}

// Hands out, one call at a time, the point's own cell and the neighbours within margin. Start with
// state 0 and pass the same point and margin until -1 comes back. In the default grid,
// (-1890,-1805) with margin 20 gives 41, 40, 81, 80: own cell, left, above, then the diagonal.
int32_t AIWorldSmall::NextCellIndexNearPoint(float x, float y, float margin, int& state) const {
    if (!container || container->levels.empty())
        return -1;
    const AIWorldData& d = *container;
    if (!(d.min_x <= x && x <= d.max_x && d.min_y <= y && y <= d.max_y))
        return -1;
    const int32_t cols = d.levels[0].cols, rows = d.levels[0].rows;
    const double fx = double(x - d.min_x) * d.inverse_square_size;
    const double fy = double(y - d.min_y) * d.inverse_square_size;
    const int32_t c = int32_t(fx), r = int32_t(fy);
    const double size = d.square_size;
    const double ox = (fx - c) * size, oy = (fy - r) * size;
    // Only one side is taken on each axis, the lower one first. With a margin over half a square,
    // a point near the middle gets the lower neighbour and not both.
    const bool left = ox < margin && c > 0;
    const bool right = !left && ox > size - margin && fx < cols - 1;
    const bool below = oy < margin && r > 0;
    const bool above = !below && oy > size - margin && fy < rows - 1;
    // A cell outside the grid (a point on the upper bound) is passed over, never wrapped into
    // the next row.
    const auto cell = [cols, rows](int32_t column, int32_t row) -> int32_t {
        if (column < 0 || row < 0 || column >= cols || row >= rows)
            return -2;
        return column + row * cols;
    };
    while (state < 4) {
        // -2 means this step has no cell and the loop goes on to the next one; -1 is kept for the
        // end of the walk.
        int32_t found = -2;
        switch (state++) {
        case 0:
            found = cell(c, r);
            break;
        case 1:
            if (left)
                found = cell(c - 1, r);
            else if (right)
                found = cell(c + 1, r);
            break;
        case 2:
            if (below)
                found = cell(c, r - 1);
            else if (above)
                found = cell(c, r + 1);
            break;
        case 3: {
            const bool has_column = ox < margin || (ox > size - margin && fx < cols - 1);
            const bool has_row = oy < margin || (oy > size - margin && fy < rows - 1);
            // The diagonal cell counts only when the point is close to a border on both axes.
            if (!has_column || !has_row) {
                state = 4;
                return -1;
            }
            const int32_t column = ox < margin ? c - 1 : c + 1;
            const int32_t row = oy < margin ? r - 1 : r + 1;
            if (column < 0 || row < 0) {
                state = 4;
                return -1;
            }
            found = cell(column, row);
            break;
        }
        }
        if (found >= 0)
            return found;
    }
    return -1;
}

DGraphContainer* AIWorldSmall::NextCellNearPoint(float x, float y, float margin, int& state,
                                                 int level) const {
    // An index without a cell on this level is skipped, not taken as the end. The loop still
    // finishes, since each call moves state forward and a bad level simply uses up the indices.
    for (;;) {
        const int32_t index = NextCellIndexNearPoint(x, y, margin, state);
        if (index < 0)
            return nullptr;
        if (DGraphContainer* cell = GetCellByIndex(level, index))
            return cell;
    }
}

DSquare* AIWorldSmall::NextSquareNearPoint(float x, float y, float margin, int& state, int level) {
    for (;;) {
        const int32_t index = NextCellIndexNearPoint(x, y, margin, state);
        if (index < 0)
            return nullptr;
        if (DSquare* square = GetSquareByIndex(level, index))
            return square;
    }
}

DSquare* AIWorldSmall::GetSquare(int level, int32_t column, int32_t row) {
    if (level < 0 || size_t(level) >= levels.size())
        return nullptr;
    return levels[size_t(level)].SquareAt(column, row);
}

DSquare* AIWorldSmall::GetSquareByIndex(int level, int32_t index) {
    if (level < 0 || size_t(level) >= levels.size() || index < 0)
        return nullptr;
    LocationLevel& l = levels[size_t(level)];
    if (size_t(index) >= l.squares.size())
        return nullptr;
    return &l.squares[size_t(index)];
}

DSquare* AIWorldSmall::GetSquareAt(float x, float y) {
    // Without a square grid, the one default square stands for every position, even outside the
    // bounds. It is null until MakeDefaultSquare has run.
    if (!container || !(container->world_type & AI_WORLD_HAS_SQUARES))
        return default_square.get();
    const AIWorldData& d = *container;
    if (!(d.min_x <= x && x <= d.max_x && d.min_y <= y && y <= d.max_y))
        return nullptr;
    int32_t column, row;
    PointToCell(x, y, column, row);
    return GetSquare(0, column, row);
}

const char* AIWorldSmall::DistrictName(const DSquare& square) const {
    if (square.district < 0 || size_t(square.district) >= district_names.size())
        return nullptr;
    return district_names[size_t(square.district)].c_str();
}

const std::vector<std::unique_ptr<DPortal>>& AIWorldSmall::GetPortals(int level) const {
    // The method returns a reference, so the empty answer needs an object that outlives the call.
    static const std::vector<std::unique_ptr<DPortal>> none;
    if (level < 0 || size_t(level) >= levels.size())
        return none;
    return levels[size_t(level)].portals;
}

DPortal* AIWorldSmall::AddPortal(int level, int32_t port_id) {
    if (level < 0 || size_t(level) >= levels.size())
        return nullptr;
    auto& portals = levels[size_t(level)].portals;
    // Only the portals already on the level are marked; the new one is added afterwards and stays
    // unmarked. Earlier DPortal pointers survive the vector's growth because it holds unique_ptrs.
    for (auto& other : portals)
        other->Mark_Stale();
    portals.push_back(std::make_unique<DPortal>(port_id, nullptr, nullptr, this));
    return portals.back().get();
}

CElevator* AIWorldSmall::AddElevator(uint32_t shaft_id, int32_t floors) {
    // The location's offset is added to the shaft's own number. FindElevator and
    // FindElevatorByDoor compare with the full id, offset included.
    const uint32_t id = shaft_id + AI_Location_Offset(location_id);
    elevators.push_back(std::make_unique<CElevator>(this, id, floors));
    return elevators.back().get();
}

CElevator* AIWorldSmall::FindElevator(uint32_t id) const {
    for (const auto& elevator : elevators)
        if (elevator->id == id)
            return elevator.get();
    return nullptr;
}

CElevator* AIWorldSmall::FindElevatorByDoor(uint32_t door_id, int32_t& floor) const {
    for (const auto& elevator : elevators)
        for (size_t f = 0; f < elevator->floor_doors.size(); ++f)
            if (elevator->floor_doors[f] && elevator->floor_doors[f]->door_id == door_id) {
                // floor counts from 0 and is written only on a match, so it keeps its old value
                // when null is returned.
                floor = int32_t(f);
                return elevator.get();
            }
    return nullptr;
}

std::unique_ptr<DDoorObject> AIWorldSmall::MakeDoorObject(DSection* owner, float h, uint32_t id) {
    return std::make_unique<DDoorObject>(owner, h, id + AI_Location_Offset(location_id),
                                         DOOR_CLOSED | DOOR_FIXED);
}

std::unique_ptr<DDoorObject> AIWorldSmall::MakeShaftDoor(DSection* owner, float h, uint32_t id,
                                                         uint32_t shaft_id, int32_t floor_number) {
    auto door = MakeDoorObject(owner, h, id);
    // The elevator must have been added already, or the door is made without being linked to it.
    // Floor numbers start at 1, so floor 3 goes into slot 2. The elevator keeps only a plain
    // pointer; the caller owns the door.
    if (CElevator* elevator = FindElevator(shaft_id + AI_Location_Offset(location_id)))
        if (floor_number >= 1 && size_t(floor_number) <= elevator->floor_doors.size())
            elevator->floor_doors[size_t(floor_number - 1)] = door.get();
    return door;
}

std::unique_ptr<DTrafficLamp> AIWorldSmall::MakeTrafficLamp(DSection* owner, float h, int32_t type,
                                                            bool left, bool right, bool forward,
                                                            bool backward, int32_t group,
                                                            int32_t order) {
    // The light groups must exist before their lamps. An unknown group gives null and no lamp.
    if (group < 0 || size_t(group) >= traffic.groups.size())
        return nullptr;
    DMasterLight* master = traffic.groups[size_t(group)].get();
    auto lamp = std::make_unique<DTrafficLamp>(owner, h, type, left, right, forward, backward,
                                               master, order);
    // The group refers to the lamp without owning it, so the lamp's owner decides how long that
    // pointer stays valid.
    master->AddLamp(lamp.get());
    return lamp;
}

void AIWorldSmall::ToggleDoors(uint32_t door_id) {
    if (!container || container->levels.empty())
        return;
    // Only walkways of level 0 are searched. The search goes on after a match, so every door with
    // this id is toggled. door_id is the full id with the location's offset, which is not added
    // here.
    for (const auto& way : container->levels[0].walkways)
        for (int i = 0; i < way->objects.Count(); ++i) {
            DSectionObject* object = way->objects.Get(*this, i);
            if (object && object->type == OBJECT_DOOR) {
                auto* door = static_cast<DDoorObject*>(object);
                if (door->door_id == door_id)
                    door->Toggle();
            }
        }
}

void AIWorldSmall::AddBlockers(const std::vector<std::pair<DPoint2, DPoint2>>& segments, int level,
                               std::vector<Gazoon*>& made) {
    if (!container || level < 0 || size_t(level) >= container->levels.size())
        return;
    for (const auto& segment : segments) {
        // Each segment becomes a lawn of two points. Its outline runs there and back along the
        // same line, and Outline_Cells removes the repeated cells. The container owns the lawns,
        // so made holds plain pointers meant for RemoveBlockers.
        auto lawn = std::make_unique<Gazoon>(level);
        lawn->AddPoint(segment.first.x, segment.first.y);
        lawn->AddPoint(segment.second.x, segment.second.y);
        lawn->flags |= LAWN_BLOCKER | LAWN_BLOCKER_MARK;
        made.push_back(container->AddLawn(std::move(lawn)));
    }
}

void AIWorldSmall::RemoveBlockers(std::vector<Gazoon*>& lawns) {
    if (container)
        for (Gazoon* lawn : lawns)
            container->RemoveLawn(lawn);
    // The list is emptied in any case, because its pointers are dead once the container has
    // removed the lawns.
    lawns.clear();
}
