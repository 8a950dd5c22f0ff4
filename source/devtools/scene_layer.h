// Scene_class: the developer's test layer of the human body's actions, the kernel object
// "Scene" (priority 100). A SCENE file lists NPC humans with a time of creation, a place, a
// model and a human debug script (devtools/human_script.h); once started, the scene counts
// time and creates each human when its time has come (in the world's root space, dropped onto
// the floor) with its script attached. Nothing in a normal run makes one.
//
// SCENE file: a key/value file (core/keyvalue_file.h) with the header "SCENE"; each key acts
// when it is read:
//   ScriptsFile (text)   reads that scripts file at once, in place of the scene's scripts
//   Human (text)         a new human record of that name; the keys below fill it
//   Model (text)         its model file          Script (text)    its script's name
//   X, Y, Z (numbers)    its place               CreationTime     scene seconds of creation
//   Skin (number)        kept; nothing reads it
// A record key before the first Human line is ignored, and so is a place or a time that is no
// finite number. File names in it are engine names under the data folder.
//
// Keys: the space bar (a window key press), or the game message 2 whose first value is the
// byte 121, gives debug human 1 the script "Debug Script 1" and debug human 2 "Debug Script 2"
// from their first command (a script of that name, else the scene's first script), stopping the
// script they had. The message is a local notice: one delivered from another player's packet
// is ignored. The layer never consumes a message.
//
// Debug humans: the humans of the first SCENE_DEBUG_HUMAN_SLOTS records by record number; a
// human the game destroys (or that dies) leaves its record and its slot.
//
// Main thread only.
#pragma once

#include "core/math3d.h"
#include "devtools/human_script.h"
#include "kernel/execute_object.h"

#include <memory>
#include <string>
#include <vector>

class HumanEntity;

inline constexpr char SCENE_LAYER_NAME[] = "Scene";
constexpr int32_t SCENE_LAYER_PRIORITY = 100;
inline constexpr char SCENE_HEADER[] = "SCENE";
constexpr int SCENE_DEBUG_HUMAN_SLOTS = 16;
// The byte of the game message that restarts the debug scripts, and their names.
constexpr uint8_t SCENE_RESTART_SCRIPTS_MESSAGE = 121;
inline constexpr const char* SCENE_DEBUG_SCRIPT_NAMES[2] = {"Debug Script 1", "Debug Script 2"};
// The humans' drop onto the floor: search height and step.
constexpr float SCENE_DROP_HEIGHT = 0.5f;
constexpr float SCENE_DROP_STEP = 0.01f;

struct SceneHuman {
    std::string script_name;
    float creation_time = 0;
    std::string name;
    std::string model;
    Vector3D position;
    // The human once made; null again when the game destroyed it.
    HumanEntity* human = nullptr;
    int32_t skin = 0;
    // Its human was made, or could not be (the model file did not load): never made again.
    bool made = false;
};

class Scene_class : public ExecuteObject {
  public:
    // Registers the layer, inactive, and reads the SCENE file.
    explicit Scene_class(const char* scene_file);
    // Deletes the humans it made (deferred) and frees its records and scripts.
    ~Scene_class() override;

    void Execute(float frame_time) override;
    bool Message(uint32_t code, uint32_t sender, uint32_t target, const uint8_t* payload) override;
    void OnObjectDestroyed(ExecuteObject* dying) override;

    // Reads a SCENE file; one that does not open (or lacks the header) changes nothing.
    // Otherwise the scene stops, its humans, records and scripts go, and the file is read.
    void Load_Scene(const char* path);
    // Reads a scripts file in place of the scene's scripts; nothing when it does not open.
    void Load_Scripts(const char* path);
    // Clock 0, running.
    void Start();
    // Stops, then the humans, records and scripts go as Load_Scene does.
    void Clear();
    // The index of the first script of exactly that name, or -1.
    int Find_Script(const std::string& name) const;

    const std::vector<SceneHuman>& Humans() const { return humans; }
    const std::vector<std::unique_ptr<HumanScript>>& Scripts() const { return scripts; }
    float Clock() const { return clock; }
    bool Active() const { return active; }

  private:
    void Free_Scripts();
    void Free_Humans();
    void Restart_Debug_Scripts();

    std::vector<SceneHuman> humans;
    std::vector<std::unique_ptr<HumanScript>> scripts;
    float clock = 0;
    bool active = false;
};

// The debug humans (null where there is none).
HumanEntity* Scene_Debug_Human(int slot);
