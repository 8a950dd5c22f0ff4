// CSkyDome: the sky of the outdoor world.
//
// A dome of nine rings around the camera carries one sky picture seen from below; a cloud
// picture scrolls across the same triangles where the dome is high enough; a flat ground disc
// reaches out to the horizon; and a band of four panorama pictures stands at the far plane in
// the directions where the city goes on. Everything is drawn at depth 1.0 (the far end of the
// depth range), so whatever the world pass draws afterwards lies in front of it.
//
// Geometry (built once by the constructor, in double precision): ring i (t = i / 8) has
// SKY_RING_VERTICES[i] vertices at horizontal distance d = E 0.3 t / (1.3 - t) from the axis
// (E = sqrt((2R + H) H), the distance of the horizon seen from the dome's top) and at height
// h = sqrt((R + H)^2 - d^2) - R (0 when negative) over a flat ground 10 units below the camera;
// R is the Earth radius and H the dome height, both in world units. Its texture coordinates
// map the sky picture over a disc of radius min(1, 1.3 t / (t + 0.3)), and its cloud value
// (0..255) is the strength of the clouds at that ring.
//
// Textures (through the current texture manager): by day "Sky-evn.mt" and "Cloudev.mt", by
// night "Sky-night.mt" and "Cloudev2.mt"; always "sand001.mt" (the ground) and "fon1.mt" ..
// "fon4.mt" (the panorama, one quarter of the circle each). A name that cannot be loaded falls
// back as the texture manager does ("no.mt", then the built-in "null").
//
// The one instance is made by the game object's "  Sky dome\n" creation step and registers
// with the kernel (name "Sky", priority 1000); Sky_Dome names it while it lives. The kernel
// runs its Execute (the clouds move) but never draws it: the world pass calls Draw when it
// draws the world space. While it lives it also resets its vertices' cache stamps whenever
// the render device's vertex-cache stamp wraps (the device's stamp-wrap callback).
//
// Main thread only.
#pragma once

#include "kernel/execute_object.h"
#include "render/clip.h"
#include "render/polygon.h"

#include <cstdint>
#include <memory>

class RenderDevice;
class TextureManager;
class Texture_class;

constexpr int SKY_RING_COUNT = 9;
constexpr int SKY_RING_VERTICES[SKY_RING_COUNT] = {1, 16, 16, 16, 16, 16, 32, 32, 32};
constexpr double SKY_CLOUD_FACTOR[SKY_RING_COUNT] = {1.0, 1.0, 0.9, 0.6, 0.3, 0, 0, 0, 0};
constexpr double SKY_EARTH_RADIUS = 6378245.0;
constexpr double SKY_DOME_HEIGHT = 5000.0;
// The dome's object frame lies this far below the camera (the ground disc's height).
constexpr float SKY_GROUND_BELOW_CAMERA = 10.0f;
// The panorama: 16 directions, four segments to a picture.
constexpr int SKY_PANORAMA_DIRECTIONS = 16;
// The first ring whose band is drawn only over its visible arc.
constexpr int SKY_FIRST_ARC_RING = 5;

// The texture handles, in member order.
enum Sky_Texture : int {
    SKY_TEXTURE_SKY,
    SKY_TEXTURE_CLOUDS,
    SKY_TEXTURE_GROUND,
    SKY_TEXTURE_PANORAMA_1,
    SKY_TEXTURE_COUNT = SKY_TEXTURE_PANORAMA_1 + 4
};
// The texture names by day and by night (the ground and panorama names are the same).
extern const char* const SKY_DAY_TEXTURES[SKY_TEXTURE_COUNT];
extern const char* const SKY_NIGHT_TEXTURES[SKY_TEXTURE_COUNT];

// Format words of the sky's polygons (render/polygon.h).
constexpr uint32_t SKY_FORMAT_FLAGS = 0x9F1E0001;          // kind 1, (u, v) from 0, opaque
constexpr uint32_t SKY_CLOUD_FORMAT_FLAGS = 0x841E0204;    // kind 4, (u, v) from 2, alpha from 4
constexpr uint32_t SKY_PANORAMA_FORMAT_FLAGS = 0x841E0004; // kind 4, (u, v) from 0, alpha 4
// Attribute masks of the clipper: u, v; u, v, cloud u, cloud v, value; u, v, value.
constexpr uint32_t SKY_ATTRIBUTES_PICTURE = 0x3;
constexpr uint32_t SKY_ATTRIBUTES_CLOUDS = 0x1F;
constexpr uint32_t SKY_ATTRIBUTES_PANORAMA = 0x13;
// Scale of the cloud picture over the dome's positions (texture units per world unit).
constexpr float SKY_CLOUD_SCALE = 0.00005f;

// A corner of a ring strip: texture coordinates, the cloud value (0..255) or panorama
// strength, and the vertex (owned by the dome).
struct Sky_Strip_Entry {
    float u = 0, v = 0;
    float value = 0;
    Device_Vertex* vertex = nullptr;
};

// A ring: n vertices and n + 1 strip entries (the last repeats the first vertex with the
// texture coordinates of the angle 2 pi).
struct Sky_Ring {
    int vertex_count = 0;
    std::unique_ptr<Device_Vertex[]> vertices;
    std::unique_ptr<Sky_Strip_Entry[]> strip;
};

