// Touches: how a physical entity takes an impulse at a point (Dynamic_Entity_class::OnTouch).
// A touch on a part hanging on a parent pushes the parent; the light physics levels flatten or
// drop the impulse; a part that explodes on touch starts its explosion; a sticky part sticks;
// a body pinned by a hinge swings about the hinge point; any other body takes the impulse and
// its torque.
//
// The hinge of a body is this file's record, kept per entity in a table of the physics (the
// model only names the part that is the hinge point); the body's destructor drops it. The body is hinged while it is pinned
// (PHYSICS_PINNED) and has a record whose part exists in its model.
//
// Main thread only: the hinge table is unlocked.
#pragma once

#include "core/math3d.h"

#include <cstdint>

class CBodyDesc;
class CModel;
class Dynamic_Entity_class;

// Hull flags that the touch reads (CBodyDesc::hull_flags). A part explodes on touch when it
// has HULL_TOUCH_EXPLOSIVE together with the damage code's HULL_EXPLODES (0x8).
constexpr uint32_t HULL_TOUCH_EXPLOSIVE = 0x200000;
// With it the part explodes only when the other part's touch value reaches its threshold.
constexpr uint32_t HULL_TOUCH_CONDITIONAL = 0x400000;
// A sticky part sticks where it touches: pinned in the world, or hung on the other body's part
// through a new link node of this name.
constexpr uint32_t HULL_STICKY = 0x800000;
inline constexpr char ADHESION_LINK_NAME[] = "Adhesion link";

// What the touch compares for a conditional explosive part: the touching part's value and
// this part's threshold (the hull's first and second coefficients).
float Hull_Touch_Value(const CBodyDesc& hull);
float Hull_Touch_Threshold(const CBodyDesc& hull);

// Hinge flags: the body axes that turn (x, y, z), the axes whose angle is kept within limits,
// and a hinge that breaks instead of holding at a limit.
constexpr uint32_t HINGE_FREE_X = 0x1;
constexpr uint32_t HINGE_FREE_Y = 0x2;
constexpr uint32_t HINGE_FREE_Z = 0x4;
constexpr uint32_t HINGE_LIMITED_X = 0x10;
constexpr uint32_t HINGE_LIMITED_Y = 0x20;
constexpr uint32_t HINGE_LIMITED_Z = 0x40;
constexpr uint32_t HINGE_BREAKABLE = 0x400;
// The node name of the hinge point in a model (case ignored).
inline constexpr char HINGE_NODE_NAME[] = "hinge";

struct Hinge_Record {
    uint16_t part = 0; // the model node whose position (body coordinates) is the hinge point
    uint32_t flags = HINGE_FREE_Z;
    // Per body axis: the inertia that the torque turns against (0: a touch turns by a quarter
    // turn), the limits in degrees, the angle turned so far in radians.
    float inertia[3] = {0, 0, 0};
    float minimum[3] = {0, 0, 0};
    float maximum[3] = {0, 0, 0};
    float angles[3] = {0, 0, 0};
};

// A hinge about the body's z axis at the model's node named HINGE_NODE_NAME, turning against
// the body's z inertia within [minimum, maximum] degrees; false when the model has no such
// node.
bool Hinge_From_Model(const CModel& model, float minimum_degrees, float maximum_degrees,
                      bool breakable, Hinge_Record& out);
// The entity's hinge record (replacing one it had), its record, or none; forgetting it.
void Set_Hinge(const Dynamic_Entity_class& body, const Hinge_Record& hinge);
Hinge_Record* Find_Hinge(const Dynamic_Entity_class& body);
void Remove_Hinge(const Dynamic_Entity_class& body);
