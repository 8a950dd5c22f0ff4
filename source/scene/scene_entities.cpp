// The entities, lit windows and light halos of the world pass: their gathering from the visible
// cells, the sort by draw key, the drawing and the depth-buffer test of the halos
// (scene_pass.h).
#include "scene/scene_pass.h"

#include "core/settings.h"
#include "entity/model_entity.h"
#include "kernel/takt_meter.h"
#include "model/model.h"
#include "model/model_library.h"
#include "render/render_device.h"
#include "render/scene_view.h"
#include "render/span_buffer.h"
#include "shadow/shadow_projector.h"
#include "space/geometry_storage.h"
#include "space/space.h"
#include "space/space_entity.h"
#include "space/world_space.h"
#include "world/geometry_storage.h"
#include "world/light_source.h"
#include "world/window_manager.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// Tick counter of the entities' own draw.
constexpr int TAKT_ENTITY_DRAW = 3;

// The entity's registration in `space`, or null. The world holds its entities' links in its
// grid cells (and its outside space), which count as the world here.
const Space_Link* Link_Into(const Space_Entity_class* entity, const Space_class* space) {
    // An exact match on the link's space is tried first, then the world behind a cell's space. An
    // entity that spans several squares of the world has several matching links, and the first in
    // its list is returned, whichever cell is being gathered.
    for (const Space_Link* link = entity->Links(); link; link = link->entity_next) {
        if (link->space == space)
            return link;
        if (auto* cell = dynamic_cast<const SubLocation_Space_class*>(link->space))
            if (cell->world == space)
                return link;
    }
    return nullptr;
}

// The space an entity is drawn in as it stands: its owner, or for a parked one the stub of its
// location.
Space_class* Own_Space(Space_Entity_class* entity) {
    return (entity->flags & SENT_PARKED) ? Space_Entity_class::Get_Space(entity) : entity->Owner();
}

// The draw key as the sort reads it: the byte unsigned, so that the default 128 of ordinary
// entities comes before the small keys of the effects drawn over them (fires 20, explosions 10,
// the laser spot 4, light cones 1).
int Draw_Key(const Space_Entity_class* entity) {
    return uint8_t(entity->draw_byte);
}

// A light's intensity as the halos read it: 0 when it is off.
float Light_Intensity(const Light_class& light) {
    if (auto* omni = dynamic_cast<const Omni_Light_class*>(&light))
        return omni->Intensity;
    return light.Intensity64;
}

} // namespace

using Pass = Render_All_class::Pass;

// Sorts in place into descending key order by splitting ranges around a middle key, with a list of
// open ranges instead of recursion. Keys 20, 128, 1 take 128 as the first pivot, become 128, 20,
// 1, and leave the range of the last two to look at. Entities with equal keys may change places,
// so nothing may rely on their gathering order.
void Sort_By_Draw_Key(std::span<Space_Entity_class*> entities) {
    if (entities.size() < 2)
        return;
    // The bounds are signed because the lower index can step below the start: two entities with
    // keys 5 and 3 end their first split with j at -1.
    std::vector<std::pair<ptrdiff_t, ptrdiff_t>> ranges{{0, ptrdiff_t(entities.size()) - 1}};
    while (!ranges.empty()) {
        auto [low, high] = ranges.back();
        ranges.pop_back();
        const int pivot = Draw_Key(entities[size_t(low + (high - low) / 2)]);
        ptrdiff_t i = low, j = high;
        while (i <= j) {
            // Both scans stop on a key equal to the pivot, so the pivot itself, or a key already
            // swapped past it, keeps them inside the range.
            while (Draw_Key(entities[size_t(i)]) > pivot)
                ++i;
            while (Draw_Key(entities[size_t(j)]) < pivot)
                --j;
            if (i <= j)
                std::swap(entities[size_t(i++)], entities[size_t(j--)]);
        }
        if (low < j)
            ranges.push_back({low, j});
        if (i < high)
            ranges.push_back({i, high});
    }
}

