// The model entity's drawing and lighting: whether and how finely it is drawn (size, fade,
// level of detail), the light that reaches it (static colour of its space, the strongest light
// entities around it, its sun exposure), its dynamic shadow and the order of its parts; and
// the lights its own light parts carry.
#include "core/settings.h"
#include "entity/model_entity.h"
#include "entity/model_entity_fog.h"
#include "kernel/base_server.h"
#include "mesh/mesh_draw.h"
#include "model/body_desc.h"
#include "model/model_element.h"
#include "render/frame_view.h"
#include "render/render_device.h"
#include "space/space.h"
#include "world/light_entity.h"
#include "world/light_source.h"

#include <algorithm>
#include <cmath>

// One state serves all draws, so a draw overwrites what the one before it left. Draw resets
// placement, level, fade and light count itself, but it reads in_rect and only_part as the caller
// left them. The colour sums and ambient values are written only for a lit draw, so check the
// lighting field before using them.
Model_Draw_State& Model_Draw_Frame() {
    static Model_Draw_State state;
    return state;
}

// The hooks are shared by all model entities. Draw tests update_shadow, texture_of, vertex_fog and
// show_label before use, so each of these may be left unset; the step that needs it is then left
// out, or the texture is null.
Model_Draw_Hooks& Model_Draw_Services() {
    static Model_Draw_Hooks hooks;
    return hooks;
}

namespace {

// Element flag of a part drawn after the entity's other parts; body flag of a four-corner part.
constexpr uint32_t ELEMENT_DRAWN_LAST = 0x2;
constexpr uint32_t BODY_QUAD = 0x4;
// Light flags a light part gives its light.
constexpr uint32_t LIGHT_PART_ALWAYS_ON = 0x40000;

// Packs three channels into one word, c[0] highest and c[2] lowest, with the top byte left zero.
// Channels are clamped first, so that a value above 255 cannot spill into its neighbour, and
// fractions are cut off: (1.9, 2, 300) gives 0x0102FF.
uint32_t Pack_Color(const float c[3]) {
    uint32_t word = 0;
    for (int i = 0; i < 3; ++i) {
        const float v = std::clamp(c[i], 0.0f, 255.0f);
        word = word << 8 | uint32_t(v);
    }
    return word;
}

// The fixed white light of a model drawn into a rectangle: colour sums 100 and one vertex light
// of colour 255 from the camera (to_camera, world space), turned into model space.
void Light_From_Camera(Model_Draw_State& state, const Vector3D& to_camera) {
    for (int& sum : state.sums)
        sum = 100;
    state.light_factor = 1.0f;
    state.light_count = 1;
    Model_Vertex_Light& light = state.lights[0];
    light.source = nullptr;
    // The direction points from the model towards the camera. Turning it by the inverse
    // orientation gives the model space that Draw expects when it later turns the light into each
    // part's space.
    light.direction = to_camera.Normalized();
    light.direction.Rotate_Inverse(state.orientation);
    for (float& channel : light.color)
        channel = 255.0f;
}

// The per-draw storage that grows to the largest model seen and is reused after that.
struct Draw_Storage {
    std::vector<Mesh_Part_Frame> frames;
    std::vector<Mesh_Texture_Entry> textures;
    std::vector<Light_Entity_class*> candidates;
    std::vector<Light_Entity_class*> groups; // the group table of ComputeStaticLighting
};
Draw_Storage& Storage() {
    static Draw_Storage s;
    // A capacity of zero marks the first call. The reserves then happen once, including those for
    // the two part lists that live in the shared draw state, so ordinary draws need no allocation
    // for them.
    if (s.candidates.capacity() == 0) {
        s.candidates.reserve(16);
        s.groups.reserve(8);
        Model_Draw_Frame().deferred.reserve(32);
        Model_Draw_Frame().quads.reserve(8);
    }
    return s;
}

// One light source as the lighting sees it at the receiver: its value (the choice's strength)
// and the weight of its colour in the colour sums.
struct Source_Value {
    Omni_Light_class* light = nullptr;
    float value = 0;
    float weight = 0;
};

// Used both when entities are chosen and when the chosen ones are summed. An entity chosen earlier
// therefore stops giving light as soon as a setting excludes it, without a new choice. Lights
// built by ComputeStaticLighting carry LIGHT_ENTITY_MODEL and so pass the first test.
bool Source_Skipped(const Light_Entity_class& entity) {
    if (Settings().NoLightingStatic && !(entity.Bits & LIGHT_ENTITY_MODEL))
        return true;
    if (Settings().NoLightingSun && (entity.Bits & LIGHT_ENTITY_SUN))
        return true;
    return false;
}

// Evaluates every lit source of the entity at the sphere; f(Source_Value) for each. Returns
// the entity's value (its strongest source's).
template <class F>
float Evaluate_Entity(Light_Entity_class& entity, const Sphere3D& sphere, uint8_t exposure, F&& f) {
    // Stays 0 when the entity has no lit source, which ChooseLights takes as not worth choosing.
    float best = 0;
    for (Light_class* l = entity.Lights; l; l = l->Next) {
        auto* omni = dynamic_cast<Omni_Light_class*>(l);
        if (!omni || omni->Intensity == 0)
            continue;
        float value = 0, copy = 0;
        omni->Illuminate(sphere, Vector3D(), value, copy);
        float weight = omni->Strength;
        // Sun and moon light is scaled by the receiver's exposure in both strength and colour. At
        // exposure 51 a value of 100 counts as 20, so a nearby lamp of value 30 wins over a mostly
        // hidden sun.
        if (omni->Flags & LIGHT_SUN_OR_MOON) {
            value *= exposure / 255.0f;
            weight *= exposure / 255.0f;
        }
        best = std::max(best, value);
        f(Source_Value{omni, value, weight});
    }
    return best;
}

} // namespace

