// The scene layer of the human debug scripts (see scene_layer.h).
#include "devtools/scene_layer.h"

#include "core/error.h"
#include "core/keyvalue_file.h"
#include "core/log.h"
#include "entity/entity_replication.h"
#include "kernel/base_server.h"
#include "kernel/message.h"
#include "people/npc.h"
#include "world/geometry_storage.h"

#include "space/world_space.h"
#include <cmath>

namespace {

// Creates the humans listed in a scene file once their creation times come, and gives them debug
// scripts. Load_Scene fills the records and scripts, Start resets the clock, and Execute then
// makes whichever humans are due until none is left. A key press or a game message restarts the
// scripts of the first two slots. This table is shared by all scenes and owns nothing, so a slot
// must be cleared before or when its human dies, as Free_Humans and OnObjectDestroyed do.
HumanEntity* Debug_Humans[SCENE_DEBUG_HUMAN_SLOTS] = {};

constexpr uint32_t SCENE_KEY_SPACE = 32;

Space_class* World_Root() {
    return global_geometry_storage ? global_geometry_storage->Root_Space() : nullptr;
}

// Takes the script off the humans that carry it (they go on without one).
void Detach(HumanScript* script, const std::vector<SceneHuman>& humans) {
    for (const SceneHuman& record : humans)
        if (record.human && record.human->debug_script == script)
            record.human->debug_script = nullptr;
}

} // namespace

HumanEntity* Scene_Debug_Human(int slot) {
    return slot >= 0 && slot < SCENE_DEBUG_HUMAN_SLOTS ? Debug_Humans[slot] : nullptr;
}

Scene_class::Scene_class(const char* scene_file)
    : ExecuteObject(SCENE_LAYER_PRIORITY, SCENE_LAYER_NAME, 0) {
    // Listening to its own destroy notices comes before loading, so it is in place before any
    // human exists.
    Add_Destroy_Listener(this);
    Load_Scene(scene_file);
}

Scene_class::~Scene_class() {
    Free_Humans();
    Free_Scripts();
}

void Scene_class::Free_Scripts() {
    // Humans hold plain pointers to scripts the scene owns, so they must let go before the scripts
    // are destroyed.
    for (const std::unique_ptr<HumanScript>& script : scripts)
        Detach(script.get(), humans);
    scripts.clear();
}

void Scene_class::Free_Humans() {
    for (SceneHuman& record : humans) {
        HumanEntity* human = record.human;
        if (!human)
            continue;
        // The slot and the record are emptied before the deletion, so a destroy notice arriving
        // during it finds no pointer to this human.
        for (HumanEntity*& slot : Debug_Humans)
            if (slot == human)
                slot = nullptr;
        human->debug_script = nullptr;
        record.human = nullptr;
        Delete_Execute(human);
    }
    humans.clear();
}

void Scene_class::Clear() {
    active = false;
    Free_Humans();
    Free_Scripts();
}

void Scene_class::Load_Scene(const char* path) {
    KeyValueFile file;
    // The old scene is cleared only after the new file has opened, so a bad path leaves it
    // running.
    if (!path || !file.Open(path, SCENE_HEADER))
        return;
    Clear();
    while (file.Next_Line()) {
        String_class text;
        if (file.Get_String("ScriptsFile", text)) {
            Load_Scripts(text.Text());
            continue;
        }
        if (file.Get_String("Human", text)) {
            SceneHuman record;
            record.name = text.Text();
            humans.push_back(record);
            continue;
        }
        // Keys apply to the latest "Human" line, so those ahead of the first one are ignored.
        if (humans.empty())
            continue;
        SceneHuman& record = humans.back();
        // A number that is not finite is no place or time: the record keeps what it had.
        float number = 0;
        auto finite = [&](const char* key, float& field) {
            if (!file.Get_Float(key, number))
                return false;
            if (std::isfinite(number))
                field = number;
            // Reports the key as found even when its value was rejected, so the chain of tests
            // below stops there.
            return true;
        };
        int32_t integer = 0;
        if (file.Get_String("Model", text))
            record.model = text.Text();
        else if (file.Get_String("Script", text))
            record.script_name = text.Text();
        else if (finite("X", record.position.x) || finite("Y", record.position.y) ||
                 finite("Z", record.position.z) || finite("CreationTime", record.creation_time))
            continue;
        else if (file.Get_Int("Skin", integer))
            record.skin = integer;
    }
}