// Appends to the lists that all nested spaces share, behind the starts that Begin_Space_Entries
// noted. An entity listed in several leaves is judged once, with the clip mask of the first
// visible cell that holds it.
void Pass::Gather_Cell_Entities(Space_class* space, const std::vector<Visible_Cell>& visible,
                                std::vector<Gathered_Portal>& near_list,
                                std::vector<Gathered_Portal>& far_list,
                                Scene_Walk_Statistics& stats) {
    std::vector<Space_Entity_class*> marked;
    for (const Visible_Cell& v : visible) {
        if (!v.cell || !v.cell->leaf)
            continue;
        for (Leaf_Link* l = v.cell->leaf->list.head; l; l = l->list_next) {
            Space_Entity_class* entity = l->entity;
            if (!entity || (entity->flags & SCENE_ENTITY_GATHERED))
                continue;
            // Set before the tests, so that an entity turned down here is not tested again in the
            // next cell. It is remembered in marked even when it fails, or the flag would outlive
            // this gathering.
            entity->flags |= SCENE_ENTITY_GATHERED;
            marked.push_back(entity);
            const Space_Link* link = Link_Into(entity, space);
            if (!link)
                continue;
            // The sphere belongs to the link and so lies in the coordinates of the space being
            // drawn, which the entity's own sphere need not do.
            const Sphere3D sphere = Link_Sphere(link);
            const Vector3D d = sphere.center - camera;
            if (!entity->Is_In_Range(d.Dot(d)))
                continue;
            // A copy, because the clip test takes the mask by reference and the next entity of the
            // cell has to start from the cell's own.
            uint64_t mask = v.mask;
            if (!device->Sphere_In_Clip_Planes(sphere, mask))
                continue;
            if (!Scene_Disable_PVS && !owner.spans->Test_Sphere(sphere.center, sphere.radius))
                continue;
            if (CWindowInstance* window = As_Window_Instance(entity)) {
                // Windows are drawn together by the window manager later, so the mask found here
                // is left on the window for that draw.
                window->plane_mask = mask;
                pass_windows.push_back(window);
            } else {
                Gather_Entity_Portals(entity, Own_Space(entity) == space ? nullptr : link->view,
                                      near_list, far_list, stats);
                Gather_Entity_Lights(entity);
                pass_entities.push_back(entity);
            }
        }
    }
    // The flags must be down before any other space is gathered: a mirror draws the same space
    // again and has to find the same entities.
    for (Space_Entity_class* entity : marked)
        entity->flags &= ~SCENE_ENTITY_GATHERED;
}

// Chooses the placement: plain drawing in the entity's own space, the link's view elsewhere.
// Without a link into the space nothing is drawn; with a link that has no view the entity is drawn
// as it stands.
void Pass::Draw_Pass_Entity(Space_Entity_class* entity, Space_class* space) {
    if (Own_Space(entity) == space) {
        Takt_Start(TAKT_ENTITY_DRAW);
        entity->Draw();
        Takt_Stop(TAKT_ENTITY_DRAW);
        return;
    }
    const Space_Link* link = Link_Into(entity, space);
    if (!link)
        return;
    if (!link->view) {
        entity->Draw();
        return;
    }
    const View_Transform& view = *link->view;
    if (auto* shadow = dynamic_cast<CShadowProjector*>(entity)) {
        // The transform that carries the owner's space into the drawn one.
        Rigid_Transform portal;
        // The view gives the place where the sphere's centre lands, so the translation is that
        // place less the rotated centre. Unrotated, a centre at x = 10 shown at x = 110 gives a
        // translation of 100.
        portal.rotation = view.rotation;
        const Vector3D& p = entity->Sphere().center;
        portal.position =
            view.position - Vector3D{view.rotation.Row(0).Dot(p), view.rotation.Row(1).Dot(p),
                                     view.rotation.Row(2).Dot(p)};
        shadow->Draw_In_Space(space, &portal);
    } else if (auto* model = dynamic_cast<Model_Entity_class*>(entity)) {
        // The model draw turns the entity's own orientation by the placement's rotation.
        Entity_Placement placement;
        placement.position = view.position;
        placement.rotation = view.rotation;
        model->Draw(&placement);
    } else {
        entity->Draw();
    }
}

