// The multiplayer world (see multiplayer_world.h).
#include "game/multiplayer_world.h"

#include "game/game_spawners.h"
#include "game/saved_game.h"

#include "ai/ai_universe.h"
#include "core/bounds.h"
#include "core/log.h"
#include "core/settings.h"
#include "entity/entity_replication.h"
#include "entity/model_entity.h"
#include "items/inventory.h"
#include "kernel/base_server.h"
#include "kernel/game_application.h"
#include "people/player.h"
#include "physics/dynamic_entity.h"
#include "platform/net_transport.h"
#include "space/geometry_storage.h"
#include "space/portal.h"
#include "space/space.h"
#include "sys/random.h"
#include "world/placed_entities.h"

#include <cmath>
#include <cstring>
#include <numbers>

namespace {

constexpr float PRELOAD_EXTENT = 1e20f;
// How far below and above its place a fence looks for the floor.
constexpr float FENCE_DROP_HEIGHT = 0.5f;
constexpr float FENCE_DROP_STEP = 0.01f;

// The reachable-location walk: its depth and the spaces it marked.
int preload_depth = 0;
std::vector<Space_class*> preload_marked;

// The network transport of the running kernel, or null.
CDirectPlay* Transport() {
    Base_server* kernel = Current_Kernel();
    return kernel ? dynamic_cast<CDirectPlay*>(kernel->Find_Execute_By_Name(NET_TRANSPORT_NAME))
                  : nullptr;
}

bool Session_Connected() {
    CDirectPlay* net = Transport();
    return net && net->Connected();
}

// Deletes every replicated entity whose owner matches (same: equal to owner, else differing);
// an entity owned here stays.
void Delete_Owned_By(uint32_t owner, bool same) {
    Base_server* kernel = Current_Kernel();
    if (!kernel)
        return;
    for (Model_Entity_class* e : Listed_Entities(*kernel)) {
        const uint32_t flags = e->fields.flags;
        if (!(flags & ENTITY_REPLICATED) || (flags & ENTITY_OWNED_HERE) ||
            e->Has_Flags(EXEC_DELETED))
            continue;
        if ((e->owner_player == owner) == same)
            Delete_Execute(e);
    }
}

// A fence on one open side of a marked cell, replicated, dropped onto the floor.
void Place_Fence(const Vector3D& at, float turn) {
    const Matrix3D orientation = Matrix3D::Rotation_Z(turn);
    auto* fence = new Dynamic_Entity_class(MULTIPLAYER_FENCE_MODEL, MULTIPLAYER_FENCE_NAME,
                                           Game_World_Root(), MULTIPLAYER_FENCE_KERNEL_FLAGS, &at,
                                           &orientation, nullptr, MULTIPLAYER_FENCE_PRIORITY, 0);
    // The host's fences exist on every player's machine.
    fence->fields.flags |= ENTITY_REPLICATED;
    fence->DropToFloor(FENCE_DROP_HEIGHT, FENCE_DROP_STEP, false, false);
}

void Place_Fences(const Multiplayer_Field& field) {
    constexpr float pi = std::numbers::pi_v<float>;
    const float size = MULTIPLAYER_CELL_SIZE, origin = MULTIPLAYER_GRID_ORIGIN;
    const float half = size * 0.5f;
    for (int r = 1; r <= MULTIPLAYER_GRID_SIDE - 2; ++r)
        for (int c = 1; c <= MULTIPLAYER_GRID_SIDE - 2; ++c) {
            if (!field.Is_Marked(c, r))
                continue;
            const float x = c * size + origin, y = r * size + origin;
            if (!field.Is_Marked(c + 1, r))
                Place_Fence({x + size, y + half, 0}, pi);
            if (!field.Is_Marked(c - 1, r))
                Place_Fence({x, y + half, 0}, 0);
            if (!field.Is_Marked(c, r + 1))
                Place_Fence({x + half, y + size, 0}, 3 * pi / 2);
            if (!field.Is_Marked(c, r - 1))
                Place_Fence({x + half, y, 0}, pi / 2);
        }
}

// The player and its belongings get new ids owned by `owner`: the player, every replicated
// item of its carried inventory, and its view weapons that hang on nothing.
void Renumber_Player(CHand& player, uint32_t owner) {
    Base_server* kernel = Current_Kernel();
    const auto renumber = [kernel, owner](Model_Entity_class* e) {
        Set_ID(e, kernel->Make_Unique_ID(), true);
        e->owner_player = owner;
    };
    renumber(&player);
    if (CInventory* carried = player.Carried())
        for (int i = 0; i < carried->Count(); ++i)
            if (Model_Entity_class* item = carried->Real_At(i);
                item && (item->fields.flags & ENTITY_REPLICATED))
                renumber(item);
    std::vector<Model_Entity_class*> belongings = player.view_weapons;
    belongings.push_back(player.empty_hand);
    for (Model_Entity_class* e : belongings)
        if (e && !e->Parent() && !e->inventory && e != &player)
            renumber(e);
}

// Step 1 of a network game's start: destroys, one at a time and at once, every loose world
// entity (no parent, not carried, not EXEC_DESTROY_LAST) but the local player, until a whole
// pass destroys nothing (one entity may take others with it).
void Empty_World(Base_server& kernel, const CHand* player) {
    for (bool destroyed = true; destroyed;) {
        destroyed = false;
        for (Model_Entity_class* e : Listed_Entities(kernel)) {
            if (e == player || e->Parent() || e->inventory || e->Has_Flags(EXEC_DESTROY_LAST) ||
                !(e->Type_Bits() & EXEC_TYPE_ENTITY))
                continue;
            e->fields.flags &= ~ENTITY_REPLICATED;
            delete e;
            destroyed = true;
            break;
        }
    }
}

// The player's owned records that a network game's start frees: its respawn points (the
// single-player game's; the network level gives its own).
void Clear_Owned_Records(CHand& player) {
    player.respawn_points.clear();
}

// The respawn of a network game's start: the body kept when it is unhurt, nothing announced
// (the others learn of the player by its creation message). The player that goes on, or null
// when it is this one.
CHand* Respawn_For_Network_Game(CHand& player) {
    CHand* next = player.Respawn(true, false, false, 0);
    return next == &player ? nullptr : next;
}

} // namespace

