// Objects placed along roads and walkways (traffic lamps, crossing markers, plain markers,
// doors), the traffic-light groups of a crossroad (DMasterLight), each location world's
// traffic manager (DTrafficManager) and the traffic-light programs they run.
//
// Each location world owns its objects in its object table (AIWorldSmall::section_objects); a
// section lists the table indexes of its objects by position (DObjectRefs). The n-th object
// line of an AI world file has index n in every location world's table.
//
// Lamp code: one byte, a bit set: 1 red, 2 green, 4 yellow, 8 right-turn arrow, 16 left-turn
// arrow, 32 blinking (every lit colour of the code blinks), 64 and 128 further lamps (they only
// make a code non-zero, which a pedestrian crossing counts as lit). 0 is dark; 36 (blinking
// yellow) is what a group without a program shows.
//
// Traffic-light programs file (text, scanned as ai/ai_scan.h describes; "seek" retries line by
// line, "read" scans once):
//   seek " Traffic Lights %d "   number of programs, at least 1
//   per program, the first one of the file becoming number count - 1 and the last number 0:
//     read " %d wtrl "           number of lights
//     seek " %d states "         number of states
//     per state: read " %f sec " (its seconds), then per light read " %s " (a word whose
//                letters or their bits into the light's code: r 1, g 2, y 4, R 33, G 34, Y 36,
//                l 16, L 80, p 128, P 136; other characters add nothing)
// A program of 0 states or 0 lights has no codes; a group that names it runs without one. A
// negative count, a count larger than the file could hold, a missing keyword or a state without
// its seconds leave the world without programs (the reader never fails the world's load).
//
// Saved-game record of a traffic manager (inside its location world's record):
//   i32 group count n; per group: i32 program, i32 state, f32 seconds left, i32 lamp count k,
//   k bytes of lamp codes in lamp order.
// Loading checks every value against the loaded world: a program number must be negative (no
// program) or name a program of the world, the state -1 or a state of that program (-1 without
// a program), the seconds a finite number, and the counts must fit the record; a record that
// fails is refused with its text before anything changes.
//
// Lamp models: each lamp lists the models standing in the world that show it (x, y, z and an
// action-name prefix). A placed entity whose model has a "traffic_light" element is linked to
// every lamp model of its location world within 0.01 of its x and y (Link_Traffic_Light_Entity);
// a lamp then starts its models' actions "<prefix>_red_turn_on", "_red_blink", "_red_turn_off"
// and the same for yellow and green as its code changes. A destroyed entity is forgotten by the
// lamp models that show it (AIWorldSmall::OnObjectDestroyed).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class AIWorldData;
class AIWorldSmall;
class DCrossroad;
class DSection;
class DMasterLight;
class DTrafficManager;
class ExecuteObject;
class FileClass;
namespace ai {
class Text_Scanner;
}

// Object types: the type letter's character code.
constexpr int32_t OBJECT_CROSSING_MARKER = 'q'; // 113
constexpr int32_t OBJECT_ROAD_LAMP = 'r';       // 114
constexpr int32_t OBJECT_PLAIN = 'u';           // 117
constexpr int32_t OBJECT_WALKWAY_LAMP = 'w';    // 119
constexpr int32_t OBJECT_DOOR = 'x';            // 120

// Lamp code bits.
constexpr uint8_t LAMP_RED = 1;
constexpr uint8_t LAMP_GREEN = 2;
constexpr uint8_t LAMP_YELLOW = 4;
constexpr uint8_t LAMP_RIGHT_ARROW = 8;
constexpr uint8_t LAMP_LEFT_ARROW = 16;
constexpr uint8_t LAMP_BLINKING = 32;
constexpr uint8_t LAMP_BLINKING_YELLOW = LAMP_YELLOW | LAMP_BLINKING;

// The program number written for a group whose number named no program of its world.
constexpr int32_t NO_TRAFFIC_PROGRAM = -235;
// Seconds a group without a program counts down (it never changes).
constexpr float NO_PROGRAM_SECONDS = 50.0f;
// Door object state bits.
constexpr int32_t DOOR_CLOSED = 1;
constexpr int32_t DOOR_FIXED = 4;
// Distance within which a lamp model is linked to a placed entity, in x and in y.
constexpr float LAMP_LINK_DISTANCE = 0.01f;

class DSectionObject {
  public:
    DSectionObject(DSection* owner_, float h_, int32_t type_) : h(h_), type(type_), owner(owner_) {}
    virtual ~DSectionObject() = default;
    DSectionObject(const DSectionObject&) = delete;
    DSectionObject& operator=(const DSectionObject&) = delete;
    // The object as Objects-block text: "   Type <type>\n   h <h>\n", lamps going on with their
    // fields and models; a door writes nothing.
    virtual void Print(std::string& out) const;

    float h;
    int32_t type;
    DSection* owner;
};

class DCrossingMarker : public DSectionObject {
  public:
    DCrossingMarker(DSection* owner_, float h_)
        : DSectionObject(owner_, h_, OBJECT_CROSSING_MARKER) {}
};

