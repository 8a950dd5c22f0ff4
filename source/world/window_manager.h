// Lit building windows: the window shapes read from small window models and the window
// instances that the world storage places when it loads a cell.
//
// CWindowManager is the engine object "Window Manager" (kernel priority 1000). It keeps one
// Window_Model per window model file of the world (LoadWindowModels) and a pool of
// CWindowInstance objects, 256 to a chunk, that CreateWindow hands out and that come back when
// the spatial database removes them from their space (the instance carries SENT_DISMISS, so
// spaces call Remove_From_Space instead of deleting it). The world pass collects the lit
// instances of the visible cells and, at night, asks the manager to draw them (Draw_Windows):
// each window is a textured quad in front of its facade, drawn only from the front, opaque up
// to the frame's fog start and fading out with the device's per-vertex fog beyond it.
//
// Window model: a model whose first node's element is a compound (kind 200) whose first level
// of detail holds exactly two triangles with the same texture; the triangles share two corners
// and give the quad's four corners in the order: first shared corner, corner of the first
// triangle only, second shared corner, corner of the second triangle only. Corners are pushed
// 0.01 along the first triangle's stored normal (so the quad stands in front of the wall) and
// carried into the model frame by the first node's transform.
//
// Decisions kept here:
// - the instances' kind word (1024) is a field of CWindowInstance; the world pass tells window
//   instances from other entities with As_Window_Instance;
// - the texture of a window model is resolved through the current texture manager when it is
//   read (model texture references hold no drawable handles here); a model read while no
//   texture manager exists stays without texture until OnRenderInit finds one;
// - OnRenderInit gives back the texture it held before it asks for the texture again;
// - a shape whose two triangles do not share exactly two corners among the vertex records 0 to
//   3 (so that the four corners cannot all be told apart) is a model without usable window
//   shape, as is one whose triangles name vertex records beyond the element's, one whose
//   stored normal is zero and one whose corners are not finite in the model frame;
// - the placement angles are read as signed 16-bit values in units of 2 pi / 8192;
// - the frame's fog start and the world layer's wireframe switch reach Draw_Windows as
//   arguments (the scene renderer owns both);
// - Draw_Windows itself keeps to the night (its callers ask only at night; by day it draws
//   nothing whoever asks); it leaves the device's fill mode solid again when it is done, and
//   gives the quad corners a vertex stamp other than the device's current one, so they are
//   projected even before the device's first cache invalidation (whose stamp is 0);
// - the night switch takes its generator and the share of lit windows from its caller.
//
// The file belongs to the world library (the lit windows stand on the spatial database and the
// models, above the renderer).
// Ownership: the manager owns its models (their texture references and name copies) and the
// instance chunks; an instance lives in a chunk from CreateWindow until Remove_From_Space. The
// manager must outlive every instance it made (the world storage removes them when its cells
// go; the manager's destructor dismisses any instance still in a space).
//
// Main thread only.
#pragma once

#include "core/math3d.h"
#include "kernel/execute_object.h"
#include "space/space_entity.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

class Space_class;
class Texture_class;
class CWindowManager;
namespace sys {
class Random15;
}

inline constexpr const char* WINDOW_MANAGER_NAME = "Window Manager";
constexpr int32_t WINDOW_MANAGER_PRIORITY = 1000;
constexpr int WINDOW_CHUNK_INSTANCES = 256;
// The instances' spatial type code, database flags and kind word.
constexpr uint32_t WINDOW_INSTANCE_TYPE = 64;
constexpr uint32_t WINDOW_INSTANCE_FLAGS = SENT_DISMISS | SENT_NO_PROPAGATE | SENT_IN_LEAVES;
constexpr uint16_t WINDOW_INSTANCE_KIND = 1024;
// Distance the corners stand in front of the facade, along the window's normal.
constexpr float WINDOW_FACADE_OFFSET = 0.01f;
// Format words of the window quads: opaque, faded by alpha, faded toward the fog colour.
constexpr uint32_t WINDOW_FORMAT_OPAQUE = 0x5E1E0081u;
constexpr uint32_t WINDOW_FORMAT_FADED = 0x5E1E0084u;
constexpr uint32_t WINDOW_FORMAT_FOGGED = 0x5E1E00C4u;
// A faded alpha below this draws nothing.
constexpr float WINDOW_MINIMUM_ALPHA = 8.0f;

// One corner of a window shape: position relative to the shape's centre (model frame) and
// texture coordinates.
struct Window_Corner {
    float x = 0, y = 0, z = 0, u = 0, v = 0;
};