Multiplayer_World_Hooks& Multiplayer_World_Services() {
    static Multiplayer_World_Hooks hooks;
    return hooks;
}

void Multiplayer_Field::Mark(int c, int r) {
    if (c >= 1 && c < MULTIPLAYER_GRID_SIDE && r >= 1 && r < MULTIPLAYER_GRID_SIDE)
        marks.set(size_t(c + r * MULTIPLAYER_GRID_SIDE));
}

bool Multiplayer_Field::Is_Marked(int c, int r) const {
    if (c < 0 || c >= MULTIPLAYER_GRID_SIDE || r < 0 || r >= MULTIPLAYER_GRID_SIDE)
        return false;
    return marks.test(size_t(c + r * MULTIPLAYER_GRID_SIDE));
}

int Multiplayer_Field::Cell_Of(float v) {
    return int(std::floor((v - MULTIPLAYER_GRID_ORIGIN) / MULTIPLAYER_CELL_SIZE));
}

Multiplayer_Field& Multiplayer_Playing_Field() {
    static Multiplayer_Field field;
    return field;
}

std::vector<Multiplayer_Square> Multiplayer_District_Squares() {
    std::vector<Multiplayer_Square> squares;
    const Multiplayer_World_Hooks& hooks = Multiplayer_World_Services();
    Multiplayer_Square_Grid grid;
    if (!hooks.ai_grid || !hooks.square_district || !hooks.ai_grid(grid))
        return squares;
    const DArray<char*>& names = Settings().MultiplayerDistricts;
    for (int n = 0; n < names.Count(); ++n) {
        if (!names[n])
            continue;
        for (int k = 0; k < grid.rows; ++k)
            for (int j = 0; j < grid.columns; ++j) {
                const char* district = hooks.square_district(j, k);
                if (district && std::strcmp(district, names[n]) == 0)
                    squares.push_back(
                        {grid.origin_x + j * grid.side, grid.origin_y + k * grid.side, grid.side});
            }
    }
    return squares;
}

void Create_Multiplayer_World() {
    Multiplayer_Field& field = Multiplayer_Playing_Field();
    field.Clear();
    Geometry_Storage_class* storage = Geometry_Storage();
    for (const Multiplayer_Square& square : Multiplayer_District_Squares()) {
        const int c0 = Multiplayer_Field::Cell_Of(square.x0);
        const int c1 = Multiplayer_Field::Cell_Of(square.x0 + square.side);
        const int r0 = Multiplayer_Field::Cell_Of(square.y0);
        const int r1 = Multiplayer_Field::Cell_Of(square.y0 + square.side);
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c)
                field.Mark(c, r);
        if (!storage)
            continue;
        for (int r = r0 - 1; r <= r1 + 1; ++r)
            for (int c = c0 - 1; c <= c1 + 1; ++c)
                if (c >= 0 && c < MULTIPLAYER_GRID_SIDE && r >= 0 && r < MULTIPLAYER_GRID_SIDE)
                    storage->Get_Cell(c + r * MULTIPLAYER_GRID_SIDE, MULTIPLAYER_CELL_FLAGS);
    }
    if (Settings().Host)
        Place_Fences(field);
    Preload_Reachable_Locations(Game_World_Root());
}

