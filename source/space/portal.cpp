// Portal records and the portal entities that stand for them in their spaces.
#include "space/portal.h"

#include "core/file.h"
#include "space/geometry_storage.h"
#include "space/space.h"

// Reads portal records from a file, decides whether a portal is open, and finds the space it leads
// to. A record starts without polygon or entity; a portal entity links itself to its record when
// built and unlinks when destroyed. The network-game switch is shared by every portal check.
bool Space_Network_Game_Running = false;

Vector3D WorldPortal::Apply(const Vector3D& p) const {
    Vector3D q = p;
    q.Rotate(rotation);
    return q + translation;
}

bool Portal_Leads_Somewhere(const WorldPortal& portal) {
    if (!(portal.flags & PORTAL_LEADS))
        return false;
    return !(portal.flags & PORTAL_NETWORK_ONLY) || Space_Network_Game_Running;
}

Space_class* Portal_Target(const WorldPortal& portal, uint32_t storage_flags) {
    Geometry_Storage_class* storage = Geometry_Storage();
    return storage ? storage->Get_Location_Space(portal.target, storage_flags) : nullptr;
}

bool Read_WorldPortal(WorldPortal& portal, FileClass& file) {
    uint8_t skipped;
    uint16_t word;
    if (!file.Read_Byte(portal.flags))
        return false;
    for (int i = 0; i < 3; ++i)
        if (!file.Read_Byte(skipped))
            return false;
    // The || chain runs left to right and stops at the first failure, so its order must match the
    // record's layout.
    if (!file.Read_UInt32(portal.polygon_index) || !file.Read_UInt32(portal.target) ||
        !file.Read_UInt16(word) || !portal.translation.Read(file) ||
        !portal.rotation.Read(file, true))
        return false;
    portal.door = 0;
    // The extra word exists only with this flag; reading it otherwise would shift every later read
    // by four bytes.
    if ((portal.flags & PORTAL_HAS_DOOR) && !file.Read_UInt32(portal.door))
        return false;
    portal.polygon = nullptr;
    portal.entity = nullptr;
    return true;
}

Portal_Entity_class::Portal_Entity_class(WorldPortal* portal_, const Sphere3D& sphere,
                                         Space_class* area)
    : Space_Entity_class(sphere, area, ENTITY_TYPE_PORTAL, SENT_NO_PROPAGATE), portal(portal_) {
    if (portal)
        portal->entity = this;
}

Portal_Entity_class::~Portal_Entity_class() {
    // Clears the link only if it still names this entity, so a later entity of the same portal
    // keeps its own.
    if (portal && portal->entity == this)
        portal->entity = nullptr;
}