// Does its work only when ENTITY_MODEL_RELIGHT is set, and clears the flag, so a request costs one
// ray at most. Of the four bytes in sun_exposure, [0] is the value the lighting reads, [1] the
// result of the last ray, [2] the ray result from before the last change between dark and lit, and
// [3] the softened target that [0] moves towards.
void Model_Entity_class::UpdateSunExposure() {
    if (!(model_flags & ENTITY_MODEL_RELIGHT))
        return;
    model_flags &= ~ENTITY_MODEL_RELIGHT;
    Directional_Light_class* sun = Current_Sun_Light;
    if (!sun || sun->Intensity == 0) {
        sun_exposure[0] = 0;
        return;
    }
    const Vector3D from = fields.position;
    // The ray runs 100 units from the entity against the sun's direction, that is, towards the
    // sun.
    const Vector3D to = from - sun->Direction * 100.0f;
    // Starts above 1, so a fraction that was not set by a hit on the segment fails the test below.
    // Without a space nothing can block the ray and the entity counts as fully exposed.
    float fraction = 2.0f;
    Space_class* space = Space_Entity_class::Get_Space(this);
    const bool hit = space && space->Find_First_Hit(from, to, fraction, 0) && fraction <= 1.0f;
    uint8_t u = 255;
    if (hit)
        u = fraction > 0.9f ? uint8_t((1.0f - fraction) * 255.0f) : 0;

    // An x of -1e10 marks that no test has been made yet. The flag is taken before
    // last_exposure_test is overwritten, because the end of the method still needs to know whether
    // this was the first test.
    const bool tested = last_exposure_test.x != -1e10f;
    // Only a change between zero and non-zero counts as crossing a shadow edge. The old result and
    // the previous test position are kept, and they must be saved before the two assignments below
    // replace them.
    if (tested && (sun_exposure[1] == 0) != (u == 0)) {
        sun_exposure[2] = sun_exposure[1];
        exposure_change_point = last_exposure_test;
    }
    sun_exposure[1] = u;
    last_exposure_test = from;

    // A soft edge one radius wide around the point where the exposure last changed.
    float target = u;
    const float radius = Sphere().radius;
    const float h = (from - exposure_change_point).Length();
    if (exposure_change_point.x != -1e10f && h < radius && radius > 0) {
        const float p = sun_exposure[2];
        // Runs from the mean of old and new value at the change point to the new value one radius
        // away. With old value 0, new value 255 and radius 2, the target is 127.5 at distance 0,
        // 191.25 at distance 1 and 255 at distance 2.
        target = (h * (float(u) - p) / radius + (float(u) + p)) * 0.5f;
    }
    target = std::clamp(target, 0.0f, 255.0f);
    sun_exposure[3] = uint8_t(target);
    // The first test takes its target at once, so a new entity does not start dark and brighten in
    // view.
    if (!tested) {
        sun_exposure[0] = uint8_t(target);
        return;
    }
    const Base_server* k = Kernel() ? Kernel() : Current_Kernel();
    // Limits the change to 500 levels per second: a frame of 0.02 s moves the exposure by at most
    // 10. With no kernel at hand the step is 0 and the value stays as it was.
    const float step = 500.0f * (k ? k->Frame_Time() : 0.0f);
    const float now = sun_exposure[0];
    sun_exposure[0] =
        uint8_t(target > now ? std::min(target, now + step) : std::max(target, now - step));
}

