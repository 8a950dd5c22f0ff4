// AIWorldData and AIWorldSmall: the grid, the squares and their lookups.
#include "ai/ai_universe.h"
#include "ai/ai_world.h"

#include "core/error.h"

#include <cmath>
#include <cstring>

AI_World_Hooks& AI_World_Services() {
    static AI_World_Hooks hooks;
    return hooks;
}

int32_t People_District_Index(const char* name) {
    const AI_World_Hooks& hooks = AI_World_Services();
    return hooks.people_district_index ? hooks.people_district_index(name) : -1;
}

int32_t AI_Universe_Properties::Sound_Index(const char* name) const {
    if (name && sounds)
        for (size_t i = 0; i < sounds->size(); ++i)
            if ((*sounds)[i] == name)
                return int32_t(i);
    return -1;
}

// ---------------------------------------------------------------------------------------------
// LocationLevel

void LocationLevel::BuildSquares(int32_t columns_, int32_t rows_, bool full_) {
    FreeSquares();
    columns = columns_ > 0 && rows_ > 0 ? columns_ : 0;
    rows = columns > 0 ? rows_ : 0;
    full = full_;
    squares.assign(size_t(columns) * size_t(rows), DSquare{});
}

void LocationLevel::FreeSquares() {
    squares.clear();
    squares.shrink_to_fit();
    columns = rows = 0;
}

DSquare* LocationLevel::SquareAt(int32_t column, int32_t row) {
    if (column < 0 || row < 0 || column >= columns || row >= rows)
        return nullptr;
    return &squares[size_t(column) + size_t(row) * size_t(columns)];
}

// ---------------------------------------------------------------------------------------------
// AIWorldData

AIWorldData::AIWorldData(const char* name_) : name(name_ ? name_ : "") {
    BuildGrid();
}

AIWorldData::~AIWorldData() {
    for (auto& instance : instances)
        instance->Clear();
    ClearGraph();
    while (!instances.empty())
        instances.pop_back();
}

void AIWorldData::CreateInstances(const char* world_name, const int32_t* location_ids,
                                  const int32_t* instance_numbers, int count) {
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
        cols = width > 0 ? int64_t(std::ceil(width)) : 0;
        rows = height > 0 ? int64_t(std::ceil(height)) : 0;
        if (cols * rows > AI_MAX_SQUARES)
            Throw_Text("Too many squares for the world dimensions.");
    }
    for (AIWorldLevel& level : levels) {
        level.cols = int32_t(cols);
        level.rows = int32_t(rows);
    }
    for (auto& instance : instances)
        instance->BuildSquares();
}

void AIWorldData::ClearGraph() {
    levels.clear();
    programs_file.clear();
    traffic_groups = 0;
}

void AIWorldData::Reset_To_Default() {
    ClearGraph();
    for (auto& instance : instances)
        instance->Clear();
    min_x = min_y = -2000.0f;
    max_x = max_y = 2000.0f;
    square_size = 100.0f;
    inverse_square_size = 0.01;
}

// ---------------------------------------------------------------------------------------------
// AIWorldSmall

AIWorldSmall::AIWorldSmall(const char* name, int32_t location_id_, int32_t instance_number_,
                           AIWorldData* container_)
    : ExecuteObject(101, name), location_id(location_id_), instance_number(instance_number_),
      container(container_) {
    Set_Flags(EXEC_NOT_OWNED);
}

AIWorldSmall::~AIWorldSmall() {
    Clear();
    if (Main_AI_World == this)
        Main_AI_World = nullptr;
}

const String_class* AIWorldSmall::Secondary_Name() {
    secondary_name.Assign_Text(GetName());
    return &secondary_name;
}

const char* AIWorldSmall::GetName() const {
    return container ? container->name.c_str() : "";
}

void AIWorldSmall::Execute(float) {
    if (first_frame) {
        first_frame = false;
        // No elevators in this build: a location's world has nothing more to run.
        if (location_id != 0)
            Sleep();
    }
}

void AIWorldSmall::Clear() {
    default_square.reset();
    district_names.clear();
    levels.clear();
}

void AIWorldSmall::AddLevels(int count) {
    const AIWorldLevel* level0 =
        container && !container->levels.empty() ? &container->levels[0] : nullptr;
    for (int i = 0; i < count; ++i) {
        LocationLevel level;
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
            if (!found && !group->entries.empty())
                place = group->entries[0].location_name;
            break;
        }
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
    column = int32_t(double(x - d.min_x) * d.inverse_square_size);
    row = int32_t(double(y - d.min_y) * d.inverse_square_size);
    if (!levels.empty() && !d.levels.empty()) {
        if (column >= d.levels[0].cols)
            column = d.levels[0].cols - 1;
        if (row >= d.levels[0].rows)
            row = d.levels[0].rows - 1;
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
