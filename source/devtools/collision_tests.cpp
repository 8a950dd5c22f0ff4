// The collision test layers, the collision map and the moving test entities (see
// collision_tests.h).
#include "devtools/collision_tests.h"

#include "camera/camera_free.h"
#include "core/settings.h"
#include "devtools/debug_draw.h"
#include "kernel/base_server.h"
#include "platform/sound_device.h"
#include "platform/sound_voice.h"
#include "render/render_device.h"
#include "render/scene_view.h"
#include "render/texture_manager.h"
#include "render/tga_writer.h"
#include "space/space.h"
#include "space/space_entity.h"
#include "space/swept_box.h"
#include "space/world_polygon.h"
#include "space/world_space.h"
#include "sys/random.h"
#include "world/geometry_storage.h"
#include "world/light_source.h"

#include <algorithm>
#include <cmath>
#include <vector>

// Exercises the collision code with a marker kept ahead of the camera, a repeating box sweep, a
// depth picture written to an image, and model entities that animate themselves. Execute advances
// the state and puts a layer on the draw list, and Draw then shows it. Both sweep functions get
// their polygons from Polygons_Around, which refills one shared list and records its query box in
// Box_Test for drawing. The list holds only the latest query, so its contents must be used before
// the next sweep.
Box_Test_State Box_Test;
int Oscillating_Horn_Counter = 0;

namespace {

constexpr uint32_t SPHERE_MOVED_FLAG = 0x100000;
constexpr float SPHERE_AHEAD = 5.0f;
constexpr float SPHERE_RADIUS = 10.0f;
constexpr float SWEEP_MARGIN = 2.0f;
// The collision map's segment and colours.
constexpr float MAP_TOP = 100.0f, MAP_BOTTOM = -100.0f, MAP_HALF_REACH = 500.0f;
constexpr uint32_t MAP_MISS = 0xff0000, MAP_MISS_INSIDE = 0x0000ff;

CameraFree* Free_Camera() {
    Base_server* kernel = Current_Kernel();
    return kernel ? dynamic_cast<CameraFree*>(kernel->Find_Execute_By_Name(FREE_CAMERA_NAME))
                  : nullptr;
}

Space_class* World_Root() {
    return global_geometry_storage ? global_geometry_storage->Root_Space() : nullptr;
}

// The axis-aligned bounds of an oriented box.
Box3D Bounds_Of(const OrientedBox3D& box) {
    // Row i of the axes is one box direction, so world extent j sums each half extent times the
    // size of that direction's j component. Half extents (2, 1, 1) turned 45 degrees about z give
    // 2 x 0.707 + 1 x 0.707 = 2.12 in x; the absolute values keep opposite signs from cancelling.
    const float h[3] = {box.half_extents.x, box.half_extents.y, box.half_extents.z};
    Vector3D extent;
    float* e = &extent.x;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
            e[j] += h[i] * std::fabs(box.axes.m[i][j]);
    return Box3D{box.center - extent, box.center + extent};
}

// The sweeps' hit list (capacity 100, growth 100), kept for the program's run.
Polygon_Array& Sweep_Hits() {
    static Polygon_Array hits(100u, 100);
    return hits;
}

// The box's bounds grown by the margin, and the polygons of the camera's space within them (the
// pooled copies of the last query given back first).
Polygon_Array& Polygons_Around(const OrientedBox3D& box) {
    // Clearing comes before the camera test, so without a camera space the callers get an empty
    // list and report no contact instead of reusing old hits.
    Polygon_Array& polygons = Sweep_Hits();
    Clear_Hit_List(polygons);
    Box3D query = Bounds_Of(box);
    const Vector3D margin(SWEEP_MARGIN, SWEEP_MARGIN, SWEEP_MARGIN);
    query.min = query.min - margin;
    query.max = query.max + margin;
    Box_Test.query_box = query;
    if (Space_class* space = Render_Camera_Space)
        space->Collect_Polygons(query, polygons, 0);
    return polygons;
}

float Random_Unit() {
    return float(2 * Random_Int() - 32767) / 32767.0f;
}

} // namespace