// What the panorama asks of the world. Either entry may be null: no AI universe (every
// direction has strength 0) or no loaded cell.
struct Sky_World_Query {
    bool (*ai_universe_exists)() = nullptr;
    // The world storage holds the cell of this square (row * 256 + column) present and
    // loaded.
    bool (*cell_loaded)(int index) = nullptr;
};
// The process-wide query (the cell query filled by the creation step's installer, the AI
// universe's by the scene's services, Install_Scene_Services; tests set their own).
Sky_World_Query& Sky_World();

class CSkyDome : public ExecuteObject {
  public:
    // Builds the rings, loads the textures of the day flag (OnDayNightChange), becomes
    // Sky_Dome and takes the render device's stamp-wrap callback.
    CSkyDome();
    // Clears Sky_Dome (and the device's callback) and releases the textures.
    ~CSkyDome() override;

    // Moves the clouds: the offsets grow by frame_time x 10 / 256 (u) and frame_time x 5 / 256
    // (v) and stay in 0..1. A frame time that is not finite changes nothing.
    void Execute(float frame_time) override;
    // Draws the dome, the clouds, the ground disc and the panorama through Render_Device
    // (nothing without one), under the settings "DrawSky", "DrawClouds", "DrawFon",
    // "FarPlane" and "FonMinimumHeight".
    void Draw() override;
    // Releases the textures and loads those of the settings' day flag.
    void OnDayNightChange() override;
    // After a render re-initialisation: forgets the handles without releasing them, loads
    // them afresh and takes the new device's stamp-wrap callback.
    void OnRenderInit() override;

    void Release_Textures();
    // Sets the cache stamp of every dome and panorama vertex to 0.
    void Clear_Vertex_Stamps();
    // One dome triangle: clipped and drawn with the sky record, and a second time with the
    // cloud record when the clouds are on and any corner has a cloud value.
    void Draw_Triangle(const Sky_Strip_Entry& a, const Sky_Strip_Entry& b,
                       const Sky_Strip_Entry& c);

    // The strengths (0..255) of the 16 panorama directions around (cx, cy) for the far
    // distance F, and direction 16 repeating direction 0.
    void Compute_Panorama_Strengths(float cx, float cy, float far_distance,
                                    uint8_t strengths[SKY_PANORAMA_DIRECTIONS + 1]) const;

    // ---- read-only views for callers and tests -----------------------------------------

    const Sky_Ring& Ring(int i) const { return rings[i]; }
    double Ring_Height(int i) const { return heights[i]; }
    const Sky_Strip_Entry* Ground_Strip() const { return ground_strip.get(); }
    int Ground_Count() const { return ground_count; }
    const Sky_Ring& Panorama_Ring(int upper) const { return panorama[upper ? 1 : 0]; }
    Texture_class* Texture(int which) const { return textures[which]; }
    float Cloud_U() const { return cloud_u; }
    float Cloud_V() const { return cloud_v; }
    void Set_Clouds(float u, float v) { cloud_u = u, cloud_v = v; }
    // The visible arc (radians, a0 <= a1 <= a0 + 2 pi, a0 in 0..2 pi) of rings 5 to 8 found
    // by the last Draw.
    double Arc_Start(int ring) const { return arcs[ring][0]; }
    double Arc_End(int ring) const { return arcs[ring][1]; }
    // The first and last segment (before the modulo) of ring k's band drawn by the last Draw.
    int First_Segment(int ring) const { return segments[ring][0]; }
    int Last_Segment(int ring) const { return segments[ring][1]; }
    const uint8_t* Panorama_Strengths() const { return strengths; }

  private:
    void Load_Textures();
    void Find_Visible_Arcs();
    void Draw_Dome();
    void Draw_Ground();
    void Draw_Panorama();
    // A format record of the current colour with one of the textures.
    Polygon_Format Format(uint32_t flags, int texture) const;

    Texture_class* textures[SKY_TEXTURE_COUNT] = {};
    // The manager that gave the handles (they are released only to it).
    TextureManager* texture_owner = nullptr;
    // The device that calls Clear_Vertex_Stamps.
    RenderDevice* callback_device = nullptr;
    float cloud_u = 0, cloud_v = 0;
    double earth_radius = SKY_EARTH_RADIUS;
    double dome_height = SKY_DOME_HEIGHT;
    double heights[SKY_RING_COUNT] = {};
    Sky_Ring rings[SKY_RING_COUNT];
    int ground_count = 0;
    std::unique_ptr<Sky_Strip_Entry[]> ground_strip;
    Sky_Ring panorama[2]; // lower, upper

    // State of the last Draw.
    float color[3] = {255, 255, 255};
    uint64_t mask = 0;
    double arcs[SKY_RING_COUNT][2] = {};
    bool arc_found[SKY_RING_COUNT] = {}; // a plane crossing of the ring counted
    int segments[SKY_RING_COUNT][2] = {};
    uint8_t strengths[SKY_PANORAMA_DIRECTIONS + 1] = {};
};

// The sky dome while it exists, else null.
extern CSkyDome* Sky_Dome;
