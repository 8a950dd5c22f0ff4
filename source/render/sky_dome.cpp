// The sky dome: see sky_dome.h.
#include "render/sky_dome.h"

#include "core/settings.h"
#include "core/world_grid.h"
#include "render/render_device.h"
#include "render/texture_manager.h"

#include <algorithm>
#include <cmath>

CSkyDome* Sky_Dome = nullptr;

const char* const SKY_DAY_TEXTURES[SKY_TEXTURE_COUNT] = {
    "Sky-evn.mt", "Cloudev.mt", "sand001.mt", "fon1.mt", "fon2.mt", "fon3.mt", "fon4.mt"};
const char* const SKY_NIGHT_TEXTURES[SKY_TEXTURE_COUNT] = {
    "Sky-night.mt", "Cloudev2.mt", "sand001.mt", "fon1.mt", "fon2.mt", "fon3.mt", "fon4.mt"};

Sky_World_Query& Sky_World() {
    static Sky_World_Query query;
    return query;
}

namespace {

constexpr double TWO_PI = 6.283185307179586476925286766559;
constexpr float GRID_MARGIN = 0.01f;

// The render states of the dome and of the panorama: every mode given, no textures, the
// whole texture rectangle.
Render_State_Record Sky_State(int depth_mode, int texture_blend, int alpha_blend,
                              uint32_t address0) {
    Render_State_Record r;
    r.depth_mode = depth_mode;
    r.fog_mode = FOG_MODE_OFF;
    r.texture_blend = texture_blend;
    r.alpha_blend = alpha_blend;
    r.alpha = 1.0f;
    r.u0 = r.v0 = 0.0f;
    r.u1 = r.v1 = 255.9375f;
    r.address0 = address0;
    r.address1 = 0;
    return r;
}

// An offset brought back into 0..1: a value above 1 loses 1, a negative one gains 1; one that
// is still outside (a frame far longer than the game ever makes) keeps its fraction.
float Wrap_Offset(float value) {
    if (value > 1.0f)
        value -= 1.0f;
    else if (value < 0.0f)
        value += 1.0f;
    if (value > 1.0f || value < 0.0f)
        value -= std::floor(value);
    return value;
}

void Build_Ring(Sky_Ring& ring, int count) {
    ring.vertex_count = count;
    ring.vertices = std::make_unique<Device_Vertex[]>(size_t(count));
    ring.strip = std::make_unique<Sky_Strip_Entry[]>(size_t(count) + 1);
    for (int j = 0; j <= count; ++j)
        ring.strip[size_t(j)].vertex = &ring.vertices[size_t(j % count)];
}

// Column or row of the cell grid holding a coordinate, clamped to the grid.
int Grid_Index(float coordinate) {
    const int i = int(std::floor((coordinate - GRID_ORIGIN) / GRID_SQUARE));
    return std::clamp(i, 0, GRID_SIZE - 1);
}

// The part of the parameter range [0, 1] of the segment p0 -> p1 inside the cell's square.
// The square is half open, [left, left + 64) x [bottom, bottom + 64), so a segment along a
// grid line counts in one cell only. Neighbouring cells meet at the same parameter (the edge
// distances are each other's negations), and the leaving parameter less the entering one is
// exact in double, so a segment wholly in loaded cells adds up to exactly 1.
double Segment_In_Cell(float x0, float y0, float x1, float y1, int column, int row) {
    const float left = GRID_ORIGIN + GRID_SQUARE * float(column);
    const float bottom = GRID_ORIGIN + GRID_SQUARE * float(row);
    struct Edge {
        float d0, d1;     // distance outside the edge at both ends
        bool closed_side; // a point on the edge itself lies inside
    };
    const Edge edges[4] = {{left - x0, left - x1, true},
                           {x0 - (left + GRID_SQUARE), x1 - (left + GRID_SQUARE), false},
                           {bottom - y0, bottom - y1, true},
                           {y0 - (bottom + GRID_SQUARE), y1 - (bottom + GRID_SQUARE), false}};
    float enter = 0.0f, leave = 1.0f;
    for (const Edge& e : edges) {
        const bool out0 = e.closed_side ? e.d0 > 0.0f : e.d0 >= 0.0f;
        const bool out1 = e.closed_side ? e.d1 > 0.0f : e.d1 >= 0.0f;
        if (out0 && out1)
            return 0.0;
        if (out0)
            enter = std::max(enter, e.d0 / (e.d0 - e.d1));
        else if (out1)
            leave = std::min(leave, e.d0 / (e.d0 - e.d1));
    }
    return enter < leave ? double(leave) - double(enter) : 0.0;
}

void Stamp_Wrapped(void* context) {
    static_cast<CSkyDome*>(context)->Clear_Vertex_Stamps();
}

} // namespace

