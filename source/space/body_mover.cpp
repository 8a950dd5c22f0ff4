// The body mover (see body_mover.h): gravity, floors and ceilings, riding, ladders and walls.
#include "space/body_mover.h"

#include "core/settings.h"
#include "core/string_class.h"
#include "kernel/takt_meter.h"
#include "model/model.h"
#include "space/hit_material.h"
#include "space/segment_cast.h"
#include "space/space.h"
#include "space/space_entity.h"
#include "space/surface_height.h"

#include <cmath>

namespace {

constexpr float GRAVITY = 9.8f; // a constant of the mover, not the G setting
// Vertical speeds are negative downward, so this is the lower limit that Fall_Distance clamps to.
constexpr float MAX_FALL_SPEED = -30.0f;
constexpr uint32_t CLIMBABLE_FLAG = 0x400000;
constexpr int MOVE_DIRECT_COUNTER = 36;
constexpr uint32_t PLATFORM_CAST = CAST_HULLS | CAST_TRANSFORM; // 0x104
constexpr uint32_t LADDER_CAST = CAST_HULLS;                    // 0x4
constexpr uint32_t NPC_FLOOR_CAST =
    CAST_POLYGONS | CAST_HULLS | CAST_NO_VEHICLES_OR_PEOPLE; // 0x4005
constexpr float PI = 3.14159265358979f;

float Min(float a, float b) {
    return a < b ? a : b;
}
float Max(float a, float b) {
    return a > b ? a : b;
}

// A query box of half side `half` around (x, y) between two heights (either order).
Box3D Column_Box(float x, float y, float half, float z0, float z1) {
    // Min and Max sort only the heights, so half must not be negative or the box turns inside out
    // in x and y.
    Box3D b;
    b.min = Vector3D(x - half, y - half, Min(z0, z1));
    b.max = Vector3D(x + half, y + half, Max(z0, z1));
    return b;
}

bool Is_Climbable(const Space_Entity_class* e) {
    if (!e)
        return false;
    // Model_Fields is called on a non-const entity, hence the cast; the fields are only read here.
    // An entity without model fields counts as not climbable.
    Model_Entity_Fields* f = const_cast<Space_Entity_class*>(e)->Model_Fields();
    return f && (f->flags & CLIMBABLE_FLAG);
}

// A dynamic entity below physics level 3: a body that carries what stands on it.
Model_Entity_Fields* Moving_Platform(const CastResult* hit) {
    if (!hit || !hit->entity || !(hit->entity->class_bits & CLASS_DYNAMIC_ENTITY))
        return nullptr;
    Model_Entity_Fields* f = hit->entity->Model_Fields();
    return f && f->physics_level < 3 ? f : nullptr;
}

// The impact rule: a change of the platform's motion of at least 1 / HumanSpeed2Hit adds to
// the accumulator; the platform's velocity is remembered.
void Apply_Impact(const Vector3D& v, Vector3D* last, float* impact) {
    if (!impact)
        return;
    // The change is measured from one call to the next. With HumanSpeed2Hit at 0.1, a jump of 20
    // in speed adds 2, while a jump of 5 gives 0.5 and is dropped. As the velocity is stored even
    // when nothing was added, a slow build-up spread over many calls adds nothing.
    const Vector3D previous = last ? *last : Vector3D();
    const float d = (v - previous).Length() * Settings().HumanSpeed2Hit;
    if (d >= 1)
        *impact += d;
    if (last)
        *last = v;
}

} // namespace

BodyMover::BodyMover() = default;
BodyMover::~BodyMover() = default;

// Must run before any of the moves, which all work from these sizes. The body's position lies
// between its ends: the feet are at z - foot and the head at z + cap. The floor limit is turned
// into a cosine once, here, so a later change of MaxFloorAngle has no effect until the next call.
void BodyMover::Init_Move(void* owner_, Space_Entity_class* entity_, float cap_, float foot_,
                          float radius_, float knee_) {
    owner = owner_;
    entity = entity_;
    cap = cap_;
    foot = foot_;
    radius = radius_;
    knee = knee_;
    cos_max_floor_angle = std::cos(Settings().MaxFloorAngle);
}

