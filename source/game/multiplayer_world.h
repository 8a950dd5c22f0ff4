// The multiplayer world: the part of the city that a network game is played in, and what the
// game object does when a network session starts and players leave.
//
// The playing field is made of the AI squares whose district is named in the
// MultiplayerDistrict settings. It is kept as 256 x 256 marks, one per 64 x 64 unit cell of the
// plane from -8192 to +8192 in x and y (cell (c, r) covers x from c * 64 - 8192, y from
// r * 64 - 8192; the world storage's cell index is c + r * 256). Only cells 1..255 in each
// direction are ever marked, so the field never touches the grid's outer row or column. The host
// fences the field in with one "MultiplayerFence" entity on every open side of a marked cell;
// the other players receive the fences as replicated entities.
//
// The AI squares come from the current AI world through Multiplayer_World_Services(); without an
// AI world no square belongs to a district and the field is empty.
//
// Entities of a network game: an entity with ENTITY_REPLICATED exists on every player's machine
// and belongs to its owner player (owner_player). A player who leaves takes its entities with
// it (Delete_Player_Entities); an entity this machine owns is never deleted for another player.
//
// Decisions kept here:
// - the start of a network game removes the loose model entities (props, people, items on the
//   ground) of the single-player world, not other spatial objects (camera, lights, sound
//   emitters), and never an entity carried in an inventory;
// - the world storage's cached cells are not dropped before the field is loaded: cells that are
//   loaded already keep their state, so their placements are not made again;
// - the player's belongings that get new ids are the replicated items of its carried inventory
//   and its view weapons that neither hang on an entity nor sit in an inventory.
//
// Main thread only.
#pragma once

#include "core/math3d.h"

#include <bitset>
#include <cstdint>
#include <vector>

class CHand;
class ExecuteObject;
class Space_class;

constexpr int MULTIPLAYER_GRID_SIDE = 256;
constexpr float MULTIPLAYER_CELL_SIZE = 64.0f;
constexpr float MULTIPLAYER_GRID_ORIGIN = -8192.0f;
// The cell lookup's flags for the field's cells (loaded at once).
constexpr uint32_t MULTIPLAYER_CELL_FLAGS = 15;
inline constexpr char MULTIPLAYER_FENCE_MODEL[] = "fence.tkm";
inline constexpr char MULTIPLAYER_FENCE_NAME[] = "MultiplayerFence";
// The kernel flags a fence is made with (the other placements of the game object pass 0).
constexpr uint16_t MULTIPLAYER_FENCE_KERNEL_FLAGS = 64;
constexpr int32_t MULTIPLAYER_FENCE_PRIORITY = 10;
// Space flag: the space was reached by the running reachable-location walk.
constexpr uint32_t SPACE_PRELOAD_MARK = 0x8;
// The location space lookup's flags for a portal's target while preloading.
constexpr uint32_t MULTIPLAYER_LOCATION_FLAGS = 6;

// The current AI world's grid of squares: square (j, k) covers x from origin_x + j * side to
// origin_x + (j + 1) * side and likewise in y.
struct Multiplayer_Square_Grid {
    float origin_x = 0, origin_y = 0, side = 0;
    int columns = 0, rows = 0;
};

// One square of the playing field: its lower corner and side.
struct Multiplayer_Square {
    float x0 = 0, y0 = 0, side = 0;
};

// The services the multiplayer world asks of subsystems above it. Every entry may be null: the
// service does not exist yet, and the step it serves does what its line says.
struct Multiplayer_World_Hooks {
    // The current AI world's grid; false when there is no AI world (null: none).
    bool (*ai_grid)(Multiplayer_Square_Grid& grid) = nullptr;
    // The district name of an AI square of the current AI world, or null (null: no district).
    const char* (*square_district)(int column, int row) = nullptr;
    // A free walkway point of the districts for a respawn (the AI universe); false when none
    // (null: the centre of a random district square).
    bool (*ai_respawn_point)(Vector3D& point) = nullptr;
    // The player's respawn for a new multiplayer game (CHand::Respawn keeping an unhurt body,
    // announcing nothing); the player that goes on, or null when it is this one (null: the
    // player is placed at Multiplayer_Respawn_Point).
    CHand* (*respawn_player)(CHand& player) = nullptr;
    // Frees the records of the player's owned record list (null: nothing to free).
    void (*clear_owned_records)(CHand& player) = nullptr;
    // The host's scripted actors of every AI world, in location order (null: none).
    void (*place_actors)() = nullptr;
    // The menus' parts of a network game: the multiplayer levels table when missing
    // ("Data\MultiplayerLevels.dat") and the text entry list (null: none).
    void (*start_menus)() = nullptr;
};
Multiplayer_World_Hooks& Multiplayer_World_Services();

// The 256 x 256 marks of the playing field.
class Multiplayer_Field {
  public:
    void Clear() { marks.reset(); }
    // Marks cell (c, r) when 1 <= c, r <= 255; other cells are ignored.
    void Mark(int c, int r);
    // False outside 0..255.
    bool Is_Marked(int c, int r) const;
    int Marked_Count() const { return int(marks.count()); }
    // The grid cell that holds coordinate v (floor((v + 8192) / 64)), not clamped.
    static int Cell_Of(float v);

  private:
    std::bitset<MULTIPLAYER_GRID_SIDE * MULTIPLAYER_GRID_SIDE> marks;
};
// The process-wide playing field (built by Create_Multiplayer_World).
Multiplayer_Field& Multiplayer_Playing_Field();

// The AI squares whose district is named in MultiplayerDistrict, name by name (a square named
// twice appears twice); empty without an AI world.
std::vector<Multiplayer_Square> Multiplayer_District_Squares();

// Builds the playing field: marks the district squares' cells, loads every world cell of each
// square widened by one cell, fences the field in when Host is on, and preloads every location
// reachable from the world.
void Create_Multiplayer_World();
// Loads `space` and every location reachable from it through open portals, each once.
void Preload_Reachable_Locations(Space_class* space);
// Whether the point lies strictly inside a square of the playing field's districts.
bool Is_Point_In_Named_Cell(const Vector3D& point);
// Deletes (Delete_Execute) every replicated entity whose owner is `owner`, awake or asleep,
// except an entity owned here.
void Delete_Player_Entities(uint32_t owner);
// The same for every replicated entity whose owner is another than `owner` (session closed).
void Delete_Other_Player_Entities(uint32_t owner);
// A connection succeeded (the kernel's host byte is set): empties the world of single-player
// entities, builds the playing field, gives the local player and its belongings new ids owned
// by the local network player, respawns the player and, on the host, places the scripted
// actors; a joining player announces its new player to the others.
void Start_Multiplayer_Game(bool host);
// Where a player respawns in a network game: a free walkway point of the districts when the AI
// universe gives one, else the centre of a random district square at the start height
// (PlayerZ). False when the playing field has no square; the player's respawn then falls back to
// the start point.
bool Multiplayer_Respawn_Point(Vector3D& point);

// Installs the multiplayer world's step of Create_Entities, the network transport's hooks
// (start of a game, deletions), the world placements' district test, the AI squares of the
// main AI world (ai/ai_universe.h) as the field's grid and districts, the player's respawn and
// owned records at a game's start, and Multiplayer_Respawn_Point as the district point of the
// player's respawns (people/player.h).
void Install_Multiplayer_World();
