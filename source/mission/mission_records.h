// The missions' record of a saved game (SAVED_RECORD_MISSIONS): the mission list's counters,
// every employer with its mission, and the story mission.
//
// Record (little-endian; strings as u32 length and bytes; save ids u32, 0 for none):
//   Mission list block:
//     u32 completed, u32 failed, u8 running, u32 employer count, then each employer record;
//     u32 player id word, u8 transitional, u32 player save id, i32 current employer (-1 none),
//     u8 offers stopped, u8 story mission present (1: a mission record follows)
//   Employer record:
//     string name, u8 enabled, u32 count and the GiveMission strings, u32 count and the
//     AllowedWeapon strings, string TransitionalMission, f32 RequiredExperience, string
//     EnableEmployer, u8 transitional given, f32 pending experience, f32 pending money,
//     i32 AllowedPicklockLevel, i32 second-to-last and i32 last mission index, u8 mission
//     present (1: a mission record follows)
//   Mission record:
//     string file name, u32 employer save id, u8 delete when finished, u32 place mark count and
//     each {3 x f32 position, i32 number}, u32 display item count and each u32 save id,
//     u32 drawn number count and each i32 (the numbers of the file's events), the description's
//     event record, u32 event count and each event record, i32 current event, u8 finished,
//     u8 estimate made, 35 x u32 payment tally words, u8 no payment, u8 started
//   Event record:
//     f32 timer, i32 place mode, strings PlaceAsEvent, PlaceNearEvent, PlaceFarFromEvent,
//     PlaceLocation, 3 x f32 place position, f32 place angle, u8 place resolved, u8 place
//     employer, string PlaceByItemFromEvent, u8 item auto, i32 item type, string item name,
//     string item from event, u8 item from event auto, u8 item resolved, u32 own item save id,
//     i32 item slot, i32 give slot (event indices, -1 none), u8 item pre-create, u8 item used,
//     u8 item lost, strings car plate and car colour, u8 car with human, i32 car lock type,
//     lock level, alarm level and human type, strings human sort and human file, i32 human
//     skin, u8 human gad, i32 items number, from and to, u8 items number all, u8 never created,
//     string item give from event, u8 item employer, string item create in event, u32 taken
//     object save id, u8 people created, u8 first check
//
// The drawn numbers and the event count keep a file whose events draw their number of copies
// read back into the saved list (a file that no longer gives that list fails the load). A
// mission is restored by reading its file again: its name must be "Data\Missions\" and a bare
// name (Is_Bare_Mission_Name), as must every mission name of an employer. Slot indices must
// name an event of the list, the current event -1 up to the event count; counts are checked
// against the bytes left. Every fault throws an Engine_Error that names it.
#pragma once

#include "mission/mission_file.h"
#include "mission/mission_list.h"
#include "mission/mission_payment.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class FileClass;

struct Mission_Place_Mark {
    float position[3] = {0, 0, 0};
    int32_t number = 0;
};

// The saved state of one mission over the records of its file.
struct Mission_State {
    std::string file_name; // "Data\Missions\<bare name>"
    uint32_t employer_id = 0;
    bool delete_when_finished = true;
    std::vector<Mission_Place_Mark> place_marks;
    std::vector<uint32_t> display_items; // save ids
    Mission_File mission;
    int32_t current_event = -1;
    bool finished = false;
    bool estimate_made = false;
    uint32_t tally[PAYMENT_TALLY_WORDS] = {}; // Payment_Tally::To_Words
    bool no_payment = false;
    bool started = false;
};

// The mission list's saved state: counters, employers (each with its mission or null) and the
// story mission.
struct Missions_State {
    uint32_t completed = 0, failed = 0;
    bool running = false;
    Mission_List list;
    std::vector<std::shared_ptr<Mission_State>> employer_missions; // one per employer
    uint32_t player_word = 0;
    bool transitional = false;
    uint32_t player_id = 0;
    int32_t current_employer = -1;
    bool offers_stopped = false;
    std::shared_ptr<Mission_State> story; // shared with the running CMission
};

void Save_Missions_State(FileClass& file, const Missions_State& state);
// Reads a record into out (replaced whole); the missions' files are read again with the
// districts given. Throws an Engine_Error on a fault (out is then undefined).
void Load_Missions_State(FileClass& file, const std::vector<Mission_District>& districts,
                         Missions_State& out);

// The game's missions state, and its record plugged into the saved game (mission_install.cpp).
Missions_State& Game_Missions();
