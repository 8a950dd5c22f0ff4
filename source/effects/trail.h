// CTrail: the one keeper of the marks that car tyres leave on the ground. A trail is a ribbon of
// at most TRAIL_POINTS points kept in a ring; a wheel owns a trail while its car exists, feeds
// it ground points with a strength, breaks it when the wheel lifts or stops sliding and starts
// a new strip on the next touch. Released trails stay visible for TRAIL_RELEASED_LIFE seconds at
// least and until their record is taken again. The object draws every ribbon once per frame,
// after the scene, as textured quads lying on the ground through the render device.
//
// The game object makes the one instance in its start-up (Install_Trail_Step) and owns it;
// Trail_Manager() names it (null when there is none). Loading a saved game empties it (Clear).
//
// Handles: AddTrail gives a handle that is never 0 and names its record together with the
// generation of the list; Clear (and every new manager) starts a new generation, so a handle
// from before is ignored by every operation rather than reaching a record someone else took
// since. Handles
// that name no record, and trails that are not active, are ignored everywhere.
//
// Units: metres and seconds, world frame with z up. Main thread only.
#pragma once

#include "core/math3d.h"
#include "kernel/execute_object.h"
#include "sys/random.h"

#include <bitset>
#include <cstdint>
#include <memory>
#include <vector>

class Texture_class;

constexpr int TRAIL_POINTS = 150;
constexpr int32_t TRAIL_PRIORITY = 1000;
constexpr int32_t TRAIL_DRAW_ORDER = 16;
constexpr float TRAIL_RELEASED_LIFE = 30.0f; // seconds a released trail with points is kept
constexpr float TRAIL_OWNED_LIFE = 1e20f;
// Segments fade by the distance of their middle from the camera: whole within 70 % of
// TRAIL_FADE_FAR x the device's zoom factor, left out from that reach on (metres;
// Distance_Fade_Factor of the physics step).
constexpr float TRAIL_FADE_FAR = 100.0f;
// The texture of the ribbons: mode 0 uses its upper half, mode 1 its lower half.
inline constexpr char TRAIL_TEXTURE[] = "trail.mt";
// The style words of the ribbons: textured, white diffuse, alpha from attribute 2; with a
// constant colour under the fog switch (the infravision colour of the device's fog distance),
// and without a texture (a dark grey stands in for it).
constexpr uint32_t TRAIL_POLYGON_FLAGS = 0x021f0004;
constexpr uint32_t TRAIL_UNTEXTURED_FLAGS = 0x021e0004;
constexpr float TRAIL_UNTEXTURED_GREY = 40.0f;

// One ribbon. Ring indices run modulo TRAIL_POINTS; the oldest point is ring_start.
struct Trail_Record {
    bool active = false;        // a wheel owns it
    bool drawn = false;         // it got a point since its record was taken
    bool free = false;          // its record may be taken again
    float life = 0;             // seconds; TRAIL_OWNED_LIFE while owned
    bool break_pending = false; // points are refused until the next strip start
    int point_count = 0;        // 0..TRAIL_POINTS
    int strip_count = 0;        // points laid since the current strip started
    int ring_start = 0;
    std::bitset<TRAIL_POINTS> breaks; // set: no segment from that point to the next
    Vector3D positions[TRAIL_POINTS];
    Vector3D sides[TRAIL_POINTS]; // half the ribbon's width across the path
    uint8_t brightness[TRAIL_POINTS] = {};
    uint8_t repeats[TRAIL_POINTS] = {}; // texture repeats along the segment ending at the point
    float intensity = 0;                // 255 x the intensity given at creation
    float width = 0;                    // full width
    int mode = 0; // 0: a point every 2 m of travel; 1: every 0.2 s (and on turns for both)
    float jitter = 0;
    Vector3D last_position;
    float last_time = 0;
    Vector3D last_segment;

    // The ring index of the k-th point from the oldest.
    int Index(int k) const { return (ring_start + k) % TRAIL_POINTS; }
    int Newest() const { return Index(point_count - 1); }
};

class CTrail : public ExecuteObject {
  public:
    // Empty, clock 0; takes the texture from the current texture manager when there is one and
    // becomes Trail_Manager() when none is set.
    CTrail();
    ~CTrail() override;

    // A trail (mode 0 or 1, full width, intensity 0..1, brightness jitter 0..1): the first
    // free record, else a new one. 0 when no record can be had.
    int32_t AddTrail(int mode, float width, float intensity, float jitter);
    // The wheel lets the trail go: kept TRAIL_RELEASED_LIFE seconds when it has points, else
    // free at once.
    void ReleaseTrail(int32_t handle);
    // Begins a new strip; the next point starts it.
    void StartStrip(int32_t handle);
    // Feeds the wheel's ground point with a strength of 0 or more (brightness = strength x
    // intensity, at most 255).
    void AddPoint(int32_t handle, const Vector3D& point, float strength);
    // Ends the strip at its newest point (faded out); nothing while the strip has no point.
    void BreakTrail(int32_t handle);
    // Deletes every record and starts a new generation of handles.
    void Clear();

    // Clock += frame time; puts itself on the frame's draw list.
    void Execute(float frame_time) override;
    // The ribbons through Render_Device (nothing without one).
    void Draw() override;

    // The record a handle names, or null.
    const Trail_Record* Find(int32_t handle) const;
    int Record_Count() const { return int(records.size()); }
    float Clock() const { return clock; }

  private:
    Trail_Record* Owned(int32_t handle);
    void Draw_Record(Trail_Record& t, Texture_class* format_texture, uint32_t flags,
                     const float color[3]);

    std::vector<std::unique_ptr<Trail_Record>> records;
    uint32_t generation; // 1..0x7FFF
    float clock = 0;
    float frame_time = 0;
    Texture_class* texture = nullptr;
    // The brightness jitter draws from its own generator, so marks never shift the game's
    // random sequence.
    sys::Random15 random{1};
};

// The game object's trail manager, or null.
CTrail* Trail_Manager();
// Registers the start-up step that makes the trail manager.
void Install_Trail_Step();