void Scene_class::Load_Scripts(const char* path) {
    std::vector<std::unique_ptr<HumanScript>> read;
    // Reads into a local list, so a failed load keeps the present scripts and the humans attached
    // to them.
    if (!path || !Load_Human_Scripts(path, read))
        return;
    Free_Scripts();
    scripts = std::move(read);
}

void Scene_class::Start() {
    clock = 0;
    active = true;
}

int Scene_class::Find_Script(const std::string& name) const {
    // With duplicate names the first script wins.
    for (size_t i = 0; i < scripts.size(); ++i)
        if (scripts[i]->name == name)
            return int(i);
    return -1;
}

void Scene_class::Execute(float dt) {
    if (!active)
        return;
    clock += dt;
    // Set again below if any record was still unmade at the start of this pass. The scene
    // therefore goes idle, and its clock stops, one call after the last human is made.
    active = false;
    for (size_t i = 0; i < humans.size(); ++i) {
        SceneHuman& record = humans[i];
        if (record.made)
            continue;
        active = true;
        if (record.creation_time > clock)
            continue;
        const int found = Find_Script(record.script_name);
        HumanEntity* human = nullptr;
        try {
            human = new HumanEntity(record.model.c_str(), record.name.c_str(), World_Root(), 0,
                                    &record.position, nullptr, -1, false, true);
        } catch (const Engine_Error& error) {
            Log_Printf("Scene: the human '%s' cannot be made: %s\n", record.name.c_str(),
                       error.Text());
            // Marking a failed record as made keeps the attempt, and its log line, from repeating
            // every frame.
            record.made = true;
            continue;
        }
        record.made = true;
        record.human = human;
        // The slot follows the record's place in the file, not the order of creation.
        if (i < size_t(SCENE_DEBUG_HUMAN_SLOTS))
            Debug_Humans[i] = human;
        // The qualified name calls the Dynamic_Entity_class version directly, bypassing any
        // override.
        human->Dynamic_Entity_class::DropToFloor(SCENE_DROP_HEIGHT, SCENE_DROP_STEP, false, false);
        if (found >= 0) {
            // Humans naming the same script share one object, so a later arrival restarts it for
            // the earlier ones too.
            scripts[size_t(found)]->Restart();
            human->debug_script = scripts[size_t(found)].get();
        }
    }
}

void Scene_class::Restart_Debug_Scripts() {
    for (int slot = 0; slot < 2; ++slot) {
        HumanEntity* human = Debug_Humans[slot];
        if (!human)
            continue;
        if (auto* running = dynamic_cast<HumanScript*>(human->debug_script))
            running->index = -1;
        human->debug_script = nullptr;
        int found = Find_Script(SCENE_DEBUG_SCRIPT_NAMES[slot]);
        // Falls back to the first script when the slot's own name is missing. With no scripts at
        // all the human is left without one.
        if (found < 0 && !scripts.empty())
            found = 0;
        if (found < 0)
            continue;
        scripts[size_t(found)]->Restart();
        human->debug_script = scripts[size_t(found)].get();
    }
}

bool Scene_class::Message(uint32_t code, uint32_t sender, uint32_t, const uint8_t* payload) {
    uint32_t key = 0;
    bool press = false;
    if (Read_Window_Key(code, sender, payload, key, press)) {
        if (press && key == SCENE_KEY_SPACE)
            Restart_Debug_Scripts();
        return false;
    }
    if ((code & MESSAGE_CHANNEL_MASK) != MESSAGE_CHANNEL_GAME)
        return false;
    Message_Reader reader(payload);
    const uint8_t number = reader.Read_Byte();
    // All three conditions must hold: a readable number, the right message and sending player 0.
    if (reader.Ok() && number == SCENE_RESTART_SCRIPTS_MESSAGE && Replication_Sending_Player() == 0)
        Restart_Debug_Scripts();
    return false;
}

void Scene_class::OnObjectDestroyed(ExecuteObject* dying) {
    ExecuteObject::OnObjectDestroyed(dying);
    // record.made stays set, so a human that died is not created again.
    for (SceneHuman& record : humans)
        if (record.human && static_cast<ExecuteObject*>(record.human) == dying)
            record.human = nullptr;
    for (HumanEntity*& slot : Debug_Humans)
        if (slot && static_cast<ExecuteObject*>(slot) == dying)
            slot = nullptr;
}