void Preload_Reachable_Locations(Space_class* space) {
    if (!space)
        return;
    ++preload_depth;
    if (!(space->flags & SPACE_PRELOAD_MARK)) {
        space->flags |= SPACE_PRELOAD_MARK;
        preload_marked.push_back(space);
    }
    const Vector3D far(PRELOAD_EXTENT, PRELOAD_EXTENT, PRELOAD_EXTENT);
    const Box3D everywhere{-far, far};
    if (space != Game_World_Root())
        space->Prepare_Geometry(&everywhere, 2);
    Entity_Array portals{16u}; // not owned: the portals stay in their space
    space->Query_Volume(everywhere, ENTITY_TYPE_PORTAL, portals, 0);
    const bool connected = Session_Connected();
    for (Space_Entity_class* e : portals) {
        auto* entity = dynamic_cast<Portal_Entity_class*>(e);
        const WorldPortal* portal = entity ? entity->Portal() : nullptr;
        if (!portal || !(portal->flags & PORTAL_LEADS) ||
            ((portal->flags & PORTAL_NETWORK_ONLY) && !connected))
            continue;
        Space_class* target = Portal_Target(*portal, MULTIPLAYER_LOCATION_FLAGS);
        if (target && !(target->flags & SPACE_PRELOAD_MARK))
            Preload_Reachable_Locations(target);
    }
    if (--preload_depth == 0) {
        for (Space_class* marked : preload_marked)
            marked->flags &= ~SPACE_PRELOAD_MARK;
        preload_marked.clear();
    }
}

bool Is_Point_In_Named_Cell(const Vector3D& point) {
    for (const Multiplayer_Square& s : Multiplayer_District_Squares())
        if (s.x0 < point.x && point.x < s.x0 + s.side && s.y0 < point.y && point.y < s.y0 + s.side)
            return true;
    return false;
}

void Delete_Player_Entities(uint32_t owner) {
    Delete_Owned_By(owner, true);
}

void Delete_Other_Player_Entities(uint32_t owner) {
    Delete_Owned_By(owner, false);
}

bool Multiplayer_Respawn_Point(Vector3D& point) {
    const Multiplayer_World_Hooks& hooks = Multiplayer_World_Services();
    if (hooks.ai_respawn_point && hooks.ai_respawn_point(point))
        return true;
    const std::vector<Multiplayer_Square> squares = Multiplayer_District_Squares();
    if (squares.empty())
        return false;
    const size_t pick =
        size_t(sys::Global_Random().Next()) * squares.size() / size_t(sys::RANDOM_MAX + 1);
    const Multiplayer_Square& s = squares[pick];
    point = {s.x0 + s.side * 0.5f, s.y0 + s.side * 0.5f, Settings().PlayerZ};
    return true;
}

void Start_Multiplayer_Game(bool host) {
    Base_server* kernel = Current_Kernel();
    if (!kernel)
        return;
    CHand* player = CHand::Local();
    Empty_World(*kernel, player);
    const Multiplayer_World_Hooks& hooks = Multiplayer_World_Services();
    if (player && hooks.clear_owned_records)
        hooks.clear_owned_records(*player);
    Create_Multiplayer_World();
    if (player) {
        CDirectPlay* net = Transport();
        Renumber_Player(*player, net ? net->Own_Player() : uint32_t(kernel->Host_Byte()));
        if (hooks.respawn_player) {
            if (CHand* next = hooks.respawn_player(*player))
                player = next;
        } else if (Vector3D at; Multiplayer_Respawn_Point(at)) {
            player->fields.position = at;
            player->Set_Position(at, player->Sphere().radius, nullptr);
        }
        player->Wake();
    }
    if (host) {
        if (hooks.place_actors)
            hooks.place_actors();
    } else if (player) {
        player->SendCreate();
    }
    if (hooks.start_menus)
        hooks.start_menus();
}

void Install_Multiplayer_World() {
    Set_Entity_Step_Builder(ENTITY_STEP_MULTIPLAYER_WORLD,
                            [](GameApplication&, bool) { Create_Multiplayer_World(); });
    Net_Game_Hooks& net = Network_Game_Hooks();
    net.start_multiplayer_game = Start_Multiplayer_Game;
    net.delete_player_entities = Delete_Player_Entities;
    net.delete_other_player_entities = Delete_Other_Player_Entities;
    Placement_District_Test = Is_Point_In_Named_Cell;
    // The playing field's squares come from the main AI world.
    Multiplayer_World_Hooks& hooks = Multiplayer_World_Services();
    hooks.ai_grid = [](Multiplayer_Square_Grid& grid) {
        return Main_AI_Square_Grid(grid.origin_x, grid.origin_y, grid.side, grid.columns,
                                   grid.rows);
    };
    hooks.square_district = Main_AI_Square_District;
    // The player's own respawn, its body kept when it is unhurt; a new body stands at a point of
    // the field's districts (or the start point when the field has none).
    hooks.clear_owned_records = Clear_Owned_Records;
    hooks.respawn_player = Respawn_For_Network_Game;
    Player_Services().district_point = Multiplayer_Respawn_Point;
}
