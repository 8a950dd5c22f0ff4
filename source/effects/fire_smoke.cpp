// The smoke of the fires: see fire_smoke.h.
#include "effects/fire_smoke.h"

#include "effects/effects_common.h"
#include "effects/fire_type.h"
#include "effects/model_faces.h"
#include "entity/model_entity.h"
#include "kernel/base_server.h"
#include "model/model.h"
#include "render/render_device.h"
#include "scene/render_all.h"
#include "space/space_entity.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float TWO_PI = 2 * MATH_PI;

// Draws a waiting time that never falls below 0.01, because Step calls Emit only when a delay
// above 0 runs out. With life = 2 and initial = 1, a draw of 0.75 gives 1 s, while 0.25 gives -1
// and so 0.01.
float Positive_Delay(float life, float initial) {
    return std::max(0.01f, (2 * Effects_Random() - initial) * life);
}

} // namespace

// Prepares a particle that waits for its delay; Emit gives it position and speed later. Without a
// type the rest is left as it was, and Step and Draw do nothing.
void CFireSmoke::Start(CFieryTrianglesSystem* system_, const CFireType* type_, float area_,
                       float opacity_, float delay_) {
    system = system_;
    type = type_;
    area = area_;
    opacity = opacity_;
    if (!type)
        return;
    life = Effects_Factor_08_12() * type->SmokeParticleLifeTime;
    // A random age after which Step triples the drag, so that particles do not all slow down
    // together.
    drag_change_age = Effects_Random() * life;
    // A negative delay_ asks for a random delay; 0 or more is taken as given.
    delay = delay_ >= 0 ? delay_ : Positive_Delay(life, type->SmokeInitial);
    dying = dead = false;
    frame_counter = 0;
    // Spreads the texture's frame count over the life: 16 frames in 2 s are 8 per second.
    frames_per_second = life > 0 ? float(type->SmokeTextureFrameCount) / life : 0.0f;
    size = (area + 1) * type->SmokeMinSize * 0.5f * Effects_Factor_08_12();
}

// Binds the smoke to a triangle of a model part by the entity's id, so the triangle is looked up
// anew at each emission and follows the entity.
void CFireSmoke::StartOnPart(uint32_t owner_id_, uint16_t part_, int triangle_, float area_,
                             CFieryTrianglesSystem* system_, const CFireType* type_, float opacity_,
                             float delay_) {
    Start(system_, type_, area_, opacity_, delay_);
    owner_id = owner_id_;
    part = part_;
    triangle = triangle_;
}

void CFireSmoke::StartOnTriangle(const Vector3D& c0, const Vector3D& c1, const Vector3D& c2,
                                 const Vector3D& normal_, float area_,
                                 CFieryTrianglesSystem* system_, const CFireType* type_,
                                 float opacity_, float delay_) {
    Start(system_, type_, area_, opacity_, delay_);
    // Id 0 tells World_Triangle to use the stored corners, which must therefore be in world
    // coordinates.
    owner_id = 0;
    corners[0] = c0, corners[1] = c1, corners[2] = c2;
    normal = normal_;
}

void CFireSmoke::NewDelay() {
    if (type)
        delay = Positive_Delay(life, type->SmokeInitial);
}

void CFireSmoke::NewBrightness() {
    // A fire intensity above 1 adds nothing: with opacity 200, an intensity of 0.5 gives 100 and
    // an intensity of 3 gives 200, before the random factor and the cap at 255.
    base_brightness =
        std::min(255.0f, std::min(opacity, fire_intensity * opacity) * Effects_Factor_08_12());
}