class DPlainObject : public DSectionObject {
  public:
    DPlainObject(DSection* owner_, float h_) : DSectionObject(owner_, h_, OBJECT_PLAIN) {}
};

struct DLampModel {
    float x = 0, y = 0, z = 0;
    ExecuteObject* entity = nullptr; // the placed entity showing it; none until linked
    std::string prefix;              // the action-name prefix (the file's "obj" word)
};

class DTrafficLamp : public DSectionObject {
  public:
    DTrafficLamp(DSection* owner_, float h_, int32_t type_, bool left, bool right, bool forward,
                 bool backward, DMasterLight* group_, int32_t order_);
    void Print(std::string& out) const override;

    uint8_t left_turn, right_turn, spare = 0, forward, backward;
    uint8_t code = 0;
    DMasterLight* group;
    int32_t order;
    std::vector<DLampModel> models;
};

class DDoorObject : public DSectionObject {
  public:
    // Registers itself in the placed-entity table's entry of its id.
    DDoorObject(DSection* owner_, float h_, uint32_t door_id_, int32_t state_);
    // Clears its entry (only when the entry holds this door).
    ~DDoorObject() override;
    void Print(std::string&) const override {}
    // Nothing for a fixed door or one without an entity; else opens a closed door ("open_door")
    // or closes an open one ("close_door"), by the entity's state "closed".
    void Toggle();

    int32_t state;
    uint32_t door_id;
};

struct TrafficLightProgram {
    std::vector<uint8_t> codes; // states x lights: light k of state j at j x lights + k
    int32_t states = 0;
    std::vector<float> durations; // seconds of each state
    int32_t lights = 0;
};

// The lamp code of a letter word of the programs file.
uint8_t Lamp_Code_Of_Word(const std::string& word);
// Reads a traffic-light programs file (format above) into `programs`, the first one of the file
// last; false (and no programs) when it fails, the reason in `failure` when given.
bool Read_Traffic_Light_Programs(const char* file_name, std::vector<TrafficLightProgram>& programs,
                                 std::string* failure = nullptr);

class DMasterLight {
  public:
    DMasterLight(DCrossroad* crossroad_, DTrafficManager* manager_, int32_t program_)
        : crossroad(crossroad_), manager(manager_), program(program_) {}

    // Inserted so that the order numbers stay ascending; before lamps of an equal number.
    void AddLamp(DTrafficLamp* lamp);
    // For lamp i in order: Animate (codes[i]), then its code becomes codes[i]; lamps beyond
    // the codes given get 0.
    void SetLampCodes(const uint8_t* codes, int count);
    void SetAllBlinkingYellow();
    // Starts the actions of the colours that change (see ai_traffic.cpp); forced: as though the
    // lamp's models showed nothing yet. The code is not stored.
    static void Animate(DTrafficLamp& lamp, uint8_t code, bool forced);
    // The crossroad's group number; without a crossroad its place in the manager; -1 none.
    int IndexInManager() const;

    std::vector<DTrafficLamp*> lamps; // not owned: the world's object table has them
    DCrossroad* crossroad;
    DTrafficManager* manager;
    float time_left = 0;
    int32_t state = -1;
    int32_t program;
};

class DTrafficManager {
  public:
    explicit DTrafficManager(AIWorldSmall* owner_ = nullptr) : owner(owner_) {}

    void Reserve(int n);
    void Clear();
    // The " Traffic MNGR %d" section of an AI world file (the scanner of ai_scan.h): a group per
    // entry, linked with its crossroad both ways, its program number checked against the
    // world's programs.
    void Read(ai::Text_Scanner& file, AIWorldData& data);
    // Its own groups replaced by new ones of the same crossroads and programs, without lamps.
    void CopyFrom(const DTrafficManager& other);
    // Every group, from the last to the first, shows its program's state 0 (or blinks yellow).
    void Start();
    // Every group, from the last to the first, counts down and goes to its next state.
    void Step(float seconds);
    // codes[state x lights + light] of a program of the owner's world; 0 outside the table.
    uint8_t GetLampCode(int32_t program, int32_t state, int32_t light) const;
    // The program a group runs, or null (a negative number, one beyond the world's programs, or
    // one without states).
    const TrafficLightProgram* Program_Of(const DMasterLight& group) const;

    void Save(FileClass& file) const;
    // Checks a saved record against this manager's world (no change); throws with the fault.
    void Check(FileClass& file) const;
    // Takes in a checked record.
    void Load(FileClass& file);

    int32_t capacity = 0;
    AIWorldSmall* owner;
    std::vector<std::unique_ptr<DMasterLight>> groups;
};

// Links the lamp models of every group of the location world standing within
// LAMP_LINK_DISTANCE of the entity's x and y to the entity, each lamp animated to its own code,
// forced. The entity is watched (destroy listener) so that its links are forgotten.
void Link_Traffic_Light_Entity(AIWorldSmall& world, ExecuteObject* entity, float x, float y);
