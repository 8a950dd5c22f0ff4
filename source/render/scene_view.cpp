// The view of the frame: see scene_view.h.
#include "render/scene_view.h"

// Until a camera first writes these, the view sits at the world origin, unrotated and at rest.
Vector3D Render_Camera_Position{0.0f, 0.0f, 0.0f};
Matrix3D Render_Camera_Orientation = Matrix3D::Identity();
Vector3D Render_Camera_Velocity{0.0f, 0.0f, 0.0f};
Space_class* Render_Camera_Space = nullptr;
uint8_t Scene_Far_Transparent = 0;
uint8_t Scene_Far_Fog = 0;
uint8_t Scene_Disable_PVS = 0;
uint8_t Scene_Show_Voids = 0;