// Returns how far the body drops in this step and updates the speed on the way. A negative result
// means it rises: a speed of 5 with dt 0.1 becomes 4.02 and gives -0.402. Without a speed to
// integrate, the drop is a steady 10 per second. The result is capped at foot, so one step cannot
// sink the body by more than the distance from its position to its feet.
float BodyMover::Fall_Distance(bool no_gravity, float* vertical_speed, float dt) const {
    if (no_gravity)
        return 0;
    float f;
    if (vertical_speed) {
        *vertical_speed -= GRAVITY * dt;
        if (*vertical_speed < MAX_FALL_SPEED)
            *vertical_speed = MAX_FALL_SPEED;
        f = -dt * *vertical_speed;
    } else
        f = 10 * dt;
    return Min(f, foot);
}

// Takes a point in the body's own coordinates and returns its velocity in world axes: the body's
// velocity plus the displacement that PREDICTION_TIME of turning gives the point, divided by that
// time. A point on the turning axis gets the plain velocity; one farther out gets a sideways part
// that grows with its distance.
Vector3D Predict_Point_Velocity(const Model_Entity_Fields& body, const Vector3D& local) {
    const Vector3D& w = body.angular_velocity;
    const Matrix3D turn =
        Matrix3D::From_Euler(PREDICTION_TIME * w.x, PREDICTION_TIME * w.y, PREDICTION_TIME * w.z);
    Matrix3D later;
    Matrix3D::Multiply(later, body.orientation, turn); // turned about the world axes
    Vector3D now = local, then = local;
    now.Rotate(body.orientation);
    then.Rotate(later);
    // ((later p + position + t velocity) - (orientation p + position)) / t, with the position
    // taken out of the difference so that it costs no precision far from the origin.
    return body.velocity + (then - now) * (1.0f / PREDICTION_TIME);
}

// ---- Move_And_Slide -----------------------------------------------------------------------------

