// The AI network overlay: a developer view of the AI world that belongs to a space, drawn by the
// world pass after the space's cells while any of the settings DrawAIRoads, DrawAIWalkways or
// DrawAICells is on (the console switches them):
//   - DrawAIRoads: each road section of the cells around the player once, its outline from its
//     left to its right lane border and from its start to its end, 0.03 m above the section, in
//     (150, 150, 150), and a line along each inner lane border;
//   - DrawAIWalkways: each walkway's outline the same way in (250, 180, 100);
//   - DrawAICells: the grid squares from 10 before to 10 after the player's square in both
//     directions (clamped to the grid), four lines each at height 8.5, in (100, 200, 250).
// The cells around the player: the whole grid of a small world, else the player's square and 5
// on each side (the universe's player square; square 0 while it is unknown).
//
// Lines only (world lines of the render device: transformed by the camera, clipped by its
// planes); colours red, green, blue, alpha in 0..255. Main thread, inside a draw step.
#pragma once

#include "ai/ai_geometry.h"
#include "core/math3d.h"

#include <vector>

class AIWorldSmall;
class Space_class;

struct AI_Overlay_Line {
    Vector3D from, to;
    float color[4];
};

// The overlay's lines of the AI world in the order above (roads, walkways, cells), with the
// player's square given; the switches as in the settings.
std::vector<AI_Overlay_Line> AI_Overlay_Lines(const AIWorldSmall& world, int32_t player_column,
                                              int32_t player_row, bool roads, bool walkways,
                                              bool cells);
// The obstacles of the overlay (DrawAIObstacles): every lawn outline of the cells of the same
// window as the roads once, as walls from 20 below to 25 above the height of the walkway under
// its first knot (0 without one): each edge's bottom and top line and the upright at its start,
// in (180, 250, 100). Only on `camera_level` (-1: every level).
std::vector<AI_Overlay_Line> AI_Obstacle_Lines(const AIWorldSmall& world, int32_t player_column,
                                               int32_t player_row, int camera_level);
// The AI paths of a car, drawn by the car while DrawCarAI or DrawCarPaths is on, at the height
// z (the car's): the steering arrow along the heading (a shaft 3 m long and a head, in
// (250, 100, 50)); with `paths` a line from the car to its target and the route on through
// its waypoints in (100, 103, 150), each waypoint marked by a cross of 0.5 m in
// (100, 103, 250), and at each waypoint the signs of its route-step flags
// (Car_Step_Sign_Lines, along the way from the previous point);
// with a loose threat (a car off the road graph within reach ahead) the corridor to it, in
// (150, 100, 250), from the car's front along the heading as wide as the car's right side to
// each side and as long as the threat's distance (the far side at the threat car's height
// `threat_z`), and a cross of 0.5 m in (200, 0, 0) where each side of the threat car's box
// enters it; with `pedal` the pedal sign under the car, 0.22 m above the ground at
// `ground`: a forward triangle in (16, 20, 200) while it accelerates, a backward one in
// (200, 23, 20) while it brakes, nothing while it coasts.
class CCarAI;
std::vector<AI_Overlay_Line> Car_AI_Path_Lines(const CCarAI& ai, float z, float ground, bool paths,
                                               bool pedal, float threat_z = 0);

// The signs of a waypoint's route-step flags (STEP_*, car_ai.h) at the point `at`, reached
// along the unit way `way`; N is the way's right normal, heights are added to the point's:
// PortalAfter a closed diamond through 2 m up, 0.5 N + 1.5 m, 1 m up and -0.5 N + 1.5 m in
// (250, 250, 100); JunctionAfter a cross, upright from 3 m to 2 m and across from 0.5 N to
// -0.5 N at 2.5 m, in (100, 250, 100); NoChange an X from 0.5 N + 4 m to -0.5 N + 3 m and
// from 0.5 N + 3 m to -0.5 N + 4 m in (250, 100, 200); and the change glyph (Q + 0.5 N + 2 m
// to Q - 0.5 N + 1 m, Q + 1 m to Q - 0.5 N + 1 m, Q - 0.5 N + 1.5 m to Q - 0.5 N + 1 m) at the
// point Q `change_by` back along the way for ChangeByHere in (250, 100, 200), `change_start`
// back for ChangeEnds in (100, 250, 100) and half the stretch's `length` back for
// SpontaneousChange in (100, 103, 250).
std::vector<AI_Overlay_Line> Car_Step_Sign_Lines(const Vector3D& at, const DPoint2& way,
                                                 uint32_t flags, float change_by,
                                                 float change_start, float length);

// The car's physics level marker, drawn by the car while DrawPhysicsLevel is on: three
// squares of side 0.6 m centred 2 m above the car's position in world axes (one horizontal,
// one in the y-z plane, one in the x-z plane), four lines each, coloured by the level: 1
// (10, 250, 10), 2 (250, 250, 10), 3 (250, 10, 10); (10, 10, 250) whatever the level while the
// physics flags have 0x4 (simplified) or 0x8. Alpha 200.
std::vector<AI_Overlay_Line> Car_Physics_Level_Lines(const Vector3D& position, int level,
                                                     uint32_t physics_flags);

// The span a car's parking reservation holds (the lane driver's `reservation`), drawn by the
// car while DrawCarObstacles is on: nothing unless the reservation is on a road section; else
// the first run of set bits of its lane mask, from bit i up to bit j (not included; 32 when the
// run reaches the top bit), spans across (i - 16) w to (j - 16) w (w the section's lane width;
// later runs are not drawn). At the reservation's rear and at its front along position a gate
// across that span: an upright rectangle from z - floor_offset to z + floor_offset (z the
// car's height, floor_offset the height of its origin above the ground), four lines in
// (100, 103, 84), alpha 200.
class DRoadUser;
std::vector<AI_Overlay_Line> Car_Reserved_Span_Lines(const DRoadUser& reservation, float z,
                                                     float floor_offset);
// A wire cube marker: the square of side `size` centred on `at` and the same square `height`
// above it, joined at the corners (12 lines) in the colour (red, green, blue, alpha 0..255).
std::vector<AI_Overlay_Line> Marker_Cube_Lines(const Vector3D& at, float size, float height,
                                               const float* rgba);
// Drawn with the reserved span while the player drives the car: the cube (0.6, 0.5) in
// (100, 250, 100) at the point where a human gets out of it (GetCarExitPoint).
std::vector<AI_Overlay_Line> Car_Exit_Point_Lines(const Vector3D& exit_point);

// The overlay of the space's AI world through the global render device (nothing without one,
// without an AI world or with every switch off).
void Draw_AI_Overlay(Space_class* space);
// Makes the world pass draw it.
void Install_AI_Overlay();
