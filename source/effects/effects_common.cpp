// What the visual effects share: see effects_common.h.
#include "effects/effects_common.h"

#include "physics/rigid_step.h"
#include "render/render_device.h"
#include "render/texture_manager.h"
#include "space/space_entity.h"

#include <cmath>

// Rounds so that the average over many calls equals x. For 2.25 the threshold is 0.25 * 32767 =
// 8191.75, so a quarter of the draws give 3 and the rest 2. Zero, negative and NaN input return 0
// without using up a random number.
int Effects_Random_Carry(float x) {
    if (!(x > 0))
        return 0;
    const float whole = std::floor(x);
    // The limit keeps the conversion within the range of int, since converting a larger float is
    // undefined.
    int n = whole < 2e9f ? int(whole) : 2000000000;
    if (float(Random_Int()) < (x - whole) * 32767.0f)
        ++n;
    return n;
}

bool Effects_Fog_On(const RenderDevice& device) {
    return device.infravisor != 0;
}

void Effects_Fog_Color(const RenderDevice& device, float distance, float rgb[3]) {
    device.Get_Fog_Color(distance, rgb[0], rgb[1], rgb[2]);
}

float Effects_Current_Fog_Distance(const RenderDevice& device) {
    return device.infra_start;
}

// Projects the corners to the screen and compares the turning direction at each one. Either
// winding passes, as long as it does not change.
bool Is_Ring_Convex(const RenderDevice& device, const Vertex_Ring_Node* ring) {
    if (!ring)
        return false;
    float x[Effects_Ring::MAX_CORNERS * 4], y[Effects_Ring::MAX_CORNERS * 4];
    int n = 0;
    const Vertex_Ring_Node* node = ring;
    do {
        if (n == int(std::size(x)))
            return true; // too long to judge here: left to the clipper
        // The vertex's screen position under the current object transform; a corner at or
        // behind the eye is not judged here.
        const Camera_State& c = device.Camera();
        const Device_Vertex& v = *node->vertex;
        const Vector3D p(v.x, v.y, v.z);
        const float z = c.screen_rows[2].Dot(p) + c.screen_offset[2];
        // Also guards the divisions below against a zero or tiny depth.
        if (!(z > 1e-6f))
            return true;
        x[n] = (c.screen_rows[0].Dot(p) + c.screen_offset[0]) / z;
        y[n] = (c.screen_rows[1].Dot(p) + c.screen_offset[1]) / z;
        ++n;
        node = node->next;
    } while (node && node != ring);
    if (n < 3)
        return false;
    int sign = 0;
    for (int i = 0; i < n; ++i) {
        const int j = (i + 1) % n, k = (i + 2) % n;
        // The cross product of two successive screen edges; its sign tells left from right. For
        // (0,0), (1,0), (1,1) it is 1 * 1 - 0 * 0 = 1. Corners on a straight line give 0 and are
        // ignored, and a ring that is entirely straight ends with sign 0 and counts as not convex.
        const float turn = (x[j] - x[i]) * (y[k] - y[j]) - (y[j] - y[i]) * (x[k] - x[j]);
        if (turn == 0)
            continue;
        const int s = turn > 0 ? 1 : -1;
        if (sign && s != sign)
            return false;
        sign = s;
    }
    return sign != 0;
}

float Effects_Distance_Fade(const Vector3D& point, float radius, float scale) {
    const RenderDevice* device = Render_Device;
    return device ? Distance_Fade_Factor(*device, point, radius, scale) : 1.0f;
}

Space_class* Effects_Space_Of(Space_Entity_class* entity) {
    if (!entity)
        return nullptr;
    return (entity->flags & SENT_PARKED) ? Space_Entity_class::Get_Space(entity) : entity->Owner();
}

void Effects_Ring::Add(const Vector3D& p, float a0, float a1, float a2) {
    if (count >= MAX_CORNERS)
        return;
    Device_Vertex& v = vertices[count];
    // Clears leftovers from an earlier use of the storage, including the stamp that tells the
    // device to transform the vertex again.
    v = Device_Vertex{};
    v.x = p.x, v.y = p.y, v.z = p.z;
    Vertex_Ring_Node& node = nodes[count];
    node.vertex = &v;
    node.attributes[0] = a0;
    node.attributes[1] = a1;
    node.attributes[2] = a2;
    // The previous last node is redirected to the new one, which points back to the first. The
    // ring is thus closed after each call, and a single corner points to itself.
    if (count > 0)
        nodes[count - 1].next = &node;
    node.next = &nodes[0];
    ++count;
}

Render_State_Record Effects_State(int depth_mode, int fog_mode, int texture_blend, int alpha_blend,
                                  float alpha, Texture_class* texture0, Texture_class* texture1,
                                  float u0, float v0, float u1, float v1, uint32_t address0,
                                  uint32_t address1) {
    Render_State_Record r;
    r.depth_mode = depth_mode;
    r.fog_mode = fog_mode;
    r.texture_blend = texture_blend;
    r.alpha_blend = alpha_blend;
    r.alpha = alpha;
    r.texture0 = texture0;
    r.texture1 = texture1;
    r.u0 = u0, r.v0 = v0, r.u1 = u1, r.v1 = v1;
    r.address0 = address0;
    r.address1 = address1;
    return r;
}

Texture_class* Effects_Fetch_Texture(const char* name) {
    if (!Current_Texture_Manager || !name || !*name)
        return nullptr;
    return Current_Texture_Manager->Get_Texture(name, 0);
}

// Takes the pointer by reference so that the caller's own variable is cleared, even without a
// manager. A second call then does nothing.
void Effects_Release_Texture(Texture_class*& texture) {
    if (texture && Current_Texture_Manager)
        Current_Texture_Manager->Release_Texture(texture);
    texture = nullptr;
}