// Draws what was gathered since the last Begin_Space_Entries. The entry stays on the stack,
// because Draw_Halo_Lights still needs its light start and removes it.
void Pass::Draw_Pass_Entities(Space_class* space) {
    if (entry_starts.empty())
        return;
    const Entry_Starts start = entry_starts.back();
    if (!Settings().IsDay && pass_windows.size() > start.windows)
        if (CWindowManager* windows = Window_Manager())
            windows->Draw_Windows(pass_windows, int(start.windows), Scene_Fog_Start);
    // Covers just the tail that belongs to this space: with 12 entities gathered and a start of 9,
    // the last three are sorted and drawn. It points into the vector, so nothing may be appended
    // while it is in use.
    std::span<Space_Entity_class*> mine(pass_entities.data() + start.entities,
                                        pass_entities.size() - start.entities);
    // The models draw with the library's materials and this space's reflection map; what was
    // there before comes back after, so nothing outlives the pass.
    Model_Draw_Hooks& hooks = Model_Draw_Services();
    const CMaterialTable* materials = hooks.materials;
    Texture_class* reflection = hooks.reflection_texture;
    CGameModelLibrary* library = Game_Model_Library();
    hooks.materials = library ? &library->materials : nullptr;
    hooks.reflection_texture = Scene_Pass_Glare_Texture;
    Sort_By_Draw_Key(mine);
    for (Space_Entity_class* entity : mine)
        Draw_Pass_Entity(entity, space);
    hooks.materials = materials;
    hooks.reflection_texture = reflection;
}

// The three lists work as stacks for spaces seen through portals. Each entry noted here is taken
// off, and the lists cut back to it, by Draw_Halo_Lights.
void Pass::Begin_Space_Entries() {
    entry_starts.push_back({pass_entities.size(), pass_windows.size(), pass_lights.size()});
}

// World lights are taken without a clip or intensity test; the depth test in Draw_Halo_Lights
// decides what is seen. The pointers stay owned by the storage.
void Pass::Gather_World_Lights() {
    if (!Settings().Halo)
        return;
    if (const World_Geometry_Storage* storage = global_geometry_storage)
        for (const std::unique_ptr<Light_class>& light : storage->World_Lights())
            pass_lights.push_back(light.get());
}

void Pass::Gather_Entity_Lights(Space_Entity_class* entity) {
    if (!Settings().Halo)
        return;
    const Model_Entity_Fields* fields = entity->Model_Fields();
    if (!fields)
        return;
    // A lit light inside the clip planes has a halo.
    auto add = [&](Light_class* light) {
        // A light that is off gets no flare point and its fade record is not renewed, so after a
        // pause its halo starts again from 0.
        if (!light || Light_Intensity(*light) == 0)
            return;
        // The light's range sphere is not the entity's sphere, so the mask worked out for the
        // entity cannot be carried over.
        uint64_t mask = 0;
        if (device->Sphere_In_Clip_Planes(Sphere3D(light->Position, light->Range), mask))
            pass_lights.push_back(light);
    };
    if (fields->view_flags & MODEL_VIEW_LIGHT_ENTITY)
        add(fields->own_light);
    if (!(fields->view_flags & MODEL_VIEW_WITH_MODEL) || !fields->model)
        return;
    const CModel& model = *fields->model;
    for (int i = 0; i < model.Node_Count(); ++i) {
        const CModelNode* node = model.Node(uint16_t(i));
        add(node ? static_cast<Light_class*>(node->GetDynamicLight()) : nullptr);
    }
}