void BodyMover::Move_And_Slide(const Vector3D& start, Vector3D& target, Vector3D& result,
                               const Matrix3D& orientation, int* integer_out, uint8_t* cleared_a,
                               uint8_t* cleared_b, uint8_t* on_ground, bool no_gravity,
                               float* vertical_speed, float dt, uint8_t* climbing_flag,
                               uint8_t* stuck, uint8_t* floor_material, Vector3D* platform_velocity,
                               float* impact) {
    // 1.
    result = target;
    if (integer_out)
        *integer_out = 0;
    if (cleared_a)
        *cleared_a = 0;
    if (cleared_b)
        *cleared_b = 0;
    if (on_ground)
        *on_ground = 0;
    if (stuck)
        *stuck = 0;
    // The flag is both input and output, so its old value is kept before it is cleared; step 4
    // looks for a new ladder only when none was held on entry.
    const bool climbing_on_entry = climbing_flag && *climbing_flag;
    if (climbing_flag)
        *climbing_flag = 0;
    bool climbing = false;
    // Called once per move because it also advances *vertical_speed; a second call would apply
    // gravity twice. Everything below uses f.
    const float f = Fall_Distance(no_gravity, vertical_speed, dt);
    Surface_Height_Query heights;
    heights.cos_max_angle = cos_max_floor_angle;
    heights.angle_filter = true;

    // 2. A platform under the start carries the body.
    {
        // The ray reaches 0.1 below the feet, so a body hovering slightly above a platform is
        // still carried.
        const Vector3D below(start.x, start.y, start.z - (foot + 0.1f));
        const CastResult* hit =
            WorldCollision::Cast_Segment(entity, nullptr, start, below, PLATFORM_CAST);
        if (hit && hit->kind == CAST_KIND_HULL_FACE) {
            if (Model_Entity_Fields* platform = Moving_Platform(hit)) {
                // A velocity is a direction, so only the rotations of the hit are undone, first
                // the view's and then the hit's own, and no translation is applied.
                Vector3D v = platform->velocity;
                if (hit->view)
                    v.Rotate_Inverse(hit->view->rotation);
                v.Rotate_Inverse(hit->rotation);
                Apply_Impact(v, platform_velocity, impact);
                // This has to come before the move frame is built, so that the carried distance is
                // tested against walls and floors like the body's own motion. target is a
                // reference, so the caller sees the shift too.
                target += v * dt;
            }
        }
    }

    // 3.
    const Move_Frame frame = Set_Move_Frame(start, target);
    const float length = frame.length;
    Vector3D new_pos = target;

    // 4. Vertical step.
    const bool rising = target.z - f > start.z;
    if (rising) {
        // Half side of the square that fits inside the body's circle, less a margin: radius 0.4
        // gives about 0.273, with corners about 0.386 from the centre. The box therefore does not
        // reach walls that the circle merely touches.
        const float h = 0.7071f * radius - 0.01f;
        const Box3D box =
            Column_Box(start.x, start.y, h, start.z + cap - 0.01f, target.z - f + cap + 0.01f);
        // The same query object serves the floor searches below and in step 14, so both direction
        // flags are set before each use.
        heights.down_only = true;
        heights.up_only = false;
        float low = 0;
        if (Find_Surface_Heights(entity, &box, nullptr, heights, nullptr, &low, nullptr, nullptr,
                                 nullptr, floor_material, nullptr)) {
            // The head is put at the lowest surface found, and the upward speed is turned into an
            // equal downward one so that the body starts to fall away from the ceiling.
            new_pos.z = low - cap;
            if (vertical_speed)
                *vertical_speed = -*vertical_speed;
        } else
            new_pos.z = target.z - f;
    } else {
        // The highest ledge that counts as a floor in this step: knee height above the feet, but
        // at most 1.5.
        const float s = Min(knee, 1.5f);
        const float low_z = Min(start.z, target.z), high_z = Max(start.z, target.z);
        const Box3D box = Column_Box(target.x, target.y, radius * 0.5f, low_z - f - foot,
                                     high_z + s - foot + 0.02f);
        heights.down_only = false;
        heights.up_only = true;
        float high = 0;
        if (Find_Surface_Heights(entity, &box, nullptr, heights, nullptr, nullptr, &high, nullptr,
                                 nullptr, nullptr, floor_material)) {
            // A surface within 0.01 of the box top is too high to step onto. With start and target
            // at height 1, foot 0.9 and knee 0.5 the top is at 0.62: a floor at 0.6 is taken and
            // one at 0.615 is not. In that case the body keeps falling and the wall steps decide
            // whether it may move on.
            if (box.max.z - 0.01f > high) {
                new_pos.z = high + foot;
                if (vertical_speed)
                    *vertical_speed = 0;
                if (on_ground)
                    *on_ground = 1;
            } else
                new_pos.z = low_z - f;
        } else {
            new_pos.z = target.z - f;
            if (climbing_flag && !climbing_on_entry) {
                // A ladder in front of the feet?
                const Vector3D facing = orientation.Column(0);
                const Vector3D a(new_pos.x, new_pos.y, new_pos.z - foot);
                const CastResult* hit =
                    WorldCollision::Cast_Segment(entity, nullptr, a, a + facing, LADDER_CAST);
                // facing is a column of a rotation and so has length 1, which lets the fraction be
                // read as a distance. A ladder 0.8 ahead of a body of radius 0.4 pulls it 0.4
                // forward, until the ladder is exactly one radius away; a ladder already within
                // radius + 0.1 needs no pull.
                if (hit && (hit->kind == CAST_KIND_HULL_FACE || hit->kind == CAST_KIND_NODE_BOX) &&
                    Is_Climbable(hit->entity) && hit->fraction > radius + 0.1f)
                    new_pos += facing * (hit->fraction - radius);
                const Vector3D base(new_pos.x, new_pos.y, new_pos.z - 0.3f);
                // A second ray, 0.3 below the body's position and starting just inside its front
                // edge, decides whether the ladder is held. It starts from the position after the
                // pull, so the two casts cannot be swapped.
                hit =
                    WorldCollision::Cast_Segment(entity, nullptr, base + facing * (radius - 0.01f),
                                                 base + facing * 1.1f, LADDER_CAST);
                if (hit && Is_Climbable(hit->entity)) {
                    climbing = true;
                    *climbing_flag = 1;
                }
            }
        }
    }

    // 5.
    if ((new_pos - start).Length2() < 1e-6f) {
        // Moves shorter than 0.001 are dropped, so a resting body does not creep. The ground flag
        // and the speed set in step 4 remain valid.
        result = start;
        return;
    }
    // 6.
    if (Settings().HandNoCollision) {
        // With this setting on, only walls are skipped; floors, ceilings and platforms have
        // already been applied.
        result = new_pos;
        return;
    }
    // 7. Wall slice.
    const float low_z = Min(start.z, new_pos.z);
    // Obstacles below knee height are left to the floor search, which steps onto them. With low_z
    // 1, foot 0.9 and knee 0.5 the slice starts at 0.6; while climbing it starts at 0.2, just
    // above the feet.
    const float bottom = climbing ? low_z - foot + 0.1f : low_z + knee - foot;
    const float top = Max(start.z, new_pos.z) + cap;
    // From here to step 13 the work is flat and in the move frame: the start is (0, 0), the move
    // runs along x to (length, 0), and y is measured along frame.perp.
    Collect_Wall_Segments(frame.box, frame.dir, frame.perp, start, top, bottom, walls, false, 0,
                          false);
    if (walls.Count() == 0) {
        result = new_pos;
        return;
    }
    // The wall that the circle tests of steps 8 and 10 touched last; none when only the path
    // test blocked the move.
    const Wall_Segment* wall = nullptr;
    // Slightly less than the radius, so that a body resting against a wall can still move along it
    // without the path test reporting a block.
    const float step = radius - 0.01f;
    // 8. Free path.
    {
        const Wall_Segment* touched = nullptr;
        // Two tests are needed: the circle finds walls at the end of the move, and the path test
        // finds thin walls crossed on the way there.
        const bool hits = Circle_Hits_Walls(length, 0, radius, walls, &touched, false);
        if (hits)
            wall = touched;
        else if (!Path_Blocked(0, 0, length, 0, step, walls)) {
            result = new_pos;
            return;
        }
    }
    // 9. Started inside a wall: pushed out horizontally at the start height.
    {
        const Wall_Segment* touched = nullptr;
        // The loop below reads *touched, so it relies on a hit always filling in the wall.
        if (Circle_Hits_Walls(0, 0, radius, walls, &touched, true)) {
            float px = 0, py = 0;
            for (int attempt = 0; attempt < 10; ++attempt) {
                float c[2];
                Closest_Point_On_Segment(px, py, *touched, c);
                const float dx = px - c[0], dy = py - c[1];
                const float distance = std::sqrt(dx * dx + dy * dy);
                // A centre lying on the segment gives no direction to push in, and dividing by the
                // distance would fail. Otherwise the centre is moved to just over one radius from
                // the wall: at distance 0.3 with radius 0.4 the push is 0.1001.
                if (distance > 1e-6f) {
                    const float push = radius - distance + 0.0001f;
                    px += push * dx / distance;
                    py += push * dy / distance;
                }
                const Wall_Segment* next = nullptr;
                if (!Circle_Hits_Walls(px, py, radius, walls, &next, true)) {
                    result = start + frame.dir * px + frame.perp * py;
                    result.z = start.z;
                    return;
                }
                // Leaving one wall may press the body into another, as in a corner, so the next
                // push works on the wall now touched. After ten tries the body stays at the start
                // and is reported stuck.
                touched = next;
            }
            result = start;
            if (stuck)
                *stuck = 1;
            return;
        }
    }
    // 10. The farthest free distance along the move.
    float t = 0;
    {
        Bisection_Search search;
        search.Init(0, length + 0.0001f, 0.01f);
        float probe = 0;
        // Each probe is a distance along the move. A touched wall is remembered for the ladder and
        // slide steps, while a hit of the path test alone leaves the earlier one in place. Probes
        // shorter than the radius rely on the circle test only.
        while (search.Next_Probe(probe)) {
            const Wall_Segment* touched = nullptr;
            if (Circle_Hits_Walls(probe, 0, step, walls, &touched, false)) {
                wall = touched;
                search.Report_Bad();
            } else if (probe >= radius && Path_Blocked(0, 0, probe, 0, step, walls))
                search.Report_Bad();
            else
                search.Report_Good();
        }
        if (!search.Get_Result(t))
            t = 0;
    }
    // 11. A ladder stops the body and is held.
    if (wall && (wall->flags & WALL_CLIMBABLE) && (wall->x1 >= 0 || wall->x2 >= 0)) {
        // The test above needs at least one end of the ladder at or ahead of the start, so a
        // ladder wholly behind the body does not catch it. The height stays that of step 4, as
        // step 14 is not reached.
        if (climbing_flag)
            *climbing_flag = 1;
        result = start + frame.dir * t;
        result.z = new_pos.z;
        return;
    }
    // 12. Slide along the wall; without a touched wall the body stops at t.
    float x = 0, y = 0;
    if (wall) {
        // Only the part of the remaining distance that runs along the wall is kept. With length 1,
        // t 0.4 and an angle of 45 degrees, m is about 0.424 and the slide is x 0.299, y -0.3. At
        // angle 0 the wall is met head-on and nothing is left but the 0.001 that backs the body
        // off.
        const float angle = Slide_Angle(t, 0, *wall);
        const float m = (length - t) * std::sin(angle);
        x = m * std::sin(angle) - 0.001f;
        y = -m * std::cos(angle);
        // The slide may run into a further wall. Slide_Along_Wall then supplies a correction,
        // tried in its second mode only for angles beyond 1.5 radians, nearly parallel to the
        // move. If neither works, the slide is given up and the body stops at t.
        if (Circle_Hits_Walls(t + x, y, radius, walls, nullptr, false)) {
            float cx = 0, cy = 0;
            if (Slide_Along_Wall(length, angle, 0, t, x, y, cx, cy) ||
                (std::fabs(angle) > 1.5f && Slide_Along_Wall(length, angle, 1, t, x, y, cx, cy))) {
                x += cx;
                y += cy;
            } else
                x = y = 0;
        }
    }
    // 13.
    if (std::fabs(x) + std::fabs(y) + std::fabs(t) < 0.015f ||
        Path_Blocked(0, 0, t + x, y, step, walls))
        result = start;
    else
        result = start + frame.dir * (t + x) + frame.perp * y;
    // The height of step 4 was found for the full target, and the body may have stopped short or
    // slid aside, so it is looked up again at the place reached.
    result.z = start.z;
    // 14. Height after the slide.
    if (rising)
        result.z = new_pos.z;
    else {
        // Spans from the feet after the fall up to knee height above the feet at the start. With
        // both heights at 1, foot 0.9, knee 0.5 and f 0.02 it covers 0.06 to 0.62, and a floor at
        // 0.1 puts the body back at 1. It is a little narrower than the ceiling box, to stay clear
        // of the wall just slid along.
        const Box3D box = Column_Box(result.x, result.y, 0.7071f * radius - 0.05f,
                                     target.z - foot - f - 0.02f, start.z - foot + knee + 0.02f);
        heights.down_only = false;
        heights.up_only = true;
        float high = 0;
        if (Find_Surface_Heights(entity, &box, nullptr, heights, nullptr, nullptr, &high, nullptr,
                                 nullptr, nullptr, floor_material)) {
            result.z = high + foot;
            if (vertical_speed)
                *vertical_speed = 0;
            if (on_ground)
                *on_ground = 1;
        } else
            result.z = target.z - f;
    }
}