CSkyDome::CSkyDome() : ExecuteObject(1000, "Sky", 0) {
    const double R = earth_radius, H = dome_height;
    const double horizon = std::sqrt((2.0 * R + H) * H);
    for (int i = 0; i < SKY_RING_COUNT; ++i) {
        const double t = double(i) / 8.0;
        const double d = horizon * 0.3 * t / (1.3 - t);
        double h = std::sqrt((R + H) * (R + H) - d * d) - R;
        if (h < 0.0)
            h = 0.0;
        heights[i] = h;
        const double radius = std::min(1.0, 1.3 * t / (t + 0.3));
        const float value = float(255.0 * SKY_CLOUD_FACTOR[i]);
        Sky_Ring& ring = rings[i];
        const int n = SKY_RING_VERTICES[i];
        Build_Ring(ring, n);
        for (int j = 0; j <= n; ++j) {
            const double angle = TWO_PI * double(j) / double(n);
            const double c = std::cos(angle), s = std::sin(angle);
            if (j < n) {
                Device_Vertex& v = ring.vertices[size_t(j)];
                v.x = float(d * c), v.y = float(d * s), v.z = float(h);
                v.stamp = 0;
            }
            Sky_Strip_Entry& e = ring.strip[size_t(j)];
            e.u = float(0.5 + 0.49 * radius * c);
            e.v = float(0.5 + 0.49 * radius * s);
            e.value = value;
        }
    }
    // The ground disc over the outermost ring, its picture repeated 980 times across.
    const Sky_Ring& outer = rings[SKY_RING_COUNT - 1];
    ground_count = outer.vertex_count;
    ground_strip = std::make_unique<Sky_Strip_Entry[]>(size_t(ground_count));
    for (int j = 0; j < ground_count; ++j) {
        const double angle = TWO_PI * double(j) / double(ground_count);
        Sky_Strip_Entry& e = ground_strip[size_t(j)];
        e.u = float(490.0 * std::cos(angle) + 0.5);
        e.v = float(490.0 * std::sin(angle) + 0.5);
        e.vertex = &outer.vertices[size_t(j)];
    }
    for (int upper = 0; upper < 2; ++upper) {
        Sky_Ring& ring = panorama[upper];
        Build_Ring(ring, SKY_PANORAMA_DIRECTIONS);
        for (int j = 0; j <= SKY_PANORAMA_DIRECTIONS; ++j) {
            ring.strip[size_t(j)].u = float(j) / 4.0f;
            ring.strip[size_t(j)].v = upper ? 0.0f : 1.0f;
        }
    }
    OnDayNightChange();
    Sky_Dome = this;
    if (Render_Device) {
        Render_Device->Set_Vertex_Stamp_Wrap_Callback(Stamp_Wrapped, this);
        callback_device = Render_Device;
    }
}

CSkyDome::~CSkyDome() {
    if (Sky_Dome == this)
        Sky_Dome = nullptr;
    if (Render_Device && Render_Device == callback_device)
        Render_Device->Set_Vertex_Stamp_Wrap_Callback(nullptr, nullptr);
    Release_Textures();
}

void CSkyDome::Execute(float frame_time) {
    if (!std::isfinite(frame_time))
        return;
    cloud_u = Wrap_Offset(cloud_u + frame_time * 10.0f / 256.0f);
    cloud_v = Wrap_Offset(cloud_v + frame_time * 5.0f / 256.0f);
}

void CSkyDome::Load_Textures() {
    TextureManager* manager = Current_Texture_Manager;
    texture_owner = manager;
    if (!manager)
        return;
    const char* const* names = Settings().IsDay ? SKY_DAY_TEXTURES : SKY_NIGHT_TEXTURES;
    for (int i = 0; i < SKY_TEXTURE_COUNT; ++i)
        textures[i] = manager->Get_Texture(names[i], 0);
    for (Texture_class* texture : textures)
        manager->Ensure_Loaded(texture);
}

void CSkyDome::Release_Textures() {
    // Handles of a manager that is gone (or was replaced) are only forgotten.
    TextureManager* manager = texture_owner == Current_Texture_Manager ? texture_owner : nullptr;
    for (Texture_class*& texture : textures) {
        if (texture && manager)
            manager->Release_Texture(texture);
        texture = nullptr;
    }
    texture_owner = nullptr;
}

