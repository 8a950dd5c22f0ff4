// Portals: the records that join a space to another through one of its polygons, and the
// placed entity that stands for each portal in its space so that sphere queries find it.
//
// Portal record in the world file (read by Read_WorldPortal), little-endian:
//   u8       flags: 0x2 leads to a location; 0x4 the polygon's plane faces the other way (the
//            crossing side is reversed); 0x20 the portal has a door, whose id follows the
//            record's fixed part; 0x40 open only while a network game runs
//   3 bytes  read and not kept
//   u32      polygon index within the geometry block that holds the portal
//   u32      target location id
//   u16      read and not kept
//   12       translation (Vector3D)
//   36       rotation (Matrix3D, plain form)
//   [u32]    present when flags has 0x20: the door's entity id (a kernel object id)
// The rotation and translation carry points of the portal's own space into the target space:
// p' = R p + t.
#pragma once

#include "core/bounds.h"
#include "core/math3d.h"
#include "space/space_entity.h"

#include <cstdint>

class FileClass;
class Area_Space_class;
struct WorldPolygon;
class Portal_Entity_class;

constexpr uint8_t PORTAL_LEADS = 0x02;
constexpr uint8_t PORTAL_REVERSED = 0x04;
constexpr uint8_t PORTAL_HAS_DOOR = 0x20;
constexpr uint8_t PORTAL_NETWORK_ONLY = 0x40;

// Bytes of a portal record without and with its extra word.
constexpr int WORLD_PORTAL_RECORD_BYTES = 1 + 3 + 4 + 4 + 2 + 12 + 36;

struct WorldPortal {
    uint8_t flags = 0;
    uint32_t polygon_index = 0;
    WorldPolygon* polygon = nullptr;       // set when the geometry is attached; not owned
    Portal_Entity_class* entity = nullptr; // the portal's entity in its space, or null
    uint32_t target = 0;                   // location id of the target space
    uint32_t door = 0;                     // the door's entity id with PORTAL_HAS_DOOR, else 0
    Matrix3D rotation = Matrix3D::Identity();
    Vector3D translation;

    // R p + t.
    Vector3D Apply(const Vector3D& p) const;
};

// True while a network game runs; the game sets it. Portals with PORTAL_NETWORK_ONLY are closed
// otherwise.
extern bool Space_Network_Game_Running;

// The portal has PORTAL_LEADS and is not closed by PORTAL_NETWORK_ONLY outside a network game.
bool Portal_Leads_Somewhere(const WorldPortal& portal);

// The portal's target space from the current geometry storage (Get_Location_Space with the
// storage flags), or null when there is no storage or no such space.
Space_class* Portal_Target(const WorldPortal& portal, uint32_t storage_flags);

// Reads one portal record at the file's position. False at the first short read.
bool Read_WorldPortal(WorldPortal& portal, FileClass& file);

// The entity of a portal in its space: type 16, flags 0x40 (never propagated itself), whose
// sphere bounds the portal polygon. It points to its portal and the portal to it; the
// destructor clears the portal's pointer.
class Portal_Entity_class : public Space_Entity_class {
  public:
    Portal_Entity_class(WorldPortal* portal, const Sphere3D& sphere, Space_class* area);
    ~Portal_Entity_class() override;

    WorldPortal* Portal() const { return portal; }

  private:
    WorldPortal* portal;
};
