// Saved games: the game object's save and load of the whole running game, at once or after a
// number of frames (the frame step runs delayed requests, kernel/frame.cpp).
//
// Saved-game file (little-endian; strings as u32 length and the bytes; one FileClass each way):
//   Envelope, checked whole before the running game is touched. It is this engine's own
//   hardening around the game's saved state (the payload): the layout the game itself defines
//   has no signature, version, length or checksum.
//     u32          signature SAVED_GAME_SIGNATURE (the bytes "VSAV")
//     u32          format version SAVED_GAME_VERSION
//     u32          payload length in bytes (the rest of the file, exactly)
//     u32          CRC-32 (reflected, polynomial 0xEDB88320) of the payload
//   Payload, in this order:
//     string       world name (the World setting)
//     u8           final mission (FinalMissionINI, 0 or 1)
//     record       AI state
//     u32          loaded cell count
//     count x u32  cell indices, ascending, 1..65535 (cells of the world storage that are loaded)
//     ...          entity list (entity/entity_save.h: u32 count, one record per entity)
//     u32          fading count (records of the kernel's disappear list)
//     count x      u32 save id, f32 weight, f32 remaining, f32 distance limit
//     record       missions state
//     record       settings (GameSettings::Save_Settings_To_Game, SETTINGS_SAVED_SIZE bytes)
//     record       HUD state
//   A record is u32 byte length and the bytes its owner wrote (Saved_Game_Owner below); with no
//   owner installed it is written empty and skipped on reading.
//
// Loading reads the whole file and checks the envelope first: another kind of file, a file cut
// short or grown, changed bytes or another format version fail with a text that names the file
// and the fault, before anything changes. The payload is then read strictly (counts against
// the bytes left, indices in range, no bytes left over). The saved entities are made before the
// entities they replace are deleted, so a fault anywhere in the payload deletes what the load
// made and leaves the running game as it was. Saving writes the file through a temporary file
// that replaces the old one only when every byte was written.
//
// Main thread only; between frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class Base_server;
class ExecuteObject;
class FileClass;
class Model_Entity_class;

constexpr uint32_t SAVED_GAME_SIGNATURE = 0x56415356u; // "VSAV"
// Raised whenever the payload's layout (this file's, or any record's) changes.
constexpr uint32_t SAVED_GAME_VERSION = 4;
constexpr int SAVED_GAME_ENVELOPE_BYTES = 16;

// Saves the running game into the file `name` (an engine name; its folders are made when
// missing, already at a delayed request). Nothing in a network game. The name becomes
// Default_Save_Name. delay > 0: the save runs from the frame step that many frames later.
// show_console: the console opens at once for the progress lines and starts closing afterwards.
// Throws an Engine_Error when the file cannot be written (the old file stays).
void Save_World(const char* name, int delay, bool show_console);
// Loads the saved game `name` into the running game. Nothing in a network game. The name
// becomes Default_Save_Name. delay >= 1: the load runs from the frame step that many frames
// later (the countdown stands while the game is paused). A game of another world sets World,
// reads the settings again and asks for a restart (the next game object loads the file).
// Throws an Engine_Error on any fault, the running game unchanged.
void Load_World(const char* name, int delay, bool show_console);

// Fills `link` with the entity saved under `saved_id`: while a saved game's entities are being
// read the request is queued and filled after the last one was made; otherwise at once, with
// the entity whose former id is saved_id, or null.
void Resolve_Entity_Link(uint32_t saved_id, ExecuteObject** link);

// The payload's records whose owners are not the saved-game code, in file order.
enum Saved_Game_Record : int {
    SAVED_RECORD_AI,
    SAVED_RECORD_MISSIONS,
    SAVED_RECORD_SETTINGS,
    SAVED_RECORD_HUD,
    SAVED_RECORD_COUNT
};
// How an owner plugs its record in. Every entry may be null (an empty record; a record read
// back is then skipped). Today the settings, the AI universe and the missions own theirs; the HUD
// does not exist yet and its record is empty.
struct Saved_Game_Owner {
    // Writes the record; throws an Engine_Error when it cannot.
    void (*save)(FileClass& file) = nullptr;
    // Checks a record read back (a reader over exactly its bytes) without changing the game;
    // throws an Engine_Error that names the fault.
    void (*check)(FileClass& file) = nullptr;
    // Takes in a record that passed check (a new reader over the same bytes), after the saved
    // entities replaced the running ones.
    void (*load)(FileClass& file) = nullptr;
};
Saved_Game_Owner& Saved_Game_Owner_Of(Saved_Game_Record record);

// Every entity of the kernel's execute list, then of its sleeping list, in list order.
std::vector<Model_Entity_class*> Listed_Entities(const Base_server& kernel);

// The CRC-32 of a byte block (reflected, polynomial 0xEDB88320, initial and final 0xFFFFFFFF).
uint32_t Saved_Game_Crc32(const uint8_t* data, size_t size);

// Fills the game object's save, load and request services and the settings' record owner.
void Install_Saved_Games();