// Works in three stages: gather candidate entities if something changed, choose the strongest of
// them for the receiver, then turn the chosen ones into colour sums and up to three vertex lights.
// The last stage runs on each call, so changes in exposure show even when the choice stands.
// state.orientation must be set beforehand, as the vertex light directions are turned by its
// inverse. The factor scales vertex light colours but not the sums.
void Model_Entity_class::ChooseLights(float factor) {
    Model_Draw_State& state = Model_Draw_Frame();
    Draw_Storage& s = Storage();
    std::vector<Light_Entity_class*>& candidates = s.candidates;
    candidates.clear();
    Space_class* space = Space_Entity_class::Get_Space(this);
    const Sphere3D sphere = Sphere();

    bool query = false, choose = false;
    Light_Receiver_class* receiver = lit.receiver;
    if (!receiver) {
        receiver = new Light_Receiver_class(lit);
        // A new receiver has no earlier choice to build on, so the space has to be searched.
        query = true;
    } else if (receiver->Stamp != Light_Links_Stamp()) {
        // With an unchanged stamp this branch is passed over and the earlier choice is kept as it
        // is. Otherwise a moved receiver searches its space anew, while one that stayed put only
        // checks its chosen entities and the newly linked ones, which is cheaper.
        receiver->Touch();
        if (receiver->Flags() & SENT_MOVED) {
            query = true;
        } else {
            for (int i = 0; i < receiver->Chosen_Count(); ++i) {
                Light_Entity_class* e = receiver->Chosen(i);
                if (e->Is_Orphan()) {
                    // An orphaned entity is dropped from the candidates, and choosing again fills
                    // its place.
                    choose = true;
                    continue;
                }
                if (e->Flags() & SENT_MOVED) {
                    choose = true;
                    const Sphere3D& o = e->Sphere();
                    // A moved light stays a candidate only while the two spheres touch. With radii
                    // 10 and 2 it is dropped beyond a distance of 12; the squared comparison saves
                    // a root.
                    const float reach = o.radius + sphere.radius;
                    if ((o.center - sphere.center).Length2() > reach * reach)
                        continue;
                }
                candidates.push_back(e);
            }
            receiver->For_Each_Link([&](Light_Entity_class* e) {
                // A linked entity forces a new choice, since it may outshine a chosen one. The
                // search for duplicates keeps an entity that is already a candidate from taking
                // two of the receiver's places.
                choose = true;
                if (!e->Is_Orphan() &&
                    std::find(candidates.begin(), candidates.end(), e) == candidates.end())
                    candidates.push_back(e);
            });
        }
    }
    if (query && space) {
        // The query's array does not own what it finds.
        static Entity_Array found{16u, 16};
        found.Clear();
        space->Query_Sphere(sphere, ENTITY_TYPE_LIGHT, found, 0);
        for (int i = 0; i < found.Count(); ++i)
            if (auto* e = dynamic_cast<Light_Entity_class*>(found[i]); e && !e->Is_Orphan())
                candidates.push_back(e);
    }
    choose = choose || query;

    // Has to come before the candidates are valued, because the exposure decides how strongly the
    // sun competes with the other lights.
    UpdateSunExposure();
    const uint8_t exposure = sun_exposure[0];

    if (choose) {
        // The strongest candidates in turn, the first found on ties.
        float values[64];
        // Candidates beyond the 64 that values can hold are not considered.
        const int n = std::min<int>(int(candidates.size()), 64);
        for (int i = 0; i < n; ++i)
            values[i] = Source_Skipped(*candidates[size_t(i)])
                            ? 0.0f
                            : Evaluate_Entity(*candidates[size_t(i)], sphere, exposure,
                                              [](const Source_Value&) {});
        // The old choice is released only after all values are computed. If no candidate has a
        // value above 0, the receiver ends up with none chosen.
        receiver->Release_Chosen();
        for (int pick = 0; pick < LIGHT_RECEIVER_CHOICES; ++pick) {
            int best = -1;
            for (int i = 0; i < n; ++i)
                if (values[i] > 0 && (best < 0 || values[i] > values[best]))
                    best = i;
            if (best < 0)
                break;
            receiver->Choose(candidates[size_t(best)]);
            // Zero takes the entity out of the following rounds. Values 5, 9, 9 are thus picked as
            // second, third, first, as far as LIGHT_RECEIVER_CHOICES allows.
            values[best] = 0;
        }
    }

    // The colour sums and the sources of the chosen entities.
    Source_Value sources[LIGHT_RECEIVER_CHOICES * 8];
    int source_count = 0;
    float sums[3] = {0, 0, 0};
    for (int i = 0; i < receiver->Chosen_Count(); ++i) {
        Light_Entity_class* e = receiver->Chosen(i);
        if (Source_Skipped(*e))
            continue;
        Evaluate_Entity(*e, sphere, exposure, [&](const Source_Value& v) {
            sums[0] += v.weight * v.light->Red;
            sums[1] += v.weight * v.light->Green;
            sums[2] += v.weight * v.light->Blue;
            // When the array is full, further sources still add to the colour sums above but
            // cannot become vertex lights.
            if (source_count < int(std::size(sources)))
                sources[source_count++] = v;
        });
    }
    // The clamp keeps the float within what an int can hold and removes negative sums. The limit
    // of 255 is applied later by Draw, after the light of the space is added.
    for (int c = 0; c < 3; ++c)
        state.sums[c] = int(std::clamp(sums[c], 0.0f, 1e6f));

    state.light_count = 0;
    // A factor of 0 comes from models beyond the fade band: they keep their sums and get no vertex
    // lights.
    if (factor <= 0)
        return;
    const float no_sun_scale = Current_Sun_Light ? 1.0f : exposure / 255.0f;
    // Picks by the value of single sources, not of entities, so one entity with several strong
    // sources can fill all three places.
    while (state.light_count < 3) {
        int best = -1;
        for (int i = 0; i < source_count; ++i)
            if (sources[i].value > 0 && (best < 0 || sources[i].value > sources[best].value))
                best = i;
        if (best < 0)
            break;
        Model_Vertex_Light& out = state.lights[state.light_count++];
        Omni_Light_class* light = sources[best].light;
        out.source = light;
        out.direction = light->Lit_Vector.Normalized();
        out.direction.Rotate_Inverse(state.orientation);
        const float scale = factor * no_sun_scale;
        out.color[0] = light->Red * scale;
        out.color[1] = light->Green * scale;
        out.color[2] = light->Blue * scale;
        sources[best].value = 0;
    }
}

