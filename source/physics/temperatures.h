// Part temperatures of physical entities: what the heat code (temperatures.cpp) needs from the
// systems above it.
//
// Every part of a physical entity's model carries a temperature (CModelNode::temperature,
// degrees). Hits, impacts, fires and "heat" events raise it and list the part in the entity's
// heated-part list; each frame Dynamic_Entity_class::UpdateHeatGlow moves the listed parts
// towards their target (the hull's own temperature while the body is warm, the ambient
// temperature otherwise), faster under water. A part hot enough catches fire, a cooling one's
// fire is put out, and a part near its ignition temperature takes damage. The renderer draws
// the glow from the temperature.
//
// The hull's own temperature is CBodyDesc::stamp (25 degrees by default). A part's material is its
// element's common material; a part without an element or with a material outside the table ignites
// at 200 degrees and never catches fire.
//
// Temperatures stand still while the car calibration runs (Rigid_Step().experiment). The heat
// damage of a part reaches the entity through the replication's part owner
// (Replication_Services().part_owner; without it the damage works on the part's hull alone).
//
// Main thread only.
#pragma once

#include <cstdint>

class CBodyDesc;
class CModel;
class Dynamic_Entity_class;

// The fire system as the heat code sees it: fires on model parts are opaque handles, kept in
// the part's fire link (CModel::AttachFire). Null hooks: the service does not exist (without
// start_fire no part ever catches fire).
struct Part_Fire_Services {
    // A new fire burning that part of the entity's model; null when none was made. The heat
    // code attaches it to the part.
    void* (*start_fire)(Dynamic_Entity_class& entity, uint16_t part) = nullptr;
    // True while the fire is being put out (its flames dying).
    bool (*going_out)(void* fire) = nullptr;
    // Cancels the putting out (the fire decides whether it can still burn).
    void (*relight)(void* fire) = nullptr;
    // Starts putting the fire out.
    void (*put_out)(void* fire) = nullptr;
    // The fire's intensity, 0..1.5.
    void (*set_intensity)(void* fire, float intensity) = nullptr;
};

struct Heat_Services {
    // Degrees: the temperature of the surroundings (the target of a body that is not warm).
    float ambient_temperature = 25.0f;
    Part_Fire_Services fire;
};
Heat_Services& Temperature_Services();

// The own temperature of a part's hull (degrees).
float Hull_Own_Temperature(const CBodyDesc& hull);
// The ignition temperature and the smoke type of a part's material (200 and 0 when the part
// has no material in the table).
float Part_Ignition_Temperature(const CModel& model, uint16_t part);
int32_t Part_Smoke_Type(const CModel& model, uint16_t part);