// The second row is built from x and z alone and is perpendicular to the first, so the direction
// needs an x or z component. For (1, 0.3, 0) the rows are about (0.958, 0.287, 0), (0, 0, 1) and
// (0.287, -0.958, 0).
Matrix3D Box_Axes_From(const Vector3D& d) {
    const Vector3D first = d.Normalized();
    const Vector3D second = Vector3D(-first.z, 0, first.x).Normalized();
    const Vector3D third = first.Cross(second).Normalized();
    return Matrix3D::From_Rows(first, second, third);
}

// Times are fractions of the displacement. Without contact, earliest receives 1e20 and contact is
// left as it was, so test the result before using either; both pointers may be null.
int Test_Box_World_Sweep(const OrientedBox3D& box, const Vector3D& displacement, float limit,
                         float* earliest, Vector3D* contact) {
    const Polygon_Array& polygons = Polygons_Around(box);
    int result = 1;
    float best = 1e20f;
    for (WorldPolygon* polygon : polygons) {
        float t = 0;
        if (Sweep_Box_Polygon(box, polygon, displacement, limit, &t) != SWEEP_CONTACT)
            continue;
        result = 0;
        if (t >= best)
            continue;
        best = t;
        Vector3D at = box.center + displacement * t;
        // Drops the centre onto the plane by removing its signed distance along the normal. With
        // the centre at (0, 0, 3), normal (0, 0, 1) and plane distance 1, the excess is 2 and the
        // point becomes (0, 0, 1). A polygon without a plane keeps the centre itself.
        if (polygon->plane)
            at = at - polygon->plane->normal *
                          (polygon->plane->normal.Dot(at) - polygon->plane->distance);
        if (contact)
            *contact = at;
    }
    if (earliest)
        *earliest = best;
    return result;
}

// Works on whole planes, so a plane can count even where its polygon lies off the box's path.
// Times are not capped at 1, and 0 can also mean that the planes met already cut the box.
float Test_Box_Plane_Sweep(const OrientedBox3D& box, const Vector3D& displacement) {
    const Polygon_Array& polygons = Polygons_Around(box);
    float largest = 0;
    for (WorldPolygon* polygon : polygons) {
        if (!polygon->plane)
            continue;
        const Vector3D& n = polygon->plane->normal;
        const float reach = box.half_extents.x * std::fabs(box.axes.Row(0).Dot(n)) +
                            box.half_extents.y * std::fabs(box.axes.Row(1).Dot(n)) +
                            box.half_extents.z * std::fabs(box.axes.Row(2).Dot(n));
        // s is the centre's signed distance from the plane and v its change over the full
        // displacement. With s = 5, reach = 2 and v = -6 the gap of 3 closes at t = 3 / 6 = 0.5.
        // The strict tests on v also keep the divisions away from zero.
        const float s = n.Dot(box.center) - polygon->plane->distance;
        const float v = n.Dot(displacement);
        float t = 0;
        if (std::fabs(s) <= reach)
            t = 0;
        else if (s > reach && v < 0)
            t = (s - reach) / -v;
        else if (s < -reach && v > 0)
            t = (-reach - s) / v;
        else
            continue; // moving away: it never touches
        largest = std::max(largest, t);
    }
    return largest;
}

// ---- Test_BBox_class ----

Test_BBox_class::Test_BBox_class() : ExecuteObject(COLLISION_TEST_PRIORITY, "Test BBox", 0) {
    Set_Draw_Order(3);
    if (TextureManager* manager = Current_Texture_Manager) {
        const uint32_t flags[4] = {0, 0x400000, 0x200000, 0x600000};
        for (int i = 0; i < 4; ++i)
            textures[i] = manager->Get_Texture("CementRAZ3.mt", flags[i]);
    }
}

