// Wire debug markers drawn into the 3D scene through the render device's world lines
// (RenderDevice::Draw_Line_3D), so they are transformed by the current camera and clipped by
// the active planes: a cross at a point, an axis-aligned box and an oriented box.
//
// Box colours are packed 0xRRGGBB (bits 24-31 ignored); the line colour handed to the device is
// red, green, blue in 0..255 with alpha 0. The box helpers first set Wire_Render_State on the
// device and leave it set; the cross draws under whatever state the caller set.
//
// Line order (callers that record lines rely on it):
// - cross: along x, then y, then z, each from p - s to p + s;
// - axis-aligned box (min x0 y0 z0, max x1 y1 z1): on the face z0 the x edges at y0 and y1,
//   then the y edges at x0 and x1; the same four on the face z1; then the z edges at (x0, y0),
//   (x0, y1), (x1, y0), (x1, y1);
// - oriented box (corners c + sx hx a0 + sy hy a1 + sz hz a2, axes a0..a2 the matrix rows):
//   the four a2 edges at (sx, sy) = (-,-), (-,+), (+,-), (+,+); the four a0 edges at
//   (sy, sz) = (-,-), (+,-), (-,+), (+,+); the four a1 edges at (sx, sz) in that same order;
//   each edge from its - end to its + end.
//
// Stateless; main thread, inside a draw step.
#pragma once

#include "core/bounds.h"
#include "core/math3d.h"
#include "render/render_state.h"

#include <cstdint>

class RenderDevice;

// Depth test and write, no fog, texture blend 2, no blending, alpha 1, no textures.
extern const Render_State_Record& Wire_Render_State;

// Three lines through the point through the global render device (nothing without one);
// colour: red, green, blue, alpha in 0..255, or null for the device's default.
void Draw_Wire_Cross(const Vector3D& point, float half_size, const float* color);
// One line between two world points under the wire state, through the global render device
// (nothing without one); colour as for the cross.
void Draw_Wire_Line(const Vector3D& from, const Vector3D& to, const float* color);
void Draw_Wire_Box(const Box3D& box, RenderDevice& device, uint32_t color);
void Draw_Wire_Oriented_Box(const OrientedBox3D& box, RenderDevice& device, uint32_t color);
// The same with the line colour given as red, green, blue, alpha in 0..255.
void Draw_Wire_Oriented_Box(const OrientedBox3D& box, RenderDevice& device, const float* rgba);
