// CActorInfo: a scripted actor's kind, from the cast file "Data\AI\actors.cast", read into the
// people table's actor list (CHumansInfo::Load); the AI world's placements take their kind from
// the cast record of the same name (CopyTemplate).
//
// Cast file (the text tables of core/keyvalue_file.h; header "ACTORS"; keys compare without
// regard to case): records of the form
//   Actor_start
//   Name           text   the actor's name (also its characteristics' name)       bit 0x10
//   File           text   the characteristics' model file                         bit 0x08
//   Skin           int                                                            bit 0x04
//   Unique         bool                                                           bit 0x02
//   Walking        bool                                                           bit 0x01
//   Radius         float  at most 200 (a larger value is kept, its bit stays set) bit 0x20
//   GuardedRadius  float  at most 200 (likewise)                                  bit 0x40
//   Multiplayer    bool
//   any key of the human characteristics (human_characteristics.h), without inheritance;
//   InventoryItem lines make inventory lists under the actor's name (district number 0)
//   Actor_end
// A record is complete when every bit above was cleared; the first incomplete record ends the
// list (the file's end also ends a record). Main thread only.
#pragma once

#include "core/math3d.h"
#include "mission/human_characteristics.h"

#include <cstdint>
#include <string>

class CHumansInfo;
class HumanEntity;
class KeyValueFile;

// The keys a cast record must hold, as bits of missing_keys.
constexpr uint32_t ACTOR_NEEDS_WALKING = 0x01;
constexpr uint32_t ACTOR_NEEDS_UNIQUE = 0x02;
constexpr uint32_t ACTOR_NEEDS_SKIN = 0x04;
constexpr uint32_t ACTOR_NEEDS_FILE = 0x08;
constexpr uint32_t ACTOR_NEEDS_NAME = 0x10;
constexpr uint32_t ACTOR_NEEDS_RADIUS = 0x20;
constexpr uint32_t ACTOR_NEEDS_GUARDED_RADIUS = 0x40;
constexpr uint32_t ACTOR_CAST_KEYS = 0x7F;
// The largest radius and guarded radius a record accepts.
constexpr float ACTOR_MAX_RADIUS = 200.0f;

class CActorInfo {
  public:
    virtual ~CActorInfo() = default;
    // Copies a cast record into this placement: the characteristics (their file entries too),
    // skin, walking, unique, multiplayer, radius, guarded radius and entity; the position,
    // angle, name, aggressive flag, name-given flag and missing keys stay this record's.
    void CopyTemplate(const CActorInfo& cast);

    CHumanCharacteristics characteristics;
    Vector3D position; // placement Coord
    float angle = 0;   // placement Angle, radians
    std::string name;
    int32_t skin = -1;
    bool aggressive = false;
    bool walking = false;
    bool unique = false;
    bool name_given = false;
    bool multiplayer = false;
    uint32_t missing_keys = 63;
    float radius = 0;
    float guarded_radius = 0;
    HumanEntity* entity = nullptr; // the NPC placed for this actor (the AI world's; not owned)
};

// Reads the next record of an open cast file into record; true when it is complete. table:
// the people table that keeps the inventory lists of InventoryItem lines (null: skipped).
bool LoadActorList(CActorInfo& record, KeyValueFile& file, CHumansInfo* table);