Test_BBox_class::~Test_BBox_class() {
    if (TextureManager* manager = Current_Texture_Manager)
        for (Texture_class* t : textures)
            manager->Release_Texture(t);
}

void Test_BBox_class::Execute(float) {
    Base_server* kernel = Kernel();
    if (!kernel)
        return;
    kernel->Add_To_Draw_List(this);
    CameraFree* camera = Free_Camera();
    Model_Entity_class* sphere =
        Model_Entity_class::From_Execute(kernel->Find_Execute_By_Name("Sphere"));
    if (!camera || !sphere)
        return;
    const Vector3D eye = camera->position;
    Vector3D point = eye + (camera->look_point - eye).Normalized() * SPHERE_AHEAD;
    Space_class* space = camera->View_Space();
    Rigid_Transform crossing;
    if (space) {
        // When an end space is returned, the point is still in the starting space's coordinates
        // and crossing carries it over; otherwise the camera's space and the point stand.
        if (Space_class* end = space->Follow_Move(eye, point, &crossing)) {
            space = end;
            point = crossing.Apply(point);
        }
    }
    Space_Entity_class& placed = *sphere;
    // Has to compare before the position is overwritten below, or the flag would never be set.
    if (!(point == sphere->fields.position))
        placed.flags |= SPHERE_MOVED_FLAG;
    sphere->fields.orientation = Matrix3D::Identity();
    sphere->fields.position = point;
    placed.Set_Position(point, SPHERE_RADIUS, space);
}

void Test_BBox_class::Draw() {
    RenderDevice* device = Render_Device;
    if (!device || !Free_Camera())
        return;
    const float x[4] = {100, 250, 400, 550};
    for (int i = 0; i < 4; ++i) {
        Render_State_Record r;
        r.depth_mode = DEPTH_MODE_TEST_WRITE;
        r.fog_mode = FOG_MODE_OFF;
        r.texture_blend = 1;
        r.alpha_blend = 1;
        r.alpha = 1.0f;
        r.texture0 = textures[i];
        device->Set_Render_State(r);
        Screen_Vertex_2D at;
        at.x = x[i], at.y = 100;
        device->Draw_Point_2D(at, 50, 0, nullptr);
    }
}

// ---- Test_BBox_Collision_class ----

Test_BBox_Collision_class::Test_BBox_Collision_class()
    : ExecuteObject(COLLISION_TEST_PRIORITY, "Test BBox", 0) {
    Set_Draw_Order(3);
    Box_Test.a =
        OrientedBox3D{{44, -130, -4.2f}, {2.5f, 3.5f, 1.5f}, Box_Axes_From({0.4f, 0.7f, 0.22f})};
    Box_Test.b = OrientedBox3D{{44, -130, -4.2f}, {0.5f, 0.4f, 0.5f}, Box_Axes_From({1, 0.3f, 0})};
}

void Test_BBox_Collision_class::Execute(float) {
    Box_Test_State& s = Box_Test;
    // A round takes 101 frames: one to set up, then 100 sweeps until the countdown reaches 0. The
    // random direction, flattened by the 0.01 on z, shifts only the start of the drawn line; box b
    // and its motion begin the same each time.
    if (s.state == 10) {
        const float x = Random_Unit(), y = Random_Unit(), z = Random_Unit();
        const Vector3D u = Vector3D(x, y, 0.01f * z).Normalized();
        s.line_start = s.a.center + u * 0.3f + Vector3D(0, 15, -0.3f);
        s.b = OrientedBox3D{{-164.6f, 135.5f, -9},
                            {0.828f, 0.46f, 0.56f},
                            Matrix3D::From_Rows({0, 1, 0}, {-1, 0, 0}, {0, 0, 1})};
        s.motion = Vector3D(4, 0, 0);
        s.countdown = 100;
        s.collided = false;
        s.state = 12;
    } else if (s.state == 12) {
        const Vector3D back = s.motion * -1.0f;
        float t = 0;
        Vector3D contact;
        // The sweep returns 0 on contact. A free step moves b by (-4, 0, 0), at first from x =
        // -164.6 to -168.6; a contact at t = 0.25 moves it only 1 unit.
        if (Test_Box_World_Sweep(s.b, back, 1.0f, &t, &contact) != 0) {
            s.b.center = s.b.center + back;
        } else {
            s.collided = true;
            s.contact = contact;
            s.b.center = s.b.center + back * t;
        }
        if (--s.countdown <= 0)
            s.state = 10;
    }
    if (Base_server* kernel = Kernel())
        kernel->Add_To_Draw_List(this);
}