// ---- Move_Direct --------------------------------------------------------------------------------

void BodyMover::Move_Direct(const Vector3D& start, const Vector3D& target, Vector3D& result,
                            float* turn_angle, uint8_t* turned, uint8_t* stuck, uint8_t* on_ground,
                            bool no_gravity, float* vertical_speed, float dt, bool vertical_only,
                            bool ride, uint8_t* floor_material, Vector3D* platform_velocity,
                            float* impact, int) {
    // Every return below needs its own Takt_Stop, or the counter is left running.
    Takt_Start(MOVE_DIRECT_COUNTER);
    // 1.
    result = target;
    if (turn_angle)
        *turn_angle = 0;
    if (turned)
        *turned = 0;
    if (stuck)
        *stuck = 0;
    if (on_ground)
        *on_ground = 0;
    const float f = Fall_Distance(no_gravity, vertical_speed, dt);
    const Move_Frame frame = Set_Move_Frame(start, target);
    const float high_z = Max(start.z, target.z), low_z = Min(start.z, target.z);
    // 2. The floor under the target.
    const Vector3D from(target.x, target.y, high_z);
    // One ray replaces the box search of Move_And_Slide: it starts at the higher of the two
    // positions and ends where the feet would be after the full fall.
    const Vector3D to(target.x, target.y, low_z - f - foot);
    const CastResult* hit = WorldCollision::Cast_Segment(entity, nullptr, from, to, NPC_FLOOR_CAST);
    if (hit && floor_material) {
        const int material = Cast_Hit_Material(*hit);
        if (material != HIT_NO_MATERIAL_INDEX)
            *floor_material = uint8_t(material);
    }
    // 3. Riding: the motion of the body under the feet.
    if (ride) {
        Vector3D v;
        if (hit && (hit->kind == CAST_KIND_HULL_FACE || hit->kind == CAST_KIND_NODE_BOX) &&
            hit->entity && (hit->entity->class_bits & CLASS_DYNAMIC_ENTITY)) {
            if (Model_Entity_Fields* fields = hit->entity->Model_Fields()) {
                // The hit point is brought into the platform's own coordinates, as
                // Predict_Point_Velocity expects, so a turning platform gives a different velocity
                // at each spot.
                Vector3D local = from + (to - from) * hit->fraction - fields->position;
                local.Rotate_Inverse(fields->orientation);
                v = Predict_Point_Velocity(*fields, local);
            }
        }
        // Runs on every riding call, even when no dynamic body is underfoot, so stepping off a
        // moving platform is measured as a change as well. The velocity is only reported here; the
        // target is not shifted by it.
        Apply_Impact(v, platform_velocity, impact);
    }
    // 4. Height.
    float z = low_z - f;
    if (hit) {
        // The fraction is turned back into a height. From 1 down to 0.08, a hit at fraction 0.5
        // lies at 0.54, and the body then stands foot above that.
        const float zh = from.z + (to.z - from.z) * hit->fraction;
        if (zh <= high_z + knee) {
            z = zh + foot;
            if (vertical_speed)
                *vertical_speed = 0;
            if (on_ground)
                *on_ground = 1;
        }
    }
    const Vector3D new_pos(target.x, target.y, z);
    // 5.
    if ((new_pos - start).Length2() < 1e-6f) {
        result = start;
        Takt_Stop(MOVE_DIRECT_COUNTER);
        return;
    }
    // 6.
    if (vertical_only) {
        result = new_pos;
        Takt_Stop(MOVE_DIRECT_COUNTER);
        return;
    }
    // 7. Walls, turning round them by steps of 20 degrees. The horizontal result keeps the
    // start height (the vertical pass that follows sets it).
    Collect_Wall_Segments(frame.box, frame.dir, frame.perp, start, z + cap, start.z + knee - foot,
                          walls, true, start.z - foot, true);
    if (walls.Count() == 0) {
        result = Vector3D(target.x, target.y, start.z);
        Takt_Stop(MOVE_DIRECT_COUNTER);
        return;
    }
    const float length = frame.length;
    // The directions are tried in the order 0, 20, -20, 40, -40 and so on to 160, -160 and finally
    // 180 degrees, so the first free one is the smallest turn, with the positive side preferred at
    // equal angles.
    for (int i = 0; i < 18; ++i) {
        const int k = (i + 1) / 2;
        const float degrees = i == 0 ? 0.0f : i == 17 ? 180.0f : float((i & 1) ? k * 20 : -k * 20);
        const float angle = degrees * PI / 180.0f;
        const float c = std::cos(angle), s = std::sin(angle);
        // The rectangle of width 2r from the start to L + r along u, in the move frame.
        const float nx = -s * radius, ny = c * radius;
        // The tested rectangle is one radius longer than the step, which leaves room for the front
        // of the body at its end.
        const float ex = c * (length + radius), ey = s * (length + radius);
        const Vector3D corners[4] = {Vector3D(-nx, -ny, 0), Vector3D(ex - nx, ey - ny, 0),
                                     Vector3D(ex + nx, ey + ny, 0), Vector3D(nx, ny, 0)};
        if (Quad_Hits_Walls(corners, walls))
            continue;
        const Vector3D u = frame.dir * c + frame.perp * s;
        // The turned step keeps the full length of the original move; the extra radius served only
        // for the test.
        result = start + u * length;
        result.z = start.z;
        if (turn_angle)
            *turn_angle = angle;
        if (turned)
            *turned = i != 0 ? 1 : 0;
        Takt_Stop(MOVE_DIRECT_COUNTER);
        return;
    }
    result = start;
    if (stuck)
        *stuck = 1;
    Takt_Stop(MOVE_DIRECT_COUNTER);
}

