// Viewport, projection, camera and object transforms of the render device (plain float state;
// the arithmetic is in camera.cpp as RenderDevice operations).
//
// Screen mapping: a point p of the current object frame projects to X = S0 . p + s0,
// Y = S1 . p + s1, Z = S2 . p + s2; screen x = X / Z, screen y = Y / Z, depth Z (view-space
// distance along the view axis, world units).
#pragma once

#include "core/math3d.h"

// Distance of the clip rectangle's edges inside the viewport's pixel edges. The drawing device
// samples pixel (i, j) at its centre (i + 0.5, j + 0.5), so the pixel edges themselves bound
// exactly the viewport's pixels: L = x0, R = x1, T = y0, B = y1. (A device that samples at
// integer coordinates would use 0.5 here.) Every clip, clamp and projection edge follows it.
constexpr float VIEWPORT_EDGE_INSET = 0.0f;

struct Camera_State {
    // Clip rectangle: L = x0 + inset, R = x1 - inset, T = y0 + inset, B = y1 - inset.
    float left = 0, right = 640, top = 0, bottom = 480;
    float center_x = 320, center_y = 240;
    float aspect = 1, inverse_aspect = 1;
    float fov = 0.4636480f;
    float focal = 1, inverse_focal = 1; // F and 1 / F (of the last Set_Viewport)
    // Side normals in view space (components along h, v, d), normalised.
    Vector3D side_normals[4];
    // Depth constants: near distance n, far constant, depth-buffer mapping A and Bd
    // (z = A Z / (Z + Bd)).
    float near_distance = 20.0f;
    float far_constant = 0.05f;
    float depth_a = 65535.0f;
    float depth_b = 10.0f;
    // Full-screen viewport switch and the saved edges.
    bool full_screen = false;
    float saved_left = 0, saved_right = 640, saved_top = 0, saved_bottom = 480;

    // Camera: position c and view rotation V (rows h, v, d).
    Vector3D position;
    Matrix3D view = Matrix3D::Identity();

    // Object transform cache (position starts far away so the first transform is never equal).
    Vector3D object_position{1e20f, 1e20f, 1e20f};
    Matrix3D object_orientation = Matrix3D::Identity();
    Vector3D camera_in_object;          // co
    Matrix3D object_to_view;            // W = V M
    Matrix3D view_to_object;            // transpose of W
    Vector3D view_offset;               // t = -W co
    Vector3D screen_rows[3];            // S0, S1, S2
    float screen_offset[3] = {0, 0, 0}; // s0, s1, s2

    // Relative camera frame of Set_Object_Transform_Relative (no reader).
    Vector3D relative_offset;
    Matrix3D relative_rotation = Matrix3D::Identity();
};

// Writes the camera's position and orientation rows to the log as lines that can be pasted
// back into a test (logged when a polygon cannot be cut or drawn).
void Log_Camera_State(const Camera_State& camera);