// Must follow the drawing of the space's geometry and entities, whose depths it reads, and must be
// the last user of the space's entry, which it removes.
void Pass::Draw_Halo_Lights(Space_class*) {
    if (entry_starts.empty())
        return;
    const Entry_Starts start = entry_starts.back();
    entry_starts.pop_back();
    if (pass_lights.size() > start.lights) {
        device->Reset_Object_Transform();
        Scene_Depth_Surface surface;
        // When the lock yields no pixels, Depth_Buffer_Visible answers false for each light, so
        // the halos fade out and the unlock is skipped.
        surface.pixels = device->Lock_Z_Buffer(surface.pitch, false, surface.bits);
        const Camera_State& view = device->Camera();
        for (size_t i = start.lights; i < pass_lights.size(); ++i) {
            const Light_class* light = pass_lights[i];
            Vector3D screen;
            device->Project_Point(light->Position, screen);
            if (screen.z < 0)
                continue; // behind the camera: keeps its visibility
            const bool seen = Depth_Buffer_Visible(int(screen.x), int(screen.y), screen.z, surface,
                                                   view.left, view.top, view.right, view.bottom);
            auto& halo = owner.halos[light];
            // The fade goes on if the light was last handled in this frame or the one before. At
            // frame 100 a record of frame 99 keeps its visibility, while one of frame 97 starts
            // from 0.
            const float before = halo.frame >= owner.frames_drawn - 1 ? halo.visibility : 0.0f;
            halo.visibility = Scene_Halo_Fade(before, seen ? 1.0f : 0.0f, Scene_Halo_Fade_Step);
            halo.frame = owner.frames_drawn;
            // Stored for hidden lights too, since a halo that was just covered still has
            // visibility left to run down.
            owner.flare_points.push_back({light, screen.x, screen.y, screen.z});
        }
        if (surface.pixels)
            device->Unlock_Z_Buffer();
    }
    pass_entities.resize(start.entities);
    pass_windows.resize(start.windows);
    pass_lights.resize(start.lights);
}

// Looks up without adding a record. A light that was never tested gives 0.
float Render_All_class::Halo_Visibility(const Light_class* light) const {
    auto found = halos.find(light);
    return found == halos.end() ? 0.0f : found->second.visibility;
}

bool Depth_Buffer_Visible(int x, int y, float depth, const Scene_Depth_Surface& surface, float left,
                          float top, float right, float bottom) {
    // The comparisons are strict, so a point exactly on the edge of the view counts as hidden.
    if (!(left < float(x) && float(x) < right && top < float(y) && float(y) < bottom))
        return false;
    if (!surface.pixels || x < 0 || y < 0)
        return false;
    const uint8_t* row = surface.pixels + ptrdiff_t(y) * surface.pitch;
    uint64_t value = 0;
    if (surface.bits == 16) {
        // Sixteen-bit depths are moved to the top of a 32-bit range, so 0x8000 becomes 0x80000000
        // and one comparison serves all formats.
        uint16_t v = 0;
        std::memcpy(&v, row + ptrdiff_t(x) * 2, 2);
        value = uint64_t(v) << 16;
    } else if (surface.bits == 24 || surface.bits == 32) {
        // Both depths step four bytes per pixel and the word is used whole, without a shift.
        uint32_t v = 0;
        std::memcpy(&v, row + ptrdiff_t(x) * 4, 4);
        value = v;
    } else {
        return false;
    }
    // The topmost depths count as exactly 1.0, that is 2 to the power 32, which is why the value
    // is held in 64 bits.
    if (value >= 0xffff0000u)
        value = uint64_t(1) << 32;
    // The allowance of 131072 equals two steps of a 16-bit buffer. A light at depth 0.5 needs at
    // least 2147352576, so a stored 0x7FFE passes and 0x7FFD hides it.
    return double(value) >= double(depth) * 4294967296.0 - 131072.0;
}

// Moves by at most one step and stops at the target: with a step of 0.25, 0.9 rises to 1.0 and not
// to 1.15, and 0.1 falls to 0.
float Scene_Halo_Fade(float visibility, float target, float step) {
    float v = visibility < target ? std::min(visibility + step, target)
                                  : std::max(visibility - step, target);
    return std::clamp(v, 0.0f, 1.0f);
}