void Test_BBox_Collision_class::Draw() {
    RenderDevice* device = Render_Device;
    if (!device || !Free_Camera())
        return;
    const Box_Test_State& s = Box_Test;
    Draw_Wire_Oriented_Box(s.a, *device, 0x00ff00);
    Draw_Wire_Oriented_Box(s.b, *device, 0xffff00);
    // The cross and the motion line below set no render state of their own and rely on the one the
    // box calls above have set.
    if (s.collided) {
        static const float MAGENTA[4] = {255, 0, 255, 0};
        Draw_Wire_Cross(s.contact, 0.2f, MAGENTA);
    }
    device->Draw_Line_3D(s.line_start, s.line_start + s.motion * 100.0f, nullptr);
    Draw_Wire_Box(s.query_box, *device, 0xff1010);
    OrientedBox3D both = s.a;
    both.Enclose_Two_Boxes(s.a.center, s.a.half_extents, s.a.axes, s.b.center, s.b.half_extents,
                           s.b.axes, OrientedBox3D::ENCLOSE_FREE);
    Draw_Wire_Oriented_Box(both, *device, 0xffffffffu);
}

// ---- the collision map ----

void Collision_Map_Pixels(Space_class* space, uint32_t* pixels) {
    const GameSettings& settings = Settings();
    for (int j = 0; j < COLLISION_MAP_SIZE; ++j)
        for (int i = 0; i < COLLISION_MAP_SIZE; ++i) {
            const float x = settings.PlayerX - MAP_HALF_REACH + COLLISION_MAP_STEP * float(i);
            const float y = settings.PlayerY - MAP_HALF_REACH + COLLISION_MAP_STEP * float(j);
            // Starts above 1 so that a reported hit counts only if the cast has lowered the
            // fraction below 1.
            float fraction = 2.0f;
            uint32_t pixel =
                (x > -400 && x < 400 && y > -200 && y < 200) ? MAP_MISS_INSIDE : MAP_MISS;
            if (space && space->Find_First_Hit({x, y, MAP_TOP}, {x, y, MAP_BOTTOM}, fraction, 0) &&
                fraction < 1.0f) {
                // The segment runs downwards, so high ground is dark: a hit at z = 0 is fraction
                // 0.5, 127.5 is cut to 127, and the multiplication copies that byte into red,
                // green and blue as 0x7f7f7f.
                const uint32_t grey = uint32_t(std::clamp(fraction, 0.0f, 1.0f) * 255.0f);
                pixel = grey * 0x010101u;
            }
            pixels[size_t(j) * COLLISION_MAP_SIZE + size_t(i)] = pixel;
        }
}

bool Write_Collision_Map() {
    std::vector<uint32_t> pixels(size_t(COLLISION_MAP_SIZE) * COLLISION_MAP_SIZE);
    Collision_Map_Pixels(Render_Camera_Space ? Render_Camera_Space : World_Root(), pixels.data());
    return WriteTgaFile(COLLISION_MAP_FILE, pixels.data(), COLLISION_MAP_SIZE, COLLISION_MAP_SIZE);
}

// ---- the moving test entities ----

