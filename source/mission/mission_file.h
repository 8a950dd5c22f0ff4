// The mission file: one mission of "Data\Missions\*.mis", read into its description record and
// its ordered list of events.
//
// Form: a text table (core/keyvalue_file.h) with the header line "MISSION". Sections and keys,
// in the order every line is offered to them (key names without regard to case; value words
// such as "phone" or "bandit" and event names exactly; the lock and alarm words without regard
// to case):
//   InstantAction, Original          bool, read and given no meaning here
//   [Description]                    the current record becomes the description; "Name" in
//                                    this section names the mission
//   [Events]                         no current record until the first "Event" line
//   Message keys (current record):   Message (text; message type 0 becomes 1 phone),
//                                    MessageType ("phone" 1, "human" 2, "accept" 3),
//                                    MessageSucceed / MessageFailed (text; type 0 becomes 4),
//                                    MessageSucceedType / MessageFailedType ("phone" 1,
//                                    "human" 2, "complete" 4), MessageReturn (text),
//                                    MessageParameterEvent (appends a name),
//                                    MessageParameterType ("place" 1, "item" 2, else 0),
//                                    DisplayEventItem, DisplayEventPlace (append a name)
//   Event keys (events section):     Event (a new event of that name), Type ("reach" 1,
//                                    "use" 2, "deliver" 3, "kill" 4, "take" 5, "call" 6,
//                                    "give" 7), Timer, TimerAuto, TakeByForce,
//                                    SkipPostCheckState, the Place*, Item*, People* keys and
//                                    the markers ItemHumanCharacteristics, People and
//                                    PeopleCharacteristics (see mission_file.cpp for each)
//   Characteristic keys              after a characteristics marker, every line also goes to
//                                    CHumanCharacteristics::Read of that marker's set until
//                                    the next marker or Event line (mission_keys.h)
// Unknown keys, and keys that need a current record or group while there is none, are
// ignored. After reading, each event's ItemsNumberFrom/To (both >= 0) draws its number from
// the process-wide 15-bit generator, and an event of number n > 1 is followed by n - 1 copies
// of it that show no message.
//
// Bounds: a line longer than the text tables allow fails the read (the mission is left empty
// and the reason logged); an event's number of copies is cut to MISSION_MAX_EVENT_COPIES.
#pragma once

#include "mission/human_characteristics.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

// Event types.
enum Mission_Event_Type : int32_t {
    EVENT_NONE = 0, // the description
    EVENT_REACH = 1,
    EVENT_USE = 2,
    EVENT_DELIVER = 3,
    EVENT_KILL = 4,
    EVENT_TAKE = 5,
    EVENT_CALL = 6,
    EVENT_GIVE = 7,
};
// Message types (the failed and succeed types use 4 for a message box).
enum Mission_Message_Type : int32_t {
    MESSAGE_NONE = 0,
    MESSAGE_PHONE = 1,
    MESSAGE_HUMAN = 2,
    MESSAGE_ACCEPT = 3,
    MESSAGE_COMPLETE = 4,
};
// Place modes.
enum Mission_Place_Mode : int32_t {
    PLACE_NONE = 0,
    PLACE_AS_EVENT = 1,
    PLACE_GIVEN = 2,
    PLACE_NEAR_EVENT = 3,
    PLACE_FAR_FROM_EVENT = 4,
    PLACE_AUTO = 5,
    PLACE_BY_ITEM_TYPE = 6,
    PLACE_BY_ITEM_FROM_EVENT = 7,
};
// Item types.
enum Mission_Item_Type : int32_t {
    ITEM_UNDEFINED = 0,
    ITEM_CAR = 1,
    ITEM_HUMAN = 2,
    ITEM_FROM_EVENT = 3,
    ITEM_THING = 4,
};
// Car lock and alarm values besides the levels 0..5 and the lock types 0..2.
constexpr int32_t MISSION_CAR_UNDEFINED = -2;
constexpr int32_t MISSION_CAR_RANDOM = -1;

// Copies of one event that an ItemsNumber may ask for, at most (a larger number is cut).
constexpr int32_t MISSION_MAX_EVENT_COPIES = 256;

inline constexpr char MISSION_FILE_HEADER[] = "MISSION";
inline constexpr char MISSION_DEFAULT_FAILED[] = "Mission failed.";
inline constexpr char MISSION_DEFAULT_RETURN[] = "Click Accept to get experience.";

// One People block of an event.
struct CMissionPeople {
    CMissionPeople() { characteristics.ClearValues(); }
    int32_t number = 0;
    std::string name;
    int32_t type = HUMAN_ANY;
    std::string file;
    int32_t skin = -1;
    CHumanCharacteristics characteristics; // only the values given are set
    bool default_creation_type = false;
};