// Gives the triangle's present place in the world. It returns false, with a null owner and the
// outputs unwritten, when the entity, its model or the face can no longer be found. A fixed
// triangle returns true with a null owner, so callers must go by the result and not by the owner.
bool CFireSmoke::World_Triangle(Vector3D out[3], Vector3D& out_normal,
                                Model_Entity_class*& owner) const {
    owner = nullptr;
    if (!owner_id) {
        std::copy(corners, corners + 3, out);
        out_normal = normal;
        return true;
    }
    Base_server* kernel = Current_Kernel();
    owner =
        kernel ? Model_Entity_class::From_Execute(kernel->Find_Execute_By_ID(owner_id)) : nullptr;
    CModel* model = owner ? owner->fields.model : nullptr;
    Effect_Face face;
    if (!model || !Read_Model_Face(*model, part, triangle, face)) {
        owner = nullptr;
        return false;
    }
    const Matrix3D& orientation = owner->fields.orientation;
    for (int c = 0; c < 3; ++c) {
        Vector3D p = face.points[c];
        p.Rotate(orientation);
        out[c] = p + owner->fields.position;
    }
    Vector3D n = face.normal;
    // Unlike the points, the normal is turned by the part's rotation here before the entity's.
    n.Rotate(model->Transform(part).rotation);
    n.Rotate(orientation);
    out_normal = n;
    return true;
}

// Starts the particle at a random point of the triangle, moving along the normal. Step calls it
// when the delay runs out and must check dead afterwards; the type must be set.
void CFireSmoke::Emit() {
    float s = Effects_Random(), t = Effects_Random();
    // Pairs in the outer half of the unit square are mirrored back, which spreads the points
    // evenly over the triangle: 0.8 and 0.7 become 0.2 and 0.3.
    if (s + t > 1) {
        s = 1 - s;
        t = 1 - t;
    }
    Vector3D c[3], n;
    Model_Entity_class* owner = nullptr;
    if (!World_Triangle(c, n, owner)) {
        // The part is gone: the particle ends its life where it is.
        dying = true;
        dead = true;
        return;
    }
    NewBrightness();
    age = 0;
    rotation = Effects_Random() * TWO_PI;
    const float w = Effects_Factor_08_12() * type->SmokeParticleStartSpeed * fire_intensity;
    velocity = n * w;
    // Smoke from a moving entity starts with that entity's speed, so it does not shoot off
    // backwards relative to it.
    if (owner && (owner->class_bits & CLASS_DYNAMIC_ENTITY))
        velocity += owner->fields.velocity;
    // Copied before the random spread: the axis leaves straight along the normal from about the
    // triangle's centre, while the particle strays from it.
    axis_velocity = velocity;
    velocity.Random_Spread(type->SmokeParticleStartDeviation);
    const Vector3D lift = n * type->SmokeParticleInitialHeight;
    position = c[0] + (c[1] - c[0]) * t + (c[2] - c[0]) * s + lift;
    axis_point = c[0] + (c[1] - c[0]) * 0.33333f + (c[2] - c[0]) * 0.33333f + lift;
}

// Counts the delay down, emits when it runs out, then moves the particle and its axis point and
// sets the brightness. At the end of its life a dying particle becomes dead; any other starts
// again on the same triangle.
void CFireSmoke::Step(float dt) {
    if (dead || !type)
        return;
    // A dying particle still waiting has nothing to show, so it ends without emitting.
    if (delay > 0 && dying) {
        dead = true;
        return;
    }
    const float before = delay;
    delay -= dt;
    if (delay > 0)
        return;
    delay = 0;
    if (before > 0) {
        Emit();
        if (dead)
            return;
    }
    age += dt;
    velocity.z += 2 * dt;
    axis_velocity.z += 2 * dt;
    Vector3D d = position - axis_point;
    const float speed = velocity.Length();
    if (speed > 0.01f)
        d -= velocity * (d.Dot(velocity) / speed);
    // The drag grows with the length of d: 0.2 gives 2.1, and 6.3 once drag_change_age is passed.
    float drag = (10 * d.Length() + 1) * 0.7f;
    if (age >= drag_change_age)
        drag *= 3;
    drag = std::max(drag, 0.0f);
    // The limit of 0.5 / dt means one step takes at most half the speed, so a long frame cannot
    // reverse the motion. With drag 6.3, dt = 0.1 gives 0.5 and dt = 0.02 gives 0.874. A dt of 0
    // skips the division.
    const float k = dt > 0 ? 1 - dt * std::min(drag, 0.5f / dt) : 1.0f;
    axis_velocity *= k;
    velocity.Random_Spread(2 * dt);
    velocity *= k;
    axis_point += axis_velocity * dt;
    position += velocity * dt;
    size += 0.3f * dt;
    spin = 2 * velocity.Length() * dt;
    const float J = life > 0 ? age / life : 1.0f;
    // Over the first 0.4 of the life the brightness fades in, after that it falls in a straight
    // line; both formulas agree at J = 0.4. With a base of 200, J = 0.2 gives 80, 0.4 gives 120
    // and 0.7 gives 60. Past the full life it turns negative, which is the sign for the end below.
    brightness = (1 - J) * base_brightness;
    if (J < 0.4f)
        brightness = (1 - J) * base_brightness * J * 2.5f;
    if (brightness < 0) {
        if (dying) {
            dead = true;
        } else {
            const uint32_t keep_owner = owner_id;
            const uint16_t keep_part = part;
            const int keep_triangle = triangle;
            // The short fixed delay lets the next puff follow almost at once instead of after a
            // new random wait.
            Start(system, type, area, opacity, 0.01f);
            owner_id = keep_owner;
            part = keep_part;
            triangle = keep_triangle;
        }
    }
}