// Goes from cheap tests to costly work: placement, size, level of detail, lighting, fog, shadow,
// visibility, then the parts. It returns false without a model or device, when the model is too
// small, passive, faded out or outside the clip planes, and true once the parts have been gone
// through. The shared draw state is filled along the way, so after a false return it holds only
// the steps reached. A null placement means the entity's own position and orientation.
bool Model_Entity_class::Draw(const Entity_Placement* placement) {
    CModel* m = fields.model;
    RenderDevice* device = Render_Device;
    if (!m || !device)
        return false;
    Model_Draw_State& state = Model_Draw_Frame();
    Draw_Storage& storage = Storage();
    const Frame_View_Distances& view = Frame_View;
    const Camera_State& camera = device->Camera();

    // 1. Placement.
    Vector3D position = fields.position;
    state.orientation = fields.orientation;
    const bool in_rect = state.in_rect;
    if (placement) {
        position = placement->position;
        // Into a rectangle the placement's rotation is the whole orientation.
        if (in_rect)
            state.orientation = placement->rotation;
        else
            Matrix3D::Multiply(state.orientation, fields.orientation, placement->rotation);
    }
    // Points from the camera to the model. Its squared length serves the size and shadow tests
    // without a root.
    const Vector3D v = position - camera.position;
    state.camera_relative = v;
    const float d2 = v.Length2();
    state.distance2 = d2;
    state.level = 0;
    state.blend = 0;
    state.light_count = 0;
    state.lighting = false;
    state.tinted = false;
    state.transparency = 255;
    state.opacity = 1.0f;
    state.fog_color = 0;
    state.reflection = state.glare = 0;

    // 2. Size: a projected radius below 8 pixels is not drawn.
    const bool any_size = (fields.flags & ENTITY_ANY_SIZE) || in_rect;
    // Projected size is radius times focal length over distance; comparing squares avoids both the
    // root and a division by a zero distance. With radius 2 and focal 800 the model reaches 8
    // pixels at distance 200 and is dropped beyond it.
    const float projected = m->radius * camera.focal;
    const float r2 = projected * projected;
    if (!any_size && r2 < 64.0f * d2)
        return false;

    // 3. Drawn this frame; a carried entity is drawn by its holder.
    if (!in_rect) {
        // Comes before the passive test, so a passive entity is marked as drawn too, though its
        // holder does the drawing.
        Mark_Drawn();
        if (fields.flags & ENTITY_PASSIVE)
            return false;
    }

    // 4. Level of detail.
    float f = 1.0f;
    if ((Type_Bits() & CLASS_HUMAN) && parent)
        f = view.human_ratio;
    if (d2 > 0.1f && m->detail_table) {
        const float d = f * view.lod_factor * std::sqrt(d2);
        const std::vector<Detail_Band>& bands = *m->detail_table;
        // Used when the distance lies beyond the end of all bands. The loop takes the first band
        // that ends past d, so the bands must be sorted by rising distance.
        state.level = 5;
        for (size_t i = 0; i < bands.size(); ++i) {
            if (bands[i].fade_end > d) {
                // The level is one below the band's index, so inside the first band it is -1. The
                // blend stays 0 until fade_start is passed: with fade_start 20, inverse 0.1 and d
                // 25 it is 0.5.
                state.level = int(i) - 1;
                if (d > bands[i].fade_start)
                    state.blend = (d - bands[i].fade_start) * bands[i].inverse;
                break;
            }
        }
    }

    // 5. Lighting.
    const float distance = std::sqrt(d2);
    if (!device->infravisor && !Settings().NoLighting && (m->flags & MODEL_LIT)) {
        state.lighting = true;
        // c is the share of the colour sums that goes into the ambient colour, and 1 - c the share
        // left to the vertex lights. Across the fade band c grows from 0.6 to 0.9, so halfway it
        // is 0.75 and the vertex lights get 0.25. This shifts distant models towards flat light.
        float c = 0.6f;
        if (in_rect) {
            c = 1.0f;
            Light_From_Camera(state, camera.position - position);
        } else {
            if (distance > view.model_fade_end)
                c = 0.9f;
            else if (distance > view.model_fade_start)
                c = (distance - view.model_fade_start) * view.model_fade_inverse * 0.3f + 0.6f;
            // Beyond the band only the colour sums count: no vertex lights.
            state.light_factor = distance > view.model_fade_end ? 0.0f : 1.0f - c;
            ChooseLights(state.light_factor);
        }

        // Full strength up to glare_fade_start, zero from glare_distance on and a straight line
        // between. With limits 40 and 50 and an inverse of 0.1, a distance of 45 gives 0.5.
        auto band = [&](bool on) {
            if (!on || distance >= view.glare_distance)
                return 0.0f;
            if (distance <= view.glare_fade_start)
                return 1.0f;
            return (view.glare_distance - distance) * view.glare_inverse;
        };
        state.reflection = band(Settings().Reflection);
        state.glare = band(Settings().Glare);

        // The light of the entity's space does not reach into a rectangle, nor is the
        // rectangle's light kept as the entity's static light.
        Space_class* space = in_rect ? nullptr : Space_Entity_class::Get_Space(this);
        // Divided by c because the sum is multiplied by c again below, so the light of the space
        // arrives undimmed at any distance. With c 0.6 and ambient light 30, a is 50; a sum of 100
        // becomes 150 and the ambient value 90, which is 0.6 * 100 + 30. The cap at 255 can cut
        // this short.
        const float a = space ? space->Get_Ambient_Light(Settings().IsDay != 0) / c : 0.0f;
        for (int i = 0; i < 3; ++i) {
            state.sums[i] = int(std::min(255.0f, float(state.sums[i]) + a));
            if (!in_rect)
                static_light[i] = uint8_t(state.sums[i]);
            state.ambient[i] = c * float(state.sums[i]);
        }
        state.ambient_color = Pack_Color(state.ambient);
        state.tint_base_color = state.ambient_color;
        if (fields.flags & ENTITY_TINTED) {
            state.tinted = true;
            float tinted[3];
            // Tint bytes work as fractions of 255: an ambient value of 200 with tint 128 gives
            // 100. The untinted ambient_color is kept beside the result, and both go to the mesh
            // context.
            for (int i = 0; i < 3; ++i)
                tinted[i] = std::round(state.ambient[i] * tint[i] / 255.0f);
            state.tint_base_color = Pack_Color(tinted);
        }
    }

    // 6. Fog and fade.
    const float e = v.Dot(camera.view.Row(2));
    float g = Model_Fog_Factor(*device, e);
    // Fades the model in between 8 and 12 pixels, since 2.25 * 64 is 12 squared. The factor is 0.5
    // at 8 pixels, 0.75 at 10 and 1 at 12, so a model leaves at half strength and not at full.
    if (!any_size && r2 < 2.25f * 64.0f * d2)
        g *= std::sqrt(r2 / (64.0f * d2)) - 0.5f;
    if (g < 255.0f || tint[3] != 255) {
        // Both g and tint[3] run to 255, hence the division by 255 * 255. An opacity too small to
        // round to one step of 255 ends the draw just below.
        const float opacity = g * tint[3] / 65025.0f;
        const long t = 255 - std::lround(opacity * 255.0f);
        state.transparency = uint8_t(std::clamp<long>(t, 0, 255));
        if (state.transparency == 255)
            return false;
        state.opacity = opacity;
        if (Model_Draw_Services().vertex_fog)
            state.fog_color = Model_Fog_Color(*device, g);
    }

    // 7. Dynamic shadow.
    const float shadow_distance = Settings().ShadowDistance;
    // Stands before the visibility test because the shadow of a model outside the view can still
    // fall inside it. Models drawn into a rectangle, single-part draws and unlit models get no
    // update.
    if (!in_rect && state.only_part < 0 && Settings().Shadows && state.lighting &&
        !(model_flags & ENTITY_MODEL_STORED) && d2 < shadow_distance * shadow_distance &&
        Model_Draw_Services().update_shadow)
        Model_Draw_Services().update_shadow(*this);

    // 8. Visibility.
    uint64_t mask = 0;
    // The test also fills the mask, which is handed to the mesh code as plane_mask.
    if (!device->Sphere_In_World_Clip_Planes(Sphere3D(position, m->radius), mask))
        return false;

    // 9 to 11. Parts.
    Mesh_Draw_Context context;
    context.model = m;
    const int node_count = m->Node_Count();
    // The storage grows and does not shrink, so it can be longer than this model needs; the counts
    // put into the context give the part in use. Both resizes must precede the data() calls below,
    // as a later one could move the memory the context points to.
    if (int(storage.frames.size()) < node_count)
        storage.frames.resize(size_t(node_count));
    const int texture_count = m->textures ? int(m->textures->entries.size()) : 0;
    if (int(storage.textures.size()) < texture_count)
        storage.textures.resize(size_t(texture_count));
    for (int i = 0; i < texture_count; ++i) {
        const CTextureRef* ref = m->textures->entries[size_t(i)];
        auto texture_of = Model_Draw_Services().texture_of;
        storage.textures[size_t(i)] =
            Mesh_Texture_Entry{ref && texture_of ? texture_of(ref->handle) : nullptr, 0};
    }
    context.textures = storage.textures.data();
    context.texture_count = texture_count;
    context.frames = storage.frames.data();
    context.frame_count = node_count;
    context.level = state.level;
    context.morph = state.blend;
    context.plane_mask = mask;
    // The pipeline blends a translucent model by its transparency byte.
    context.alpha_byte = state.transparency;
    context.opacity = state.opacity;
    context.fog_color = state.fog_color;
    context.lighting = state.lighting;
    context.tint = state.tinted;
    for (int i = 0; i < 3; ++i) {
        context.ambient[i] = state.ambient[i];
        context.tint_bytes[i] = tint[i];
    }
    context.ambient_color = state.ambient_color;
    context.tint_base_color = state.tint_base_color;
    context.reflection_strength = state.reflection;
    context.glare_strength = state.glare;
    context.light_count = state.light_count;
    for (int l = 0; l < state.light_count; ++l)
        for (int i = 0; i < 3; ++i)
            context.light_colors[l][i] = state.lights[l].color[i];
    context.materials = Model_Draw_Services().materials;
    context.reflection_texture = Model_Draw_Services().reflection_texture;
    context.heat_view = device->infravisor != 0;

    // A part's camera frame: its model space to the world, then to camera space.
    auto part_frame = [&](uint16_t index) -> Mesh_Part_Frame& {
        // Fills the frame in shared storage and returns it by reference. The rotations are
        // combined from part to model to world to camera, in that order.
        const CNodeTransform& t = m->Transform(index);
        Mesh_Part_Frame& frame = storage.frames[index];
        Matrix3D to_world;
        Matrix3D::Multiply(to_world, t.rotation, state.orientation);
        Matrix3D::Multiply(frame.to_camera, to_world, camera.view);
        frame.reflection = frame.to_camera;
        Vector3D at = t.position;
        at.Rotate(state.orientation);
        // The camera position as seen from the part: the offset is taken in world space first and
        // then turned back by the part's world rotation.
        Vector3D eye = camera.position - (at + position);
        eye.Rotate_Inverse(to_world);
        frame.camera_position = eye;
        return frame;
    };
    state.deferred.clear();
    state.quads.clear();
    Mesh_Begin_Model(context);
    // Parts are sorted here into three groups: drawn at once, deferred until the others are done,
    // and four-corner parts left until the batches are flushed. Nodes without triangles, not
    // visible or switched off are passed over.
    for (int i = 0; i < node_count; ++i) {
        const uint16_t index = uint16_t(i);
        if (state.only_part >= 0 && i != state.only_part)
            continue;
        const CModelNode* node = m->Node(index);
        const auto* element = node ? dynamic_cast<const CGeomObject*>(node->element) : nullptr;
        if (!element || element->triangle_count == 0 || !(m->Node_Flags(index) & NODE_VISIBLE) ||
            (m->Node_Flags(index) & NODE_OFF))
            continue;
        if (element->element_flags & ELEMENT_DRAWN_LAST) {
            state.deferred.push_back(index);
            continue;
        }
        Mesh_Part_Frame& frame = part_frame(index);
        const CNodeTransform& t = m->Transform(index);
        for (int l = 0; l < state.light_count; ++l) {
            // ChooseLights and Light_From_Camera leave directions in model space, so the part's
            // own rotation is all that remains to be undone.
            Vector3D d = state.lights[l].direction;
            d.Rotate_Inverse(t.rotation);
            frame.light_vectors[l] = d;
        }
        if (node->hull && (node->hull->hull_flags & BODY_QUAD))
            state.quads.push_back(index);
        else if (element->GetKind() == ELEMENT_DYNAMIC_LIGHT)
            DrawSpecialPart(index);
        else
            Draw_Mesh_Element(context, index);
    }
    // Runs before the flush, while the context is still set, as these parts go through the same
    // mesh drawing as the others.
    for (uint16_t index : state.deferred) {
        part_frame(index);
        Draw_Mesh_Element(context, index);
    }
    Flush_Mesh_Batches(MESH_FLUSH_ALL);
    state.deferred.clear();
    // The context is a local of this method, so the pipeline must not keep a pointer to it after
    // the return.
    Mesh_Pipeline().context = nullptr;

    // 11 to 13. Four-corner parts, marks and the label.
    for (uint16_t index : state.quads)
        DrawQuadPart(index);
    state.quads.clear();
    if (!in_rect && state.only_part < 0 && (model_flags & ENTITY_MODEL_MARKS)) {
        const float depth = e;
        // The test also guards the division: the reach in pixels grows as depth shrinks and would
        // be meaningless at or behind the camera.
        if (depth > camera.near_distance)
            DrawPartMarks(MODEL_MARK_REACH * camera.focal / depth);
    }
    if (Settings().DrawModelLabels && Model_Draw_Services().show_label)
        Model_Draw_Services().show_label(*this);
    return true;
}