// ---- Check_Step ---------------------------------------------------------------------------------

bool BodyMover::Check_Step(const Vector3D& start, const Vector3D& target, float minimum,
                           Vector3D& result, String_class* reason) {
    // A refused step leaves the body where it was.
    result = start;
    const float h = 0.7071f * radius - 0.01f;
    Surface_Height_Query any;
    any.cos_max_angle = cos_max_floor_angle;
    auto refuse = [&](const char* text) {
        if (reason)
            *reason = String_class(text);
        result = start;
        return false;
    };
    // 1. A floor at the target, above the lowest ledge height and not above the target's feet.
    // The box spans from the target's feet (0.01 beyond them) to the lowest ledge height, on
    // whichever side of it the feet are: a target at or below that height finds its own floor
    // and is refused as too high.
    Surface_Height_Query floor = any;
    floor.up_only = true;
    // With start.z 1, foot 0.9 and minimum 0.3 this is 0.41. A target at height 1.5 has its feet
    // at 0.6, so the search covers 0.41 to 0.61.
    const float lowest_ledge = start.z - foot + minimum + 0.01f;
    const float feet = target.z - foot;
    const Box3D first = Column_Box(
        target.x, target.y, h, feet + (feet + 0.01f > lowest_ledge ? 0.01f : -0.01f), lowest_ledge);
    float ledge = 0;
    if (!Find_Surface_Heights(entity, &first, nullptr, floor, nullptr, nullptr, &ledge, nullptr,
                              nullptr, nullptr, nullptr))
        return refuse(STEP_NO_FLOOR_TEXT);
    // (A floor at the feet themselves is allowed to the rounding of the height query.)
    if (!(ledge <= feet + 1e-4f) || !(ledge > lowest_ledge))
        return refuse(STEP_TOO_HIGH_TEXT);
    // 2. Head room to rise at the start.
    const float n = ledge + foot + 0.01f;
    // Covers the space the head passes through while the body rises straight up at the start, so
    // any surface found there refuses the step.
    const Box3D second = Column_Box(start.x, start.y, h, start.z + cap, n + cap);
    if (Find_Surface_Heights(entity, &second, nullptr, any, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr))
        return refuse(STEP_NO_HEAD_ROOM_TEXT);
    // 3. Room along the way at the new height: six boxes from the start to the target.
    for (float u = 0; u <= 1.01f; u += 0.2f) {
        const float x = (1 - u) * start.x + u * target.x;
        const float y = (1 - u) * start.y + u * target.y;
        // The bottom lies 0.02 above the ledge, so that the ledge itself does not count as an
        // obstacle.
        const Box3D third = Column_Box(x, y, h, n - foot + 0.01f, n + cap);
        if (Find_Surface_Heights(entity, &third, nullptr, any, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, nullptr))
            return refuse(STEP_BLOCKED_TEXT);
    }
    // The body ends 0.01 above its standing height on the ledge, at the height the boxes were
    // tested for and not at target.z.
    result = Vector3D(target.x, target.y, n);
    return true;
}