void CFireSmoke::Draw(RenderDevice& device) {
    if (delay > 0 || dead || !type)
        return;
    const int frames = std::max(1, type->SmokeTextureFrameCount);
    const int per_row = std::max(1, type->SmokeTexturesPerRow);
    // Frames are picked at random, not in sequence, when the age reaches the next count. At 8 per
    // second, a counter of 3 waits for 0.375 s.
    if (frame_counter == int(age * frames_per_second)) {
        ++frame_counter;
        // Scales a draw below 32768 to a frame number: 16384 with 16 frames gives 8, which at 4
        // per row is row 2, column 0.
        const int f = Random_Int() * frames / 32768;
        frame_row = f / per_row;
        frame_column = f % per_row;
    }
    ++Scene_Fire_Smokes;
    Vector3D screen, axis;
    const float scale = device.Project_Point(position, screen);
    device.Project_Point(axis_point, axis);
    if (scale < 0)
        return;
    const float h = scale * size;
    if (h > 0) {
        // The turn depends on how far the particle stands to the side of its axis on the screen,
        // so particles on opposite sides turn opposite ways. It is added at each draw, and the
        // remainder keeps the angle within half a turn either way.
        rotation += (screen.x - axis.x) * spin / h;
        rotation = std::remainder(rotation, 2 * MATH_PI);
    }
    float rgb[3] = {255, 255, 255};
    if (Effects_Fog_On(device))
        Effects_Fog_Color(device, FIRE_SMOKE_FOG_DISTANCE, rgb);
    const float S = std::sin(rotation), C = std::cos(rotation);
    const float x = screen.x, y = screen.y;
    const float depth = type->FirstPersonZ ? screen.z * 0.1f : screen.z;
    // A square of half side h turned about the centre; at rotation 0 the first corner is (x - h, y
    // - h) and the third (x + h, y + h).
    const float corners[4][2] = {{x + (S - C) * h, y + (-S - C) * h},
                                 {x + (S + C) * h, y + (S - C) * h},
                                 {x + (C - S) * h, y + (S + C) * h},
                                 {x + (-S - C) * h, y + (C - S) * h}};
    // The sheet spans 0 to 255 each way and has frames / per_row rows: 8 frames at 4 per row make
    // cells of 63.75 by 127.5.
    const float cw = 255.0f / float(per_row), ch = 255.0f * float(per_row) / float(frames);
    const float u0 = float(frame_column) * cw, v0 = float(frame_row) * ch;
    const float uv[4][2] = {{u0, v0}, {u0 + cw, v0}, {u0 + cw, v0 + ch}, {u0, v0 + ch}};
    Screen_Vertex_2D v[4];
    for (int i = 0; i < 4; ++i) {
        v[i].x = corners[i][0];
        v[i].y = corners[i][1];
        v[i].depth = depth;
        v[i].u = uv[i][0];
        v[i].v = uv[i][1];
        v[i].red = rgb[0], v[i].green = rgb[1], v[i].blue = rgb[2];
        v[i].alpha = std::clamp(brightness, 0.0f, 255.0f);
    }
    device.Draw_Polygon_2D(v, 4);
}
