// Section objects, traffic-light groups, the traffic manager and the programs file.
#include "ai/ai_traffic.h"

#include "ai/ai_graph.h"
#include "ai/ai_scan.h"
#include "ai/ai_world.h"
#include "core/error.h"
#include "core/file.h"
#include "entity/model_entity.h"
#include "world/placed_entities.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

std::string Number_Text(float v) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", double(v));
    return text;
}

// A seek of the programs file; its end reached: "Cannot find keyword\n" (an overlong word keeps
// its own text).
template <class... Out> void Seek_Keyword(ai::Scan_File& file, const char* pattern, Out*... out) {
    try {
        file.Seek(pattern, out...);
    } catch (const Engine_Error&) {
        if (file.At_End())
            throw Engine_Error("Cannot find keyword\n");
        throw;
    }
}

// dynamic_cast hands a null pointer through as null, so an entry without an entity and an entity
// that is no model both come out as null, and callers need one test.
ExecuteObject* Execute_Of(Placed_Entity* placed) {
    Model_Entity_class* entity = dynamic_cast<Model_Entity_class*>(placed);
    return entity ? static_cast<ExecuteObject*>(entity) : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Section objects

void DSectionObject::Print(std::string& out) const {
    out += "   Type " + std::to_string(type) + "\n";
    out += "   h " + Number_Text(h) + "\n";
}

DTrafficLamp::DTrafficLamp(DSection* owner_, float h_, int32_t type_, bool left, bool right,
                           bool forward_, bool backward_, DMasterLight* group_, int32_t order_)
    : DSectionObject(owner_, h_, type_), left_turn(left), right_turn(right), forward(forward_),
      backward(backward_), group(group_), order(order_) {}

void DTrafficLamp::Print(std::string& out) const {
    DSectionObject::Print(out);
    const auto line = [&out](const char* key, int value) {
        out += std::string("   ") + key + " " + std::to_string(value) + "\n";
    };
    line("l", left_turn);
    line("r", right_turn);
    line("fwd", forward);
    line("bwd", backward);
    line("par", group ? group->IndexInManager() : -1);
    line("prog", group ? group->program : -1);
    line("num", order);
    line("ent_n", int(models.size()));
    for (const DLampModel& m : models)
        out += "   feat at (" + Number_Text(m.x) + ", " + Number_Text(m.y) + ", " +
               Number_Text(m.z) + ")   obj " + m.prefix + "\n";
}

DDoorObject::DDoorObject(DSection* owner_, float h_, uint32_t door_id_, int32_t state_)
    : DSectionObject(owner_, h_, OBJECT_DOOR), state(state_), door_id(door_id_) {
    // The subscript makes the entry when the id has none yet, so a door can register before its
    // entity is there. Toggle looks the entity up afresh on each call for that reason.
    Placed_Entity_Map()[door_id].door = this;
}

DDoorObject::~DDoorObject() {
    Forget_Placed_Registration(door_id, nullptr, this);
}

void DDoorObject::Toggle() {
    if (state & DOOR_FIXED)
        return;
    auto& map = Placed_Entity_Map();
    auto it = map.find(door_id);
    ExecuteObject* entity = it == map.end() ? nullptr : Execute_Of(it->second.entity);
    if (!entity)
        return;
    // The entity's own state decides, not the DOOR_CLOSED bit. The bit is merely brought into
    // line, so a bit that disagreed with the entity is right again after one toggle.
    if (AI_Entity_State(entity, "closed")) {
        state &= ~DOOR_CLOSED;
        AI_Start_Entity_Action(entity, "open_door");
    } else {
        state |= DOOR_CLOSED;
        AI_Start_Entity_Action(entity, "close_door");
    }
}

// ---------------------------------------------------------------------------------------------
// Programs

uint8_t Lamp_Code_Of_Word(const std::string& word) {
    // The bits of all letters share one byte, so blinking cannot belong to a single colour: "Rg"
    // gives 33 | 2 = 35, and Animate then treats red and green both as blinking.
    uint8_t code = 0;
    for (char c : word)
        switch (c) {
        case 'r':
            code |= 1;
            break;
        case 'g':
            code |= 2;
            break;
        case 'y':
            code |= 4;
            break;
        case 'R':
            code |= 33;
            break;
        case 'G':
            code |= 34;
            break;
        case 'Y':
            code |= 36;
            break;
        case 'l':
            code |= 16;
            break;
        case 'L':
            code |= 80;
            break;
        case 'p':
            code |= 128;
            break;
        case 'P':
            code |= 136;
            break;
        default:
            break;
        }
    return code;
}

bool Read_Traffic_Light_Programs(const char* file_name, std::vector<TrafficLightProgram>& programs,
                                 std::string* failure) {
    programs.clear();
    ai::Scan_File file;
    try {
        if (!file.Open(file_name))
            throw Engine_Error("Cannot open input file\n");
        // Starting from 0 lets a count that was never filled in fall under the "<=0" refusal
        // below.
        int count = 0;
        Seek_Keyword(file, " Traffic Lights %d ", &count);
        if (count < 1)
            throw Engine_Error("Cannot load '<=0' programs\n");
        // Every program takes some text: a count beyond what the file holds is refused before
        // anything is made for it.
        if (size_t(count) > file.Rest().size())
            throw Engine_Error("Too many programs for the file\n");
        // Programs are built in a local table and moved out after the last one has been read, so a
        // failure halfway never leaves the caller with part of a file.
        std::vector<TrafficLightProgram> loaded(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            // With 3 programs, the first of the file goes to slot 2, the second to slot 1 and the
            // third to slot 0. The program numbers in an AI world file count by these slots.
            TrafficLightProgram& p = loaded[size_t(count - 1 - i)];
            int lights = 0, states = 0;
            file.Read(" %d wtrl ", &lights);
            Seek_Keyword(file, " %d states ", &states);
            // A negative count would size the tables below zero; counts whose codes could not
            // stand in the rest of the file are refused as well (each code is a word).
            const size_t left = file.Rest().size();
            // The states are also checked alone: with 0 lights the product is 0 and would let any
            // number of states through to size the durations. The 64-bit product cannot overflow,
            // as both factors are below 2^31.
            if (lights < 0 || states < 0 || size_t(states) > left ||
                uint64_t(states) * uint64_t(lights) > left)
                throw Engine_Error("Bad number of lights or states\n");
            p.lights = lights;
            p.states = states;
            p.codes.assign(size_t(states) * size_t(lights), 0);
            p.durations.assign(size_t(states), 0.0f);
            for (int s = 0; s < states; ++s) {
                float seconds = 0;
                if (file.Read(" %f sec ", &seconds) != 1)
                    throw Engine_Error("Error reading svetofor state\n");
                p.durations[size_t(s)] = seconds;
                for (int light = 0; light < lights; ++light) {
                    // Declared inside the loop, so a read that fills in nothing yields an empty
                    // word and code 0, not the letters of the light before.
                    std::string word;
                    file.Read(" %s ", &word);
                    // Codes lie state by state: with 3 lights, light 1 of state 2 is at 2 * 3 + 1
                    // = 7. SetLampCodes is handed a pointer to the start of such a row.
                    p.codes[size_t(s) * size_t(lights) + size_t(light)] = Lamp_Code_Of_Word(word);
                }
            }
        }
        programs = std::move(loaded);
        return true;
    } catch (const Engine_Error& e) {
        if (failure)
            *failure = e.String();
        programs.clear();
        return false;
    }
}

// ---------------------------------------------------------------------------------------------
// DMasterLight

void DMasterLight::AddLamp(DTrafficLamp* lamp) {
    // A lamp's place in this list, not its order number, picks its light in a program: lamps of
    // orders 2, 5 and 9 take lights 0, 1 and 2. Adding a lamp therefore shifts the lights of those
    // after it.
    size_t at = 0;
    while (at < lamps.size() && lamps[at]->order < lamp->order)
        ++at;
    lamps.insert(lamps.begin() + std::ptrdiff_t(at), lamp);
}

void DMasterLight::SetLampCodes(const uint8_t* codes, int count) {
    for (size_t i = 0; i < lamps.size(); ++i) {
        const uint8_t code = int(i) < count ? codes[i] : 0;
        // Animate compares the new code with lamp.code, so the code may be stored only afterwards;
        // stored first, a change from red to green would look like no change at all.
        Animate(*lamps[i], code, false);
        lamps[i]->code = code;
    }
}

void DMasterLight::SetAllBlinkingYellow() {
    for (DTrafficLamp* lamp : lamps) {
        Animate(*lamp, LAMP_BLINKING_YELLOW, false);
        lamp->code = LAMP_BLINKING_YELLOW;
    }
}

// Works through the colours one by one, comparing the lamp's stored code with the new one. From 1
// (red) to 2 (green), red gets "_turn_off", green gets "_turn_on" and yellow, dark in both, gets
// nothing. The arrow bits and the two highest bits start no action.
void DMasterLight::Animate(DTrafficLamp& lamp, uint8_t code, bool forced) {
    struct Colour {
        uint8_t bit;
        const char* name;
        bool off_when_forced; // green also turns off on a forced animation
    };
    static const Colour colours[] = {
        {LAMP_RED, "red", false}, {LAMP_YELLOW, "yellow", false}, {LAMP_GREEN, "green", true}};
    const uint8_t old = lamp.code;
    for (const Colour& c : colours) {
        const bool old_on = old & c.bit, new_on = code & c.bit;
        const bool old_blink = old_on && (old & LAMP_BLINKING);
        const bool new_blink = new_on && (code & LAMP_BLINKING);
        const char* action = nullptr;
        if (new_blink)
            action = (!old_blink || forced) ? "_blink" : "_turn_on";
        else if (new_on)
            action = (!old_on || old_blink || forced) ? "_turn_on" : nullptr;
        else if (old_on || (forced && c.off_when_forced))
            action = "_turn_off";
        if (!action)
            continue;
        // Models without an entity are passed over and nothing is kept for them;
        // Link_Traffic_Light_Entity makes up for it with a forced animation once the entity is
        // there. A prefix "a" gives names such as "a_red_turn_on".
        for (const DLampModel& model : lamp.models)
            if (model.entity)
                AI_Start_Entity_Action(model.entity,
                                       (model.prefix + "_" + c.name + action).c_str());
    }
}

// A crossroad's number comes from Read, which sets it to the group's place in the manager. A group
// without a crossroad has no stored number and is searched for.
int DMasterLight::IndexInManager() const {
    if (crossroad)
        return crossroad->traffic_group;
    if (!manager)
        return -1;
    for (size_t i = 0; i < manager->groups.size(); ++i)
        if (manager->groups[i].get() == this)
            return int(i);
    return -1;
}

// ---------------------------------------------------------------------------------------------
// DTrafficManager

void DTrafficManager::Reserve(int n) {
    // A request below the current number of groups, or equal to the last one, does nothing. The
    // capacity field keeps the number asked for, while the memory set aside stops at
    // AI_MAX_TRAFFIC_GROUPS.
    if (n >= int(groups.size()) && n != capacity) {
        capacity = n;
        groups.reserve(size_t(std::min(n, AI_MAX_TRAFFIC_GROUPS)));
    }
}

void DTrafficManager::Clear() {
    // Popping from the back destroys the groups from last to first, an order vector::clear does
    // not promise.
    while (!groups.empty())
        groups.pop_back();
    groups.shrink_to_fit();
    capacity = 0;
}

void DTrafficManager::Read(ai::Text_Scanner& file, AIWorldData& data) {
    int count = 0;
    file.Seek(" Traffic MNGR %d", &count);
    if (count > AI_MAX_TRAFFIC_GROUPS)
        throw Engine_Error("Traffic MNGR - Too many traffic-light groups");
    for (int i = 0; i < count; ++i) {
        auto group = std::make_unique<DMasterLight>(nullptr, this, -1);
        int level = -1, number = -1, program = -1;
        file.Seek(" Crossroad %d %d", &level, &number);
        // A level or crossroad number outside the world's tables leaves the group without a
        // crossroad. The group is still added, so the later ones keep their numbers.
        if (level != -1 && level >= 0 && size_t(level) < data.levels.size() && number >= 0 &&
            size_t(number) < data.levels[size_t(level)].crossroads.size()) {
            DCrossroad* crossroad = data.levels[size_t(level)].crossroads[size_t(number)].get();
            group->crossroad = crossroad;
            // The group is not in the list yet, so the present size is the index it will get from
            // the push_back below.
            crossroad->traffic_group = int32_t(groups.size());
        }
        file.Seek(" Program number %d", &program);
        // With 5 programs, number 4 stays, 7 becomes NO_TRAFFIC_PROGRAM and -1 stays -1. The max
        // keeps a negative number from turning into a huge size_t in the comparison.
        group->program = size_t(std::max(program, 0)) >= data.programs.size() && program >= 0
                             ? NO_TRAFFIC_PROGRAM
                             : program;
        groups.push_back(std::move(group));
    }
}

void DTrafficManager::CopyFrom(const DTrafficManager& other) {
    while (!groups.empty())
        groups.pop_back();
    // The new groups begin with state -1 and no time left, and Step never moves a group in a
    // negative state, so the copy stands still until Start or Load gives it a state.
    for (const auto& g : other.groups)
        groups.push_back(std::make_unique<DMasterLight>(g->crossroad, this, g->program));
}

// The pointer leads into the world's program table and is good only while that table is unchanged;
// callers here fetch it again each time instead of keeping it. A non-null result has at least one
// state, which makes durations[0] valid.
const TrafficLightProgram* DTrafficManager::Program_Of(const DMasterLight& group) const {
    const AIWorldData* data = owner ? owner->container : nullptr;
    if (!data || group.program < 0 || size_t(group.program) >= data->programs.size())
        return nullptr;
    const TrafficLightProgram& p = data->programs[size_t(group.program)];
    return p.states > 0 ? &p : nullptr;
}

void DTrafficManager::Start() {
    const AIWorldData* data = owner ? owner->container : nullptr;
    // Testing before decrementing lets an unsigned index run down to 0 without wrapping: 3 groups
    // are visited as 2, 1, 0, and none at all when the list is empty.
    for (size_t i = groups.size(); i-- > 0;) {
        DMasterLight& g = *groups[i];
        if (!data || data->programs.empty())
            g.program = NO_TRAFFIC_PROGRAM;
        const TrafficLightProgram* p = Program_Of(g);
        if (!p) {
            g.time_left = NO_PROGRAM_SECONDS;
            // State -1 marks a group that shows no program; Step counts its time down but never
            // changes its lamps.
            g.state = -1;
            g.SetAllBlinkingYellow();
            continue;
        }
        // The codes of state 0 are the first row of the table, so no offset is needed.
        g.SetLampCodes(p->codes.data(), p->lights);
        g.state = 0;
        g.time_left = p->durations[0];
    }
}

void DTrafficManager::Step(float seconds) {
    for (size_t i = groups.size(); i-- > 0;) {
        DMasterLight& g = *groups[i];
        g.time_left -= seconds;
        if (g.time_left > 0)
            continue;
        const TrafficLightProgram* p = Program_Of(g);
        if (g.state < 0 || !p)
            continue;
        // After the last state comes the first again: a program of 3 states runs 0, 1, 2, 0.
        g.state = g.state + 1 < p->states ? g.state + 1 : 0;
        g.SetLampCodes(p->codes.data() + size_t(g.state) * size_t(p->lights), p->lights);
        // The new state gets its full duration, whatever the step overshot: with 0.1 s left, a
        // step of 0.5 s does not shorten it. A group thus moves on by at most one state per call.
        g.time_left = p->durations[size_t(g.state)];
    }
}

uint8_t DTrafficManager::GetLampCode(int32_t program, int32_t state, int32_t light) const {
    const AIWorldData* data = owner ? owner->container : nullptr;
    if (!data || program < 0 || size_t(program) >= data->programs.size())
        return 0;
    const TrafficLightProgram& p = data->programs[size_t(program)];
    // The light is checked against the row length, not just the table's end: with 3 lights, light
    // 3 of state 0 would otherwise read light 0 of state 1.
    if (state < 0 || state >= p.states || light < 0 || light >= p.lights)
        return 0;
    return p.codes[size_t(state) * size_t(p.lights) + size_t(light)];
}

// ---------------------------------------------------------------------------------------------
// Saved games

namespace {

struct Saved_Group {
    int32_t program = 0, state = 0;
    float time_left = 0;
    std::vector<uint8_t> codes;
};

// Never returns, so the readers below can go on after a failed test as though it had held.
[[noreturn]] void Bad_Record(const char* what) {
    throw Engine_Error(std::string("Traffic-light groups: ") + what);
}

// Reads one group record and checks it against the world's programs.
Saved_Group Read_Group(FileClass& file, const AIWorldData* data) {
    Saved_Group g;
    int32_t lamps = 0;
    if (!file.Read_Int32(g.program) || !file.Read_Int32(g.state) || !file.Read_Float(g.time_left) ||
        !file.Read_Int32(lamps))
        Bad_Record("a group record is cut short");
    // Checked before the resize, so a damaged count cannot ask for more memory than the record has
    // bytes.
    if (lamps < 0 || int64_t(lamps) > file.Bytes_Left())
        Bad_Record("a group's lamp count does not fit its record");
    g.codes.resize(size_t(lamps));
    if (lamps > 0 && !file.Read(g.codes.data(), lamps))
        Bad_Record("a group record is cut short");
    // An infinite time would never count down and would hold the group in its state for good.
    if (!std::isfinite(g.time_left))
        Bad_Record("a group's time is not a number");
    const size_t programs = data ? data->programs.size() : 0;
    if (g.program >= 0 && size_t(g.program) >= programs)
        Bad_Record("a group names a program the world does not have");
    // A program number of 0 or more has passed the test above, which needs a non-empty program
    // table, so data is not null here. A program without states allows state -1 alone, as no
    // program does.
    const int32_t states = g.program >= 0 ? data->programs[size_t(g.program)].states : 0;
    const bool state_ok = states > 0 ? (g.state >= -1 && g.state < states) : g.state == -1;
    if (!state_ok)
        Bad_Record("a group's state is not a state of its program");
    return g;
}

std::vector<Saved_Group> Read_Groups(FileClass& file, const AIWorldData* data) {
    int32_t count = 0;
    if (!file.Read_Int32(count))
        Bad_Record("the group count is cut short");
    // Each record takes at least 16 bytes.
    if (count < 0 || int64_t(count) * 16 > file.Bytes_Left())
        Bad_Record("the group count does not fit the record");
    std::vector<Saved_Group> groups;
    for (int32_t i = 0; i < count; ++i)
        groups.push_back(Read_Group(file, data));
    return groups;
}

} // namespace

void DTrafficManager::Save(FileClass& file) const {
    bool ok = file.Write_Int32(int32_t(groups.size()));
    for (const auto& g : groups) {
        // After the first failed write the && chain skips all further ones, so a single test at
        // the end is enough.
        ok = ok && file.Write_Int32(g->program) && file.Write_Int32(g->state) &&
             file.Write_Float(g->time_left) && file.Write_Int32(int32_t(g->lamps.size()));
        for (const DTrafficLamp* lamp : g->lamps)
            ok = ok && file.Write_Byte(lamp->code);
    }
    if (!ok)
        throw Engine_Error("Traffic-light groups: cannot be written");
}

// Reads the whole record just as Load does and drops the result, throwing on the first bad value.
// The file's read position moves on all the same.
void DTrafficManager::Check(FileClass& file) const {
    Read_Groups(file, owner ? owner->container : nullptr);
}

void DTrafficManager::Load(FileClass& file) {
    // All records are read and checked before the first group is touched, so a refused record
    // leaves the manager as it was.
    const std::vector<Saved_Group> saved = Read_Groups(file, owner ? owner->container : nullptr);
    // Records beyond the world's groups are dropped; groups beyond the records keep theirs.
    for (size_t i = 0; i < saved.size() && i < groups.size(); ++i) {
        DMasterLight& g = *groups[i];
        g.program = saved[i].program;
        g.state = saved[i].state;
        g.time_left = saved[i].time_left;
        for (size_t k = 0; k < saved[i].codes.size() && k < g.lamps.size(); ++k) {
            g.lamps[k]->code = saved[i].codes[k];
            DMasterLight::Animate(*g.lamps[k], saved[i].codes[k], false);
        }
    }
}

void Link_Traffic_Light_Entity(AIWorldSmall& world, ExecuteObject* entity, float x, float y) {
    if (!entity)
        return;
    bool linked = false;
    for (const auto& group : world.traffic.groups)
        for (DTrafficLamp* lamp : group->lamps) {
            bool this_lamp = false;
            // Each axis is compared on its own and z is ignored: an entity at x 10.005 matches a
            // model at x 10, one at 10.02 does not. The loop goes on after a match, as one entity
            // may show several models.
            for (DLampModel& model : lamp->models)
                if (std::fabs(model.x - x) <= LAMP_LINK_DISTANCE &&
                    std::fabs(model.y - y) <= LAMP_LINK_DISTANCE) {
                    model.entity = entity;
                    this_lamp = true;
                }
            if (this_lamp) {
                linked = true;
                // Forced because the lamp may have got its code while this model had no entity,
                // and those actions were skipped. It runs once per lamp, after all its models have
                // been linked, since Animate serves them all.
                DMasterLight::Animate(*lamp, lamp->code, true);
            }
        }
    if (linked)
        entity->Set_Flags(EXEC_WATCHED);
}