// The window shape of one window model file.
struct Window_Model {
    std::string texture_name;         // empty: none
    Texture_class* texture = nullptr; // null: placements of this model make no window
    Window_Corner corners[4];         // ring order (see the file comment)
    Vector3D normal;                  // unit, model frame
    float plane_distance = 0;         // corners[0] . normal
    Vector3D center;                  // model frame
    float radius = -1;
};

// What CreateWindow reads of a window placement of a cell.
struct Window_Placement_Record {
    Vector3D position;             // world
    int16_t angles[3] = {0, 0, 0}; // 2 pi / 8192 units
    uint8_t model_index = 0;       // into the manager's models
};

// A lit window placed in the world: a spatial entity of its own (type 64, flags
// WINDOW_INSTANCE_FLAGS) whose sphere encloses the quad. Made only by CWindowManager.
class CWindowInstance : public Space_Entity_class {
  public:
    // The database part, then the instance goes back to its manager's pool; the object must
    // not be touched afterwards.
    void Remove_From_Space() override;
    // True while lit, whatever the distance (a switched-off window is never collected).
    bool Is_In_Range(float squared_distance) override;
    // The strength the world pass reads: 255 lit, 0 off.
    uint8_t Strength() const { return (lit & 1) ? 255 : 0; }

    Matrix3D orientation = Matrix3D::Identity();
    uint64_t plane_mask = 0; // written by the world pass when it collects the instance
    uint8_t model_index = 0;
    uint8_t lit = 1; // bit 0
    uint16_t kind_word = WINDOW_INSTANCE_KIND;

  private:
    friend class CWindowManager;
    CWindowInstance(CWindowManager* manager, uint32_t slot, const Sphere3D& sphere,
                    Space_class* space, const Matrix3D& orientation, uint8_t model_index);
    ~CWindowInstance() override = default;
    CWindowManager* manager;
    uint32_t slot; // chunk index x 256 + place in the chunk
};

// The window instance behind a spatial entity, or null for any other entity.
CWindowInstance* As_Window_Instance(Space_Entity_class* entity);

class CWindowManager : public ExecuteObject {
  public:
    // Allocates the first instance chunk and becomes Window_Manager().
    CWindowManager();
    // Frees the models' textures and the chunks; an instance still in a space is taken out
    // of it first. Clears Window_Manager().
    ~CWindowManager() override;

    void Execute(float frame_time) override {}
    void OnDayNightChange() override {}
    // For every model with a texture name: its texture again from the current texture manager.
    void OnRenderInit() override;

    // Empties the model list, then reads one model per name, in order; a name that gives no
    // usable window shape logs "Something wrong with window '%s'" and keeps an empty record.
    void LoadWindowModels(const std::vector<std::string>& names);
    // A new instance in the space for the placement, or null when its model has no texture
    // (or the index names no model).
    CWindowInstance* CreateWindow(const Window_Placement_Record& placement, Space_class* space);
    // At night (the game clock's day flag "IsDay" clear) draws the windows of the list from
    // `start` on through the render device; by day nothing. Fog start is the frame's (world
    // units along the view axis), wireframe the world layer's switch.
    void Draw_Windows(std::span<CWindowInstance* const> list, int start, float fog_start,
                      bool wireframe = false);
    // The night switch: every instance in use is lit when a draw of the generator is below
    // lit_fraction x 32768, else switched off.
    void Switch_Lit_At_Random(sys::Random15& random, float lit_fraction);

    const std::vector<Window_Model>& Models() const { return models; }
    int In_Use() const { return in_use; }
    int Chunk_Count() const { return int(chunks.size()); }
    // The instances in use (chunk order).
    std::vector<CWindowInstance*> Instances() const;

  private:
    friend class CWindowInstance;
    struct Chunk;
    void Give_Back(uint32_t slot);
    uint32_t Take_Slot();
    void* Slot_Storage(uint32_t slot) const;
    void Release_Textures();

    std::vector<Window_Model> models;
    std::vector<std::unique_ptr<Chunk>> chunks;
    int current_chunk = 0;
    int next_unused = 0;              // in the current chunk
    std::vector<uint32_t> free_slots; // returned slots; the last is the head
    int in_use = 0;
};

// The one manager while it exists, else null.
CWindowManager* Window_Manager();

// The engine's creation of the manager (the game object's start-up calls it with the sky dome).
CWindowManager* Create_Window_Manager();
