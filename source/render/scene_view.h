// The view of the frame: where the scene is drawn from. The camera in use (the game camera, or
// the developer's free camera while it is active) writes these once per frame in its step; the
// scene renderer reads them when it draws the frame and hands the pose to the render device.
//
// Main thread only.
#pragma once

#include "core/math3d.h"

#include <cstdint>

class Space_class;

// World position of the eye (world units).
extern Vector3D Render_Camera_Position;
// Rows of the view's orientation (initially the identity).
extern Matrix3D Render_Camera_Orientation;
// The eye's motion this frame divided by the frame time (world units per second); the scene
// renderer's far distance grows with its forward part.
extern Vector3D Render_Camera_Velocity;
// The space the eye is in; null means the world root space. A space clears it when it is
// destroyed while named here. The scene renderer keeps the location named here in use (see
// scene/render_all.h), so that the world storage does not drop it under the camera.
extern Space_class* Render_Camera_Space;

// Switches of the scene renderer's world pass (0 off), set from the console: far polygons fade
// out ("FarTransparent") or into the fog colour ("FarFog"); every cell in the view is drawn
// without the occlusion test ("DisablePVS"); every visible cell's box is drawn as a wire box
// ("ShowVoids").
extern uint8_t Scene_Far_Transparent;
extern uint8_t Scene_Far_Fog;
extern uint8_t Scene_Disable_PVS;
extern uint8_t Scene_Show_Voids;