void CSkyDome::OnDayNightChange() {
    Release_Textures();
    Load_Textures();
}

void CSkyDome::OnRenderInit() {
    for (Texture_class*& texture : textures)
        texture = nullptr;
    texture_owner = nullptr;
    OnDayNightChange();
    if (Render_Device) {
        Render_Device->Set_Vertex_Stamp_Wrap_Callback(Stamp_Wrapped, this);
        callback_device = Render_Device;
    }
}

void CSkyDome::Clear_Vertex_Stamps() {
    for (Sky_Ring& ring : rings)
        for (int j = 0; j < ring.vertex_count; ++j)
            ring.vertices[size_t(j)].stamp = 0;
    for (Sky_Ring& ring : panorama)
        for (int j = 0; j < ring.vertex_count; ++j)
            ring.vertices[size_t(j)].stamp = 0;
}

Polygon_Format CSkyDome::Format(uint32_t flags, int texture) const {
    Polygon_Format f;
    f.flags = flags;
    f.texture = textures[texture];
    f.color[0] = color[0], f.color[1] = color[1], f.color[2] = color[2];
    return f;
}

void CSkyDome::Draw() {
    RenderDevice* device = Render_Device;
    if (!device)
        return;
    const GameSettings& s = Settings();
    // Skip the near and far planes, which follow the given planes in the active list.
    const int given = device->Given_Plane_Count();
    mask = given < 64 ? uint64_t(3) << given : 0;
    color[0] = color[1] = color[2] = 255.0f;
    if (device->infravisor)
        device->Get_Fog_Color(device->infra_start, color[0], color[1], color[2]);
    const Vector3D camera = device->Camera().position;
    device->Set_Object_Transform(camera - Vector3D(0, 0, SKY_GROUND_BELOW_CAMERA),
                                 Matrix3D::Identity());
    device->Invalidate_Vertex_Caches();
    Find_Visible_Arcs();
    // The dome's state serves the ground disc too, so the disc is drawn under a known state
    // when the dome is switched off.
    device->Set_Render_State(Sky_State(DEPTH_MODE_WRITE_ALWAYS, 3, 1, 0));
    // The settings keep DrawSky as an integer; the console switches its low byte.
    if (s.DrawSky & 0xFF) {
        Draw_Dome();
        device->Flush_Polygons(false);
    }
    Draw_Ground();
    if (s.DrawFon)
        Draw_Panorama();
}

void CSkyDome::Find_Visible_Arcs() {
    const RenderDevice& device = *Render_Device;
    const int given = device.Given_Plane_Count();
    const double R = earth_radius, H = dome_height;
    for (int k = SKY_FIRST_ARC_RING; k < SKY_RING_COUNT; ++k) {
        const double h = heights[k];
        const double d2 = (R + H) * (R + H) - (R + h) * (R + h);
        double a0 = 0.0, a1 = 0.0;
        bool found = false;
        // Whether a point of the ring's plane lies inside every other plane that crosses it.
        auto counts = [&](int self, double x, double y) {
            for (int i = 0; i < given; ++i) {
                const Plane3D& p = device.Object_Plane(i);
                if (i == self || (p.normal.x == 0.0f && p.normal.y == 0.0f))
                    continue;
                if (p.normal.x * x + p.normal.y * y + p.normal.z * h - p.d > 0.0)
                    return false;
            }
            return true;
        };
        for (int i = 0; i < given; ++i) {
            const Plane3D& p = device.Object_Plane(i);
            const double a = p.normal.x, b = p.normal.y, c = p.normal.z;
            const double q = a * a + b * b;
            if (q == 0.0)
                continue;
            const double line = c * (SKY_GROUND_BELOW_CAMERA - h);
            const double px = a * line / q, py = b * line / q;
            const double D = (d2 - (px * px + py * py)) * q;
            if (D < 0.0)
                continue;
            const double step = std::sqrt(D) / q;
            const double x1 = px - step * b, y1 = py + step * a;
            const double x2 = px + step * b, y2 = py - step * a;
            if (counts(i, x1, y1))
                a0 = std::atan2(y1, x1), found = true;
            if (counts(i, x2, y2))
                a1 = std::atan2(y2, x2), found = true;
        }
        if (a1 < a0)
            a1 += TWO_PI;
        if (a1 - a0 > TWO_PI)
            a1 = a0 + TWO_PI;
        if (a0 < 0.0)
            a0 += TWO_PI, a1 += TWO_PI;
        arcs[k][0] = a0, arcs[k][1] = a1;
        arc_found[k] = found;
    }
    for (int k = 0; k < SKY_RING_COUNT - 1; ++k) {
        const int n = SKY_RING_VERTICES[k];
        if (k < SKY_FIRST_ARC_RING) {
            segments[k][0] = 0, segments[k][1] = n - 1;
            continue;
        }
        // Neither ring crosses a plane inside the others (a narrow view between the two
        // rings): the band's visible part is unknown, so all of it is drawn.
        if (!arc_found[k] && !arc_found[k + 1]) {
            segments[k][0] = 0, segments[k][1] = n - 1;
            continue;
        }
        const double lo = std::min(arcs[k][0], arcs[k + 1][0]);
        const double hi = std::max(arcs[k][1], arcs[k + 1][1]);
        segments[k][0] = int(std::floor(double(n) * lo / TWO_PI));
        segments[k][1] = int(std::floor(double(n) * hi / TWO_PI));
    }
}