// Rebuilds the lights of the model's light parts for the current day or night setting and records
// the part indices in light_parts. It can be run again after a change of that setting, as each
// part's earlier light is removed first. A model without MODEL_LIGHT_PARTS is left untouched.
void Model_Entity_class::ComputeStaticLighting() {
    CModel* m = fields.model;
    if (!m || !(m->flags & MODEL_LIGHT_PARTS))
        return;
    light_parts.clear();
    std::vector<Light_Entity_class*>& groups = Storage().groups;
    groups.clear();
    Space_class* space = Space_Entity_class::Get_Space(this);
    const bool day = Settings().IsDay != 0;

    for (int i = 0; i < m->Node_Count(); ++i) {
        const uint16_t index = uint16_t(i);
        CModelNode* node = m->Node(index);
        if (!node || node->kind != NODE_KIND_DYNAMIC_LIGHT || !node->element ||
            node->element->GetKind() != ELEMENT_DYNAMIC_LIGHT)
            continue;
        // A light built before (for the last day or night) goes first, also when its part is
        // off now.
        node->RemoveDynamicLight(*m);
        // The node is fetched again so that nothing below relies on a pointer taken before the
        // removal changed the model.
        node = m->Node(index);
        const uint32_t part_flags = static_cast<CDynamicLightSource*>(node->element)->light_flags;
        if ((day && (part_flags & anim::LIGHT_FLAG_NIGHT_ONLY)) ||
            (!day && (part_flags & anim::LIGHT_FLAG_DAY_ONLY)))
            continue;
        // The element is asked for as this node's own because its intensity may be written further
        // down, which should not reach other users of a shared element.
        auto* part = static_cast<CDynamicLightSource*>(m->MakeElementUnique(index, false));
        if (!part)
            continue;

        const CNodeTransform& t = m->Transform(index);
        Matrix3D to_world;
        Matrix3D::Multiply(to_world, t.rotation, fields.orientation);
        // The part's position is turned by the entity's orientation and then moved by its
        // position, giving the world position at which the light is placed.
        Vector3D at = t.position;
        at.Rotate(fields.orientation);
        at += fields.position;

        Light_Entity_class* holder = nullptr;
        const uint8_t group = part->light_group;
        if (group) {
            // Group 0 means no group, and the part gets a holder of its own. Parts with the same
            // other number share one, made by the first of them with that part's position and
            // range. The table is indexed by the number itself: group 3 as the first one seen
            // makes four slots, 0 to 2 being null.
            if (groups.size() <= group)
                groups.resize(size_t(group) + 1, nullptr);
            if (!groups[group])
                groups[group] = new Light_Entity_class(Sphere3D(at, part->range), space);
            holder = groups[group];
        } else {
            holder = new Light_Entity_class(Sphere3D(at, part->range), space);
        }

        uint32_t flags = 0;
        if (part_flags & anim::LIGHT_FLAG_NIGHT_ONLY)
            flags |= LIGHT_NIGHT_ONLY;
        if (part_flags & anim::LIGHT_FLAG_DAY_ONLY)
            flags |= LIGHT_DAY_ONLY;
        if (part_flags & LIGHT_PART_ALWAYS_ON)
            flags |= LIGHT_ALWAYS_ON;
        // A part's visible beam (its light cone) goes to the spot light it makes.
        if (part_flags & LIGHT_VISIBLE_BEAM)
            flags |= LIGHT_VISIBLE_BEAM;

        Omni_Light_class* light = nullptr;
        Spot_Light_class* spot = nullptr;
        if (part_flags & anim::LIGHT_FLAG_SPOT) {
            spot = new Spot_Light_class(at, space, holder, part->red, part->green, part->blue,
                                        part->range, flags, false);
            // A spot part shines along its own negative z axis. The cone is set from half the
            // part's angle, so 60 becomes 30.
            Vector3D axis(0, 0, -1);
            axis.Rotate(to_world);
            spot->Direction = axis.Normalized();
            spot->Set_Cone_Angle(part->cone_angle * 0.5f);
            light = spot;
        } else if (part_flags & anim::LIGHT_FLAG_PLANE) {
            // The part's rectangle in its own x, y plane, centred on the part.
            Vector3D u(part->width * 0.5f, 0, 0), w(0, part->height * 0.5f, 0);
            // Only rotation is applied to the half edges, as the position is already in at. A part
            // 4 wide and 2 high has half edges of 2 and 1, and the corners run round the rectangle
            // in order, starting at minus both.
            u.Rotate(to_world);
            w.Rotate(to_world);
            const Vector3D corners[4] = {at - u - w, at + u - w, at + u + w, at - u + w};
            light = new Plane_Light_class(corners, space, holder, part->red, part->green,
                                          part->blue, part->range, flags, false);
        } else {
            light = new Omni_Light_class(at, space, holder, part->red, part->green, part->blue,
                                         part->range, flags, false);
        }
        // A light the day or night left dark carries no intensity, nor does its part.
        if (light->Intensity != 0) {
            if (part_flags & anim::LIGHT_FLAG_USE_INTENSITY)
                light->Intensity = part->intensity;
        } else {
            part->intensity = 0;
        }
        holder->Bits |= LIGHT_ENTITY_MODEL;

        // A holder of its own is complete with this one light. A shared holder waits until the
        // loop has added the lights of all its parts, so its receivers are updated once.
        if (!group)
            holder->Update_Receivers(space);
        if (spot)
            spot->Set_Sphere(Sphere3D(at, part->range));
        m->AttachDynamicLight(index, light);
        light_parts.push_back(index);
    }
    // Slots of group numbers that no part used are null and are passed over. The table is cleared
    // afterwards because it lives in shared storage and its pointers belong to this model's
    // groups.
    for (Light_Entity_class* holder : groups)
        if (holder)
            holder->Update_Receivers(space);
    groups.clear();
}