Test_Oscillating_Entity::Test_Oscillating_Entity(const char* model_file, const char* name,
                                                 Space_class* space, const Vector3D& position,
                                                 const Vector3D& velocity_)
    : Model_Entity_class(model_file, name, space, 0, &position, nullptr, nullptr, 10, -1),
      anchor(position), velocity(velocity_) {
    light = new Omni_Light_class(anchor, space, nullptr, 255, 0, 255, 40, LIGHT_ALWAYS_ON, false);
    if (g_Sound_Device)
        if (CSoundBuffer* horn = g_Sound_Device->Create_Sound("horn.wav", 0, 0))
            voice = g_Sound_Device->Create_Voice(horn, 289, 0, 100.0f);
}

Test_Oscillating_Entity::~Test_Oscillating_Entity() {
    delete light;
    delete voice;
}

void Test_Oscillating_Entity::Execute(float dt) {
    // A spring towards the anchor with constant 0.1: an offset of 10 over dt 0.1 changes the
    // velocity by 0.1. Moving first and then pulling from the new position keeps the swing from
    // growing over time, provided dt is small.
    fields.position = fields.position + velocity * dt;
    velocity = velocity - (fields.position - anchor) * (0.1f * dt);
    if (++Oscillating_Horn_Counter == 32) {
        delete voice;
        voice = nullptr;
    } else if (Oscillating_Horn_Counter >= 64) {
        Oscillating_Horn_Counter = 0;
        delete voice;
        voice = nullptr;
        if (g_Sound_Device)
            if (CSoundBuffer* horn = g_Sound_Device->Create_Sound("horn.wav", 0, 0))
                voice = g_Sound_Device->Create_Voice(horn, 289, 0, 100.0f);
    }
    Space_Entity_class& placed = *this;
    if (voice)
        voice->Set_Position(fields.position, velocity, Get_Space(this));
    fields.flags |= ENTITY_MOVED;
    placed.Set_Position(fields.position, placed.Sphere().radius, nullptr);
    Model_Entity_class::Execute(dt);
    if (light)
        light->Set_Sphere(Sphere3D(fields.position, light->Range));
    UpdateLightsAfterMove(true);
    // After a change of space the velocity and anchor are still in the old space's coordinates.
    // The velocity is a direction and is only rotated, while the anchor is a point and gets the
    // full transform. Otherwise the next step would measure its offset between two frames of
    // reference.
    if (placed.flags & SENT_SPACE_CHANGED) {
        placed.Rotate_To_World(velocity);
        placed.Local_To_World(anchor);
        fields.position = placed.Sphere().center;
    }
}

Test_Rotating_Entity::Test_Rotating_Entity(const char* model_file, const char* name,
                                           Space_class* space, const Vector3D& position,
                                           float speed_)
    : Model_Entity_class(model_file, name, space, 0, &position, nullptr, nullptr, 10, -1),
      speed(speed_) {}

void Test_Rotating_Entity::Execute(float dt) {
    angle += dt * speed;
    fields.orientation = Matrix3D::Rotation_Z(angle);
    fields.flags |= ENTITY_MOVED;
    Model_Entity_class::Execute(dt);
    UpdateLightsAfterMove(true);
}

Test_Phase_Entity::Test_Phase_Entity(const char* model_file, const char* name, Space_class* space)
    : Model_Entity_class(model_file, name, space, 0, nullptr, nullptr, nullptr, 10, -1) {
    Set_Draw_Order(3);
}

void Test_Phase_Entity::Execute(float dt) {
    // A full cycle takes 80 time units. fmod keeps the sign of its first argument, so a negative
    // dt can leave a negative phase: 0.05 with dt -1 gives -0.05, which becomes 7.95.
    phase = std::fmod(phase + 0.1f * dt, 8.0f);
    if (phase < 0)
        phase += 8.0f;
    if (Base_server* kernel = Kernel())
        kernel->Add_To_Draw_List(this);
}
