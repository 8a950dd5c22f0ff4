// The HUD's damage diagrams: a top view of the car the player drives (top-right corner) and a
// figure of the player's body (bottom-left corner). Each is a base picture with one small
// picture per car part or body zone laid under it, whose state follows the hit points of the
// matching node of the entity's model: light damage (50..75 %), heavy damage (1..50 %),
// destroyed (below 1 %), nothing while healthy; glass shows only below half.
//
// Hit points are read at drawing time, so a diagram follows damage without being rebuilt. A
// zone whose node the model never had draws nothing; one whose node the instance lost (torn
// off, destroyed) while its prototype still has it draws its last (destroyed) state.
//
// Main thread only.
#pragma once

#include "render/picture.h"

#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CModel;
class TextureManager;

constexpr int DAMAGE_ZONE_MAX_STATES = 100;
constexpr int DAMAGE_DIAGRAM_MAX_ZONES = 1000;
constexpr int32_t DAMAGE_NO_LOWER_BOUND = INT32_MIN;
constexpr uint32_t DAMAGE_NODE_NO_DAMAGE = 0x400; // element flag: the node takes no damage

// What a zone's node shows.
enum Damage_Zone_Look : int {
    ZONE_NOTHING,    // missing from the model and its prototype, no element, or no damage
    ZONE_HIT_POINTS, // the states whose bounds hold the hit points
    ZONE_LOST,       // the instance lost the node: the last state
};

class CDamageZone {
  public:
    struct State {
        Picture picture;
        int32_t lower = DAMAGE_NO_LOWER_BOUND, upper = 0; // hit points, upper exclusive
    };
    // Binds the node by element name (exact case) in the model; missing when neither the model
    // nor its prototype has it.
    void SetPart(const char* node_name, const CModel* model);
    // A state for lower..upper percent of the node's maximum (100 hit points without a node);
    // a lower percent of 0 has no lower bound. Nothing past DAMAGE_ZONE_MAX_STATES.
    void AddState(float lower_percent, float upper_percent, TextureManager* textures,
                  const char* texture, const Picture_Source& source, int x, int y);
    // The look for the model at drawing time (and the node's hit points for ZONE_HIT_POINTS).
    Damage_Zone_Look Look(const CModel* model, int32_t& hit_points) const;
    // The indices of the states drawn at these hit points.
    std::vector<int> States_At(int32_t hit_points) const;

    std::vector<State> states;
    uint16_t node = 0xFFFF;
    bool missing = false;
    std::string node_name;
    int32_t node_max = 100;
};

class CDamageDiagram {
  public:
    std::vector<std::unique_ptr<CDamageZone>> zones;
    Picture base;
};

// The diagrams of the tables: the car's ("car-inf.mt", its wheels, glass, wings, hood, trunk,
// roof, doors and engine) and the body's ("Men-inf.mt", its seventeen body-part zones).
std::unique_ptr<CDamageDiagram> Build_Car_Diagram(TextureManager* textures, const CModel* model);
std::unique_ptr<CDamageDiagram> Build_Human_Diagram(TextureManager* textures, const CModel* model);