// One event of a mission, or its description. The run-time flags start as the file leaves
// them; copies made by the expansion carry the settings only.
struct CMissionEvent {
    CMissionEvent() { human_characteristics.ClearValues(); }

    std::string name;
    int32_t type = EVENT_NONE;
    float timer = 0.0f; // seconds; > 0 makes the event timed
    bool timer_auto = false;
    bool take_by_force = false;
    bool skip_post_check = false;

    std::string message;
    int32_t message_type = MESSAGE_NONE;
    std::vector<std::string> message_parameter_events;
    std::vector<int32_t> message_parameter_types; // 1 place, 2 item, 0 anything else
    std::vector<std::string> display_event_items;
    std::vector<std::string> display_event_places;
    std::string message_succeed;
    int32_t message_succeed_type = MESSAGE_NONE;
    std::string message_failed = MISSION_DEFAULT_FAILED;
    int32_t message_failed_type = MESSAGE_NONE;
    std::string message_return = MISSION_DEFAULT_RETURN;

    int32_t place_mode = PLACE_NONE;
    std::string place_as_event, place_near_event, place_far_from_event;
    std::string place_location; // "World" or a location name
    float place_position[3] = {0, 0, 0};
    float place_angle = 0.0f; // radians
    bool place_resolved = false;
    bool place_employer = false;
    bool place_far_from_employer = false;
    std::string place_by_item_from_event;
    std::vector<std::string> place_districts; // district names, in the order of their numbers
    float place_min_radius = -1.0f;           // negative: the mode's own
    float place_max_radius = -1.0f;

    bool item_auto = false;
    int32_t item_type = ITEM_UNDEFINED;
    std::string item_name;
    std::string item_from_event;
    bool item_from_event_auto = false;
    bool item_resolved = false;
    bool human_chosen = false;
    bool item_pre_create = true;
    bool item_used = false;
    bool item_lost = false;
    std::string car_plate;
    std::string car_colour;
    bool car_with_human = false;
    int32_t car_lock_type = MISSION_CAR_UNDEFINED;
    int32_t car_lock_level = MISSION_CAR_UNDEFINED;
    int32_t car_alarm_level = MISSION_CAR_UNDEFINED;
    int32_t human_type = HUMAN_ANY;
    std::string human_sort;
    std::string human_file;
    int32_t human_skin = -1;
    CHumanCharacteristics human_characteristics; // only the values given are set
    bool human_gad = false;
    bool human_kill_player = false;
    bool human_kill_player_on_event = false;
    int32_t items_number = 1; // -1 while a range is given
    int32_t items_number_from = -1;
    int32_t items_number_to = -1;
    bool items_number_all = false;
    bool never_created = true;
    std::string item_give_from_event;
    std::string item_to_take_name;
    bool item_employer = false;
    std::string item_create_in_event;
    bool human_attack_notify = false;

    std::deque<CMissionPeople> people; // a deque: the reader keeps pointers into it
    bool people_remove_others = false;
    bool people_react_event = false;
    bool people_react_event_on_event = false;
    bool people_do_not_like_item = false;
    bool people_do_not_like_item_on_event = false;
    bool people_created = false;
    bool people_pre_create = false;
    bool first_check = true;

    // Run-time references, kept as save ids and event indices (0 and -1: none): the entity this
    // event created, the events whose own item the item slot and the give slot refer to, and the
    // taken object of a take event.
    uint32_t item_entity_id = 0;
    int32_t item_slot = -1;
    int32_t give_slot = -1;
    uint32_t taken_object_id = 0;
};

// One district of the AI world's district list (a name may stand under several numbers).
struct Mission_District {
    std::string name;
    int32_t number = 0;
};

// What a mission file holds.
struct Mission_File {
    std::string name;
    CMissionEvent description;
    std::vector<std::unique_ptr<CMissionEvent>> events;
    // The number of every event of the file (in file order, before the copies), after the
    // draw: a saved game keeps it so that the file reads back into the same list.
    std::vector<int32_t> drawn_numbers;
};

// Reads an engine file name into out (replaced whole). districts: the AI world's district list,
// which turns PlaceDistricts numbers into names. False when the file is not a mission file
// (out is then empty, nothing is logged) or a line is too long (out empty, the reason logged).
// numbers, when given, replace the drawn numbers of the file's events (a saved game's
// drawn_numbers; a list of another length fails the read).
bool Read_Mission_File(const char* file_name, const std::vector<Mission_District>& districts,
                       Mission_File& out, const std::vector<int32_t>* numbers = nullptr);

// Whether a mission name that came from a saved game or the mission list may be joined to the
// missions folder: a non-empty bare file name (no '/', '\\' or ':', not "." or "..").
bool Is_Bare_Mission_Name(const std::string& name);