void CSkyDome::Draw_Dome() {
    for (int k = 0; k < SKY_RING_COUNT - 1; ++k) {
        const int n = rings[k].vertex_count, m = rings[k + 1].vertex_count;
        const Sky_Strip_Entry* A = rings[k].strip.get();
        const Sky_Strip_Entry* B = rings[k + 1].strip.get();
        for (int segment = segments[k][0]; segment <= segments[k][1]; ++segment) {
            const int j = segment % n;
            if (m == n) {
                Draw_Triangle(A[j], A[j + 1], B[j + 1]);
                Draw_Triangle(B[j + 1], B[j], A[j]);
            } else if (n >= 2 && m == 2 * n) {
                Draw_Triangle(A[j], A[j + 1], B[2 * j + 2]);
                Draw_Triangle(A[j], B[2 * j + 2], B[2 * j + 1]);
                Draw_Triangle(A[j], B[2 * j + 1], B[2 * j]);
            } else if (n == 1 && m > 2) {
                for (int i = 2; i < m; ++i)
                    Draw_Triangle(B[0], B[i - 1], B[i]);
            }
        }
    }
}

void CSkyDome::Draw_Triangle(const Sky_Strip_Entry& a, const Sky_Strip_Entry& b,
                             const Sky_Strip_Entry& c) {
    RenderDevice* device = Render_Device;
    if (!device)
        return;
    const bool clouds =
        Settings().DrawClouds && (a.value != 0.0f || b.value != 0.0f || c.value != 0.0f);
    Vertex_Ring_Node nodes[3];
    const Sky_Strip_Entry* corners[3] = {&a, &b, &c};
    for (int i = 0; i < 3; ++i) {
        const Sky_Strip_Entry& e = *corners[i];
        Vertex_Ring_Node& node = nodes[i];
        node.vertex = e.vertex;
        node.next = &nodes[(i + 1) % 3];
        node.attributes[0] = e.u;
        node.attributes[1] = e.v;
        if (clouds) {
            node.attributes[2] = e.vertex->x * SKY_CLOUD_SCALE + cloud_u;
            node.attributes[3] = e.vertex->y * SKY_CLOUD_SCALE + cloud_v;
            node.attributes[4] = e.value;
        }
    }
    Vertex_Ring_Node* ring =
        device->Clip_Polygon(nodes, clouds ? SKY_ATTRIBUTES_CLOUDS : SKY_ATTRIBUTES_PICTURE, &mask);
    if (!ring)
        return;
    device->Draw_Polygon(ring, Format(SKY_FORMAT_FLAGS, SKY_TEXTURE_SKY), 0);
    if (clouds)
        device->Draw_Polygon(ring, Format(SKY_CLOUD_FORMAT_FLAGS, SKY_TEXTURE_CLOUDS), 0);
}

void CSkyDome::Draw_Ground() {
    RenderDevice* device = Render_Device;
    Vertex_Ring_Node nodes[32];
    const int n = std::min(ground_count, 32);
    for (int j = 0; j < n; ++j) {
        nodes[j].vertex = ground_strip[size_t(j)].vertex;
        nodes[j].next = &nodes[(j + 1) % n];
        nodes[j].attributes[0] = ground_strip[size_t(j)].u;
        nodes[j].attributes[1] = ground_strip[size_t(j)].v;
    }
    if (Vertex_Ring_Node* ring = device->Clip_Polygon(nodes, SKY_ATTRIBUTES_PICTURE, &mask))
        device->Draw_Polygon(ring, Format(SKY_FORMAT_FLAGS, SKY_TEXTURE_GROUND), 0);
}

void CSkyDome::Compute_Panorama_Strengths(float cx, float cy, float far_distance,
                                          uint8_t out[SKY_PANORAMA_DIRECTIONS + 1]) const {
    const Sky_World_Query& world = Sky_World();
    const bool universe = world.ai_universe_exists && world.ai_universe_exists();
    for (int j = 0; j < SKY_PANORAMA_DIRECTIONS; ++j) {
        out[j] = 0;
        if (!universe || !world.cell_loaded)
            continue;
        const double angle = TWO_PI * double(j) / SKY_PANORAMA_DIRECTIONS;
        const float c = float(std::cos(angle)), s = float(std::sin(angle));
        const float x0 = cx + far_distance * c, y0 = cy + far_distance * s;
        const float x1 = cx + 1.5f * far_distance * c, y1 = cy + 1.5f * far_distance * s;
        // The box is widened a little: a segment a rounding error beside a grid line (a
        // direction whose cosine is a rounding error away from 0) lies in the cells on the
        // line's other side, which the index of its rounded coordinate would miss.
        const int column0 = Grid_Index(std::min(x0, x1) - GRID_MARGIN);
        const int column1 = Grid_Index(std::max(x0, x1) + GRID_MARGIN);
        const int row0 = Grid_Index(std::min(y0, y1) - GRID_MARGIN);
        const int row1 = Grid_Index(std::max(y0, y1) + GRID_MARGIN);
        // Summed in double: the parts of neighbouring cells meet at the same parameter, so a
        // segment wholly in loaded cells adds up to exactly 1 (strength 255).
        double sum = 0.0;
        for (int row = row0; row <= row1; ++row)
            for (int column = column0; column <= column1; ++column)
                if (world.cell_loaded(column + row * GRID_SIZE))
                    sum += Segment_In_Cell(x0, y0, x1, y1, column, row);
        out[j] = uint8_t(std::clamp(int(std::floor(sum * 255.0)), 0, 255));
    }
    out[SKY_PANORAMA_DIRECTIONS] = out[0];
}

void CSkyDome::Draw_Panorama() {
    RenderDevice* device = Render_Device;
    const GameSettings& s = Settings();
    const float F = s.FarPlane, base = s.FonMinimumHeight;
    device->Set_Render_State(Sky_State(DEPTH_MODE_NONE, 1, 4, ADDRESS_CLAMP_V));
    const Vector3D camera = device->Camera().position;
    device->Set_Object_Transform(Vector3D(camera.x, camera.y, 0), Matrix3D::Identity());
    Compute_Panorama_Strengths(camera.x, camera.y, F, strengths);
    Sky_Ring& lower = panorama[0];
    Sky_Ring& upper = panorama[1];
    for (int j = 0; j < SKY_PANORAMA_DIRECTIONS; ++j) {
        const double angle = TWO_PI * double(j) / SKY_PANORAMA_DIRECTIONS;
        const float x = F * float(std::cos(angle)), y = F * float(std::sin(angle));
        Device_Vertex& l = lower.vertices[size_t(j)];
        Device_Vertex& u = upper.vertices[size_t(j)];
        l.x = u.x = x, l.y = u.y = y;
        l.z = base;
        u.z = F / 2.0f + base;
        // Moved: project again even when the object transform stayed the same.
        l.stamp = u.stamp = 0;
    }
    for (int j = 0; j < SKY_PANORAMA_DIRECTIONS; ++j) {
        if (!strengths[j] && !strengths[j + 1])
            continue;
        const Sky_Strip_Entry* corners[4] = {&lower.strip[size_t(j)], &lower.strip[size_t(j + 1)],
                                             &upper.strip[size_t(j + 1)], &upper.strip[size_t(j)]};
        const uint8_t values[4] = {strengths[j], strengths[j + 1], strengths[j + 1], strengths[j]};
        Vertex_Ring_Node nodes[4];
        for (int i = 0; i < 4; ++i) {
            nodes[i].vertex = corners[i]->vertex;
            nodes[i].next = &nodes[(i + 1) % 4];
            nodes[i].attributes[0] = corners[i]->u;
            nodes[i].attributes[1] = corners[i]->v;
            nodes[i].attributes[4] = float(values[i]);
        }
        if (Vertex_Ring_Node* ring = device->Clip_Polygon(nodes, SKY_ATTRIBUTES_PANORAMA, &mask))
            device->Draw_Polygon(
                ring, Format(SKY_PANORAMA_FORMAT_FLAGS, SKY_TEXTURE_PANORAMA_1 + j / 4), 0);
    }
}
