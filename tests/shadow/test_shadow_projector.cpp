// The shadow projector: its light frame and texture planes, the receiving polygons clipped to
// its volume, the fan records, darkness, the update's thresholds, its strength by distance,
// the silhouette mask and the texture pool.
#include "shadow_fixture.h"

#include "render/clip.h"
#include "render/render_device.h"

#include <cmath>
#include <limits>
#include <string>

using namespace shadowfix;

namespace {

Matrix3D Yaw_Pitch(float yaw, float pitch) {
    Matrix3D z = Matrix3D::Identity(), x = Matrix3D::Identity(), out;
    z.m[0][0] = std::cos(yaw), z.m[0][1] = -std::sin(yaw);
    z.m[1][0] = std::sin(yaw), z.m[1][1] = std::cos(yaw);
    x.m[1][1] = std::cos(pitch), x.m[1][2] = -std::sin(pitch);
    x.m[2][1] = std::sin(pitch), x.m[2][2] = std::cos(pitch);
    Matrix3D::Multiply(out, z, x);
    return out;
}

Vector3D To_World(const Model_Entity_class& e, Vector3D local) {
    local.Rotate(e.fields.orientation);
    return local + e.fields.position;
}

float U_Of(const CShadowProjector& p, const Vector3D& w) {
    return p.Texture_Planes().u_gradient.Dot(w) + p.Texture_Planes().u_offset;
}
float V_Of(const CShadowProjector& p, const Vector3D& w) {
    return p.Texture_Planes().v_gradient.Dot(w) + p.Texture_Planes().v_offset;
}

int Mask_Bit(int row, int column) {
    return int((Shadow_Working_Mask()[row][column >> 5] >> (column & 31)) & 1);
}

int Mask_Count() {
    int set = 0;
    for (int r = 0; r < SHADOW_MASK_SIZE; ++r)
        for (int c = 0; c < SHADOW_MASK_SIZE; ++c)
            set += Mask_Bit(r, c);
    return set;
}

std::string Mask_Rows(int rows, int columns) {
    std::string out;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c)
            out += Mask_Bit(r, c) ? '#' : '.';
        out += '\n';
    }
    return out;
}

} // namespace

TEST(Shadow_Light_Frame, OrthonormalFacingAwayFromTheLight) {
    const Vector3D lights[] = {{0, 0, 5}, {0, 0, -5},   {3, 0, 4},
                               {0, 1, 0}, {1, 1, 0.1f}, {-2, 5, 1}};
    for (const Vector3D& l : lights) {
        SCOPED_TRACE(testing::Message() << l.x << "," << l.y << "," << l.z);
        const Shadow_Light_Frame f = Shadow_Make_Light_Frame(l);
        const Vector3D w = (-l).Normalized();
        EXPECT_NEAR((f.w - w).Length(), 0, 1e-6f);
        EXPECT_NEAR(f.u.Length(), 1, 1e-5f);
        EXPECT_NEAR(f.v.Length(), 1, 1e-5f);
        EXPECT_NEAR(f.u.Dot(f.w), 0, 1e-5f);
        EXPECT_NEAR(f.v.Dot(f.w), 0, 1e-5f);
        EXPECT_NEAR(f.u.Dot(f.v), 0, 1e-5f);
        EXPECT_NEAR((f.u.Cross(f.v) - f.w).Length(), 0, 1e-5f); // right-handed
        // A steep light keeps U across the x axis, any other across z.
        if (std::fabs(w.z) >= 0.9f)
            EXPECT_NEAR(f.u.x, 0, 1e-6f);
        else
            EXPECT_NEAR(f.u.z, 0, 1e-6f);
    }
}

// Over poses lit by the sun (world space) and by the light above the owner (other spaces):
// the texture planes put the model's box corners exactly onto texels 0.5 .. 62.5, and every
// point on the ray from the light through the owner's centre onto one texel.
TEST_F(Shadow_Test, TexturePlanesFrameTheModelAlongTheLight) {
    struct Pose {
        bool outdoors;
        Vector3D position;
        float yaw, pitch;
        Vector3D sun;
    };
    const Pose poses[] = {
        {true, {0, 0, 1}, 0, 0, {0, 0, 10000}},
        {true, {5, -3, 2}, 0.7f, 0, {3000, 1000, 8000}},
        {true, {-4, 8, 0.5f}, 1.9f, 0.4f, {-6000, 200, 5000}},
        {false, {0, 0, 1}, 0, 0, {}},
        {false, {2, 7, -3}, 2.5f, 0.2f, {}},
        {false, {-1, -1, 4}, -0.8f, -1.1f, {}},
    };
    for (const Pose& pose : poses) {
        SCOPED_TRACE(testing::Message() << "pose at " << pose.position.x << "," << pose.position.y
                                        << (pose.outdoors ? " outdoors" : " indoors"));
        Receiver_Space& space = Space(pose.outdoors ? SPACE_KIND_WORLD : SPACE_KIND_AREA);
        if (pose.outdoors)
            Make_Sun(pose.sun);
        Model_Entity_class& e = Entity(space, pose.position, Yaw_Pitch(pose.yaw, pose.pitch));
        e.fields.model->bounds = Box3D{{-1, -2, -0.5f}, {1, 2, 0.5f}};
        Shadow_Update_Or_Create(e);
        CShadowProjector& p = *Projector(e);
        const Vector3D expected_light =
            pose.outdoors ? pose.sun : pose.position + Vector3D(0.5f, 0.5f, 5.0f);
        EXPECT_NEAR((p.Light_Position() - expected_light).Length(), 0, 1e-4f);
        EXPECT_EQ(p.Mode() & SHADOW_FROM_SUN, pose.outdoors ? SHADOW_FROM_SUN : 0);

        float u_min = 1e9f, u_max = -1e9f, v_min = 1e9f, v_max = -1e9f;
        const Box3D& b = e.fields.model->bounds;
        for (int i = 0; i < 8; ++i) {
            const Vector3D corner((i & 1) ? b.max.x : b.min.x, (i & 2) ? b.max.y : b.min.y,
                                  (i & 4) ? b.max.z : b.min.z);
            const Vector3D w = To_World(e, corner);
            u_min = std::min(u_min, U_Of(p, w)), u_max = std::max(u_max, U_Of(p, w));
            v_min = std::min(v_min, V_Of(p, w)), v_max = std::max(v_max, V_Of(p, w));
        }
        // The sun thousands of units away leaves single precision a hundredth of a texel.
        const float texel = pose.outdoors ? 0.02f : 0.002f;
        EXPECT_NEAR(u_min * 64, 0.5f, texel);
        EXPECT_NEAR(u_max * 64, 62.5f, texel);
        EXPECT_NEAR(v_min * 64, 0.5f, texel);
        EXPECT_NEAR(v_max * 64, 62.5f, texel);

        const Vector3D centre_u(U_Of(p, e.fields.position), V_Of(p, e.fields.position), 0);
        for (float t : {0.5f, 0.9f, 1.5f}) {
            const Vector3D on_ray =
                p.Light_Position() + (e.fields.position - p.Light_Position()) * t;
            EXPECT_NEAR(U_Of(p, on_ray) * 64, centre_u.x * 64, 3 * texel) << t;
            EXPECT_NEAR(V_Of(p, on_ray) * 64, centre_u.y * 64, 3 * texel) << t;
        }
        delete &e;
        sun.reset();
    }
}

// Straight under the sun, the floor keeps the footprint of the model's box, turned with the
// owner; polygons facing away from the light and those outside the volume leave no record.
TEST_F(Shadow_Test, FloorClippedToTheFootprint) {
    struct Case {
        float yaw;
        float half_x, half_y;
    };
    const Case cases[] = {{0, 1, 2}, {float(M_PI / 2), 2, 1}, {float(M_PI), 1, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.yaw);
        Receiver_Space& space = Space(SPACE_KIND_WORLD);
        Make_Sun({0, 0, 10000});
        space.Add(Square(10, 0));                                        // receives
        space.Add(Square(10, 0.5f, false));                              // faces down
        space.Add({{20, 20, 0}, {30, 20, 0}, {30, 30, 0}, {20, 30, 0}}); // outside
        Model_Entity_class& e = Entity(space, {0, 0, 1}, Yaw_Pitch(c.yaw, 0));
        e.fields.model->bounds = Box3D{{-1, -2, -1}, {1, 2, 1}};
        Shadow_Update_Or_Create(e);
        const std::vector<Shadow_Polygon*> records = Records(*Projector(e));
        ASSERT_EQ(records.size(), 1u);
        const Shadow_Polygon& r = *records[0];
        EXPECT_EQ(r.space, &space);
        ASSERT_EQ(r.vertex_count, 4);
        // Darkness: 128 less one unit below the centre x 120 / (10 radii).
        const int darkness = int(128.0f - 120.0f / (10.0f * std::sqrt(3.0f)));
        for (int i = 0; i < 4; ++i) {
            const Device_Vertex& v = r.vertices[i]->device;
            EXPECT_NEAR(std::fabs(v.x), c.half_x, 1e-4f) << i;
            EXPECT_NEAR(std::fabs(v.y), c.half_y, 1e-4f) << i;
            EXPECT_NEAR(v.z, 0, 1e-6f);
            EXPECT_EQ(v.stamp, 0u);
            EXPECT_EQ(r.vertices[i]->darkness, darkness);
            EXPECT_EQ(r.vertices[i]->references, 1);
        }
        const Sphere3D& s = Projector(e)->Sphere();
        EXPECT_NEAR(s.center.Length(), 0, 1e-4f);
        EXPECT_NEAR(s.radius, std::sqrt(5.0f), 1e-4f);
        delete &e;
        sun.reset();
    }
}

// A ring of seven vertices: vertices 1..5 in one record, 1, 5, 6, 7 in the next (pushed at
// the head), the two shared vertices counted twice.
TEST_F(Shadow_Test, SevenVerticesBecomeTwoRecordsSharingTheFirst) {
    Receiver_Space& space = Space(SPACE_KIND_AREA);
    std::vector<Vector3D> ring;
    for (int i = 0; i < 7; ++i)
        ring.push_back({0.4f * std::cos(float(i) * 2 * float(M_PI) / 7),
                        0.4f * std::sin(float(i) * 2 * float(M_PI) / 7), 0});
    space.Add(ring);
    Model_Entity_class& e = Entity(space, {0, 0, 1});
    Shadow_Update_Or_Create(e);
    const std::vector<Shadow_Polygon*> records = Records(*Projector(e));
    ASSERT_EQ(records.size(), 2u);
    const Shadow_Polygon& first = *records[1];
    const Shadow_Polygon& second = *records[0];
    ASSERT_EQ(first.vertex_count, 5);
    ASSERT_EQ(second.vertex_count, 4);
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(first.vertices[i]->device.x, ring[i].x, 1e-5f) << i;
    EXPECT_EQ(second.vertices[0], first.vertices[0]);
    EXPECT_EQ(second.vertices[1], first.vertices[4]);
    EXPECT_NEAR(second.vertices[2]->device.x, ring[5].x, 1e-5f);
    EXPECT_NEAR(second.vertices[3]->device.x, ring[6].x, 1e-5f);
    const int references[5] = {2, 1, 1, 1, 2};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(first.vertices[i]->references, references[i]) << i;
    EXPECT_EQ(second.vertices[2]->references, 1);
}

// Darkness by the height of the receiver under the sun: 128 at the owner's centre plane and
// nearer to the light, 8 at ten radii further, linear between, never below 8.
TEST_F(Shadow_Test, DarknessFallsWithDistanceFromTheCentrePlane) {
    Receiver_Space& space = Space(SPACE_KIND_WORLD);
    Make_Sun({0, 0, 10000});
    const float r = std::sqrt(3.0f);
    struct Case {
        float z;
        int darkness;
    };
    const Case cases[] = {{20.5f, 128},
                          {20, 128},
                          {15, 128 - int(std::ceil(5 * 120 / (10 * r)))},
                          {20 - 10 * r, 8},
                          {20 - 10 * r + 0.001f, 8}};
    for (const Case& c : cases)
        space.Add(Square(0.5f, c.z));
    Model_Entity_class& e = Entity(space, {0, 0, 20});
    Shadow_Update_Or_Create(e);
    const std::vector<Shadow_Polygon*> records = Records(*Projector(e));
    ASSERT_EQ(records.size(), std::size(cases));
    for (size_t i = 0; i < records.size(); ++i) {
        const Case& c = cases[std::size(cases) - 1 - i]; // pushed at the head
        SCOPED_TRACE(c.z);
        EXPECT_NEAR(records[i]->vertices[0]->device.z, c.z, 1e-4f);
        for (int k = 0; k < records[i]->vertex_count; ++k)
            EXPECT_EQ(records[i]->vertices[k]->darkness, c.darkness);
    }
}

// Rebuilds only when the placement flag is set and the pose, light or radius moved past the
// thresholds (a fixed-texture shadow, which holds no pool entry, at every set flag); the flag
// is cleared by every update that looks.
TEST_F(Shadow_Test, UpdateRebuildsOnlyPastTheThresholds) {
    for (bool fixed : {true, false}) {
        SCOPED_TRACE(fixed ? "fixed texture" : "silhouette");
        Settings().Shadows = fixed ? 1 : 2;
        Shadow_Pool_Create();
        Receiver_Space& space = Space(SPACE_KIND_AREA);
        space.Add(Square(10, 0));
        Model_Entity_class& e = Entity(space, {0, 0, 1});
        Shadow_Update_Or_Create(e);
        CShadowProjector& p = *Projector(e);
        EXPECT_EQ(p.Mode() & SHADOW_FIXED_TEXTURE, fixed ? SHADOW_FIXED_TEXTURE : 0);
        EXPECT_EQ(p.Pool_Slot(), fixed ? 0 : 1);
        ASSERT_EQ(p.Build_Count(), 1);
        EXPECT_EQ(e.fields.flags & SHADOW_PLACEMENT_CHANGED, 0u);
        struct Step {
            const char* what;
            bool flag;
            Vector3D move;
            float turn;
            float radius_change;
            bool rebuilt;
        };
        const Step steps[] = {
            {"moved without the flag", false, {1, 0, 0}, 0, 0, false},
            {"flag, moved back", true, {-1, 0, 0}, 0, 0, false}, // same as when built
            {"flag, tiny move", true, {0.005f, 0, 0}, 0, 0, false},
            {"flag, move", true, {0.02f, 0, 0}, 0, 0, true},
            {"flag, tiny turn", true, {}, 0.0005f, 0, false},
            {"flag, turn", true, {}, 0.01f, 0, true},
            {"flag, radius", true, {}, 0, 0.5f, true},
            {"flag, nothing", true, {}, 0, 0, false},
        };
        float yaw = 0;
        int builds = 1;
        for (const Step& s : steps) {
            SCOPED_TRACE(s.what);
            e.fields.position += s.move;
            yaw += s.turn;
            e.fields.orientation = Yaw_Pitch(yaw, 0);
            e.fields.model->radius += s.radius_change;
            if (s.flag)
                e.fields.flags |= SHADOW_PLACEMENT_CHANGED;
            Shadow_Update_Or_Create(e);
            builds += (fixed ? s.flag : s.rebuilt) ? 1 : 0;
            EXPECT_EQ(p.Build_Count(), builds);
            EXPECT_EQ(e.fields.flags & SHADOW_PLACEMENT_CHANGED, 0u);
        }
        delete &e;
        Shadow_Pool_Free();
    }
}

// Outdoors a level of 0 frees the shadow; a raised level brings it back.
TEST_F(Shadow_Test, NoSunlightNoShadow) {
    Shadow_Pool_Create();
    Receiver_Space& space = Space(SPACE_KIND_WORLD);
    Make_Sun({100, 0, 10000});
    space.Add(Square(10, 0));
    Model_Entity_class& e = Entity(space, {0, 0, 1});
    Shadow_Update_Or_Create(e);
    CShadowProjector& p = *Projector(e);
    ASSERT_NE(p.Polygons(), nullptr);
    e.sun_exposure[0] = 0;
    e.fields.flags |= SHADOW_PLACEMENT_CHANGED;
    p.Update();
    EXPECT_EQ(p.Polygons(), nullptr);
    e.sun_exposure[0] = 90;
    e.fields.flags |= SHADOW_PLACEMENT_CHANGED;
    p.Update();
    EXPECT_NE(p.Polygons(), nullptr);
    EXPECT_EQ(p.Strength(1.0f), uint8_t(255.0f * 90 / 255));
}

// Full strength to 0.8 R, a linear fade to 0 at R, nothing beyond; the owner's range test first.
TEST_F(Shadow_Test, StrengthByDistance) {
    Receiver_Space& space = Space(SPACE_KIND_AREA);
    space.Add(Square(10, 0));
    Model_Entity_class& e = Entity(space, {0, 0, 1});
    Shadow_Update_Or_Create(e);
    CShadowProjector& p = *Projector(e);
    Frame_View.shadow_range = 100;
    struct Case {
        float distance;
        int strength;
    };
    const Case cases[] = {{0, 255}, {50, 255}, {80, 255}, {90, 127}, {99, 12}, {100.5f, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(p.Strength(c.distance * c.distance), c.strength) << c.distance;
    Entity_Services().range_margin = 10; // the owner itself is out of range at 50
    EXPECT_EQ(p.Strength(50 * 50), 0);
}

// The projector's destructor clears its owner's pointer and gives back its pool entry; the
// owner's destructor deletes its projector.
TEST_F(Shadow_Test, DestructorsUndoBothSides) {
    Shadow_Pool_Create();
    Receiver_Space& space = Space(SPACE_KIND_AREA);
    space.Add(Square(10, 0));
    Model_Entity_class& e = Entity(space, {0, 0, 1});
    const int live = Shadow_Projector_Count();
    Shadow_Update_Or_Create(e);
    CShadowProjector* p = Projector(e);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Owner_Entity(), &e);
    EXPECT_EQ(Shadow_Projector_Count(), live + 1);
    ASSERT_EQ(p->Pool_Slot(), 1);
    EXPECT_EQ(Shadow_Pool_Owner(1), p);
    delete p;
    EXPECT_EQ(e.shadow_projector, nullptr);
    EXPECT_EQ(Shadow_Projector_Count(), live);
    EXPECT_EQ(Shadow_Pool_Owner(1), nullptr);

    Shadow_Update_Or_Create(e);
    EXPECT_EQ(Shadow_Projector_Count(), live + 1);
    // A new pool (render re-initialisation) takes the entry back: the next update rebuilds.
    CShadowProjector& again = *Projector(e);
    ASSERT_EQ(again.Pool_Slot(), 1);
    const int builds = again.Build_Count();
    Shadow_Pool_Create();
    EXPECT_EQ(again.Pool_Slot(), 0);
    again.Update();
    EXPECT_EQ(again.Build_Count(), builds + 1);
    EXPECT_EQ(Shadow_Pool_Owner(1), &again);
    delete &e;
    EXPECT_EQ(Shadow_Projector_Count(), live);
    EXPECT_EQ(Shadow_Pool_Owner(1), nullptr);
}

// 99 silhouettes fill the pool; the 100th takes the entry drawn longest ago (the lowest of a
// tie), whose projector rebuilds at its next update and takes the next longest undrawn.
TEST_F(Shadow_Test, PoolHandsTheLongestUndrawnEntryOn) {
    Shadow_Pool_Create();
    Receiver_Space& space = Space(SPACE_KIND_AREA);
    space.Add(Square(1000, 0));
    std::vector<Model_Entity_class*> owners;
    for (int i = 0; i < 99; ++i) {
        owners.push_back(&Entity(space, {float(i) * 3, 0, 1}));
        Shadow_Update_Or_Create(*owners.back());
        ASSERT_EQ(Projector(*owners.back())->Pool_Slot(), i + 1);
        Projector(*owners.back())->Set_Last_Drawn(10);
    }
    // Entries 30 and 70 drawn longest ago: the lower one goes.
    Projector(*owners[29])->Set_Last_Drawn(2);
    Projector(*owners[69])->Set_Last_Drawn(2);
    Model_Entity_class& late = Entity(space, {-50, 0, 1});
    Shadow_Update_Or_Create(late);
    EXPECT_EQ(Projector(late)->Pool_Slot(), 30);
    EXPECT_EQ(Shadow_Pool_Owner(30), Projector(late));
    CShadowProjector& robbed = *Projector(*owners[29]);
    EXPECT_EQ(robbed.Pool_Slot(), 0);
    // Without any change of placement it rebuilds, taking entry 70 now.
    const int builds = robbed.Build_Count();
    robbed.Update();
    EXPECT_EQ(robbed.Build_Count(), builds + 1);
    EXPECT_EQ(robbed.Pool_Slot(), 70);
    EXPECT_EQ(Projector(*owners[69])->Pool_Slot(), 0);
}

// In fixed-texture mode no entry is taken: the projector draws the "shadow" texture.
TEST_F(Shadow_Test, FixedTextureTakesNoEntry) {
    Settings().Shadows = 1;
    Shadow_Pool_Create();
    Receiver_Space& space = Space(SPACE_KIND_AREA);
    space.Add(Square(10, 0));
    Model_Entity_class& e = Entity(space, {0, 0, 1});
    Shadow_Update_Or_Create(e);
    EXPECT_EQ(Projector(e)->Pool_Slot(), 0);
    EXPECT_EQ(Shadow_Pool_Owner(1), nullptr);
    const int builds = Projector(e)->Build_Count();
    Projector(e)->Update();
    EXPECT_EQ(Projector(e)->Build_Count(), builds);
}

// Rows from floor(top) + 1 while below the bottom; columns from the rounded-up sixteenth of
// the left edge to the right edge, exclusive.
TEST(Shadow_Mask, TriangleFillRules) {
    Shadow_Clear_Mask();
    const float u[3] = {0.5f, 8.5f, 0.5f}, v[3] = {0.5f, 0.5f, 8.5f};
    Shadow_Rasterize_Triangle(u, v);
    EXPECT_EQ(Mask_Rows(10, 10), ".........."
                                 "\n.#######.."
                                 "\n.######..."
                                 "\n.#####...."
                                 "\n.####....."
                                 "\n.###......"
                                 "\n.##......."
                                 "\n.#........"
                                 "\n.........."
                                 "\n..........\n");
    // Off the mask on every side: clipped, nothing written out of it.
    Shadow_Clear_Mask();
    const float u2[3] = {-100, 200, 60}, v2[3] = {-50, 30, 120};
    Shadow_Rasterize_Triangle(u2, v2);
    std::string top, bottom;
    for (int c = 0; c < SHADOW_MASK_SIZE; ++c)
        top += Mask_Bit(0, c) ? '#' : '.', bottom += Mask_Bit(63, c) ? '#' : '.';
    EXPECT_EQ(top, std::string(64, '#'));
    EXPECT_EQ(bottom, std::string(7, '.') + std::string(57, '#')); // left edge at 6.35
    int set = 0;
    Shadow_Clear_Mask();
    const float u3[3] = {70, 90, 80}, v3[3] = {10, 10, 30};
    Shadow_Rasterize_Triangle(u3, v3);
    set = Mask_Count();
    EXPECT_EQ(set, 0); // wholly right of the mask
    // Coordinates that are not numbers or too far for the fixed point draw nothing.
    const float nan = std::nanf("");
    const float bad[][6] = {{nan, 10, 20, 5, 30, 40},
                            {1e30f, 10, 20, 5, 30, 40},
                            {5, 10, 20, -1e9f, 30, 40},
                            {5, 10, 20, 5, 30, std::numeric_limits<float>::infinity()}};
    for (const auto& b : bad) {
        Shadow_Clear_Mask();
        Shadow_Rasterize_Triangle(b, b + 3);
        set = Mask_Count();
        EXPECT_EQ(set, 0);
    }
}

// The box model under the sun straight above: its top face fills texels 1..62 of rows 1..62.
// Under slanted suns the silhouette still spans exactly that square and covers the area of
// the box's projection along the light.
TEST_F(Shadow_Test, SilhouetteOfABox) {
    const Vector3D suns[] = {
        {0, 0, 10000}, {3000, 0, 9000}, {2000, 4000, 7000}, {-5000, 1000, 6000}};
    for (const Vector3D& s : suns) {
        SCOPED_TRACE(testing::Message() << s.x << "," << s.y);
        Receiver_Space& space = Space(SPACE_KIND_WORLD);
        Make_Sun(s);
        space.Add(Square(100, -1.5f));
        Model_Entity_class& e = Entity(space, {0, 0, 0}, Matrix3D::Identity(), 0.5f);
        Shadow_Update_Or_Create(e);
        int set = 0, row_min = 64, row_max = -1, col_min = 64, col_max = -1;
        for (int r = 0; r < 64; ++r)
            for (int c = 0; c < 64; ++c)
                if (Mask_Bit(r, c)) {
                    ++set;
                    row_min = std::min(row_min, r), row_max = std::max(row_max, r);
                    col_min = std::min(col_min, c), col_max = std::max(col_max, c);
                }
        EXPECT_EQ(row_min, 1);
        EXPECT_EQ(row_max, 62);
        EXPECT_EQ(col_min, 1);
        EXPECT_EQ(col_max, 62);
        // Projected area of a unit cube along w: |wx| + |wy| + |wz|; in texels x su x sv.
        const Vector3D w = (-s).Normalized();
        const Shadow_Light_Frame f = Shadow_Make_Light_Frame(s);
        float span_u = 0, span_v = 0;
        for (const Vector3D& axis : {Vector3D(1, 0, 0), Vector3D(0, 1, 0), Vector3D(0, 0, 1)})
            span_u += std::fabs(f.u.Dot(axis)), span_v += std::fabs(f.v.Dot(axis));
        const float area =
            (std::fabs(w.x) + std::fabs(w.y) + std::fabs(w.z)) * (62 / span_u) * (62 / span_v);
        EXPECT_NEAR(float(set), area, 0.04f * area);
        if (s.x == 0 && s.y == 0) {
            EXPECT_EQ(set, 62 * 62);
        }
        delete &e;
        sun.reset();
    }
}

// Which faces of the box cast under the sun straight above: the faces turned to the light by
// their stored normals; without normals only two-sided faces, or in an element with flag 2
// the faces wound towards the light; an element whose caster byte is not 255 casts nothing.
TEST_F(Shadow_Test, SilhouetteFaceRules) {
    struct Case {
        const char* what;
        bool clear_normals, two_sided, by_winding;
        uint8_t caster;
        int texels;
    };
    const Case cases[] = {
        {"stored normals", false, false, false, 255, 62 * 62},
        {"no normals", true, false, false, 255, 0},
        {"no normals, two-sided", true, true, false, 255, 62 * 62},
        {"no normals, by winding", true, false, true, 255, 62 * 62},
        {"caster byte 0x3F", false, false, false, 0x3F, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Receiver_Space& space = Space(SPACE_KIND_WORLD);
        Make_Sun({0, 0, 10000});
        space.Add(Square(100, -1.5f));
        Model_Entity_class& e = Entity(space, {0, 0, 0}, Matrix3D::Identity(), 0.5f);
        auto* g = static_cast<CGeomObject*>(e.fields.model->Node(0)->element);
        for (int t = 0; t < g->triangle_count; ++t) {
            Mesh_Triangle tri = g->Triangle(t);
            if (c.clear_normals)
                tri.b[0] = tri.b[1] = tri.b[2] = 0;
            if (c.two_sided)
                tri.link |= 0x8000;
            g->Set_Triangle(t, tri);
        }
        if (c.by_winding)
            g->element_flags |= 0x2;
        g->level_mask = c.caster;
        Shadow_Clear_Mask();
        Shadow_Update_Or_Create(e);
        int set = Mask_Count();
        EXPECT_EQ(set, c.texels);
        delete &e;
        sun.reset();
    }
}

namespace {

// A render device that keeps what the shadow hands it.
struct Recording_Device : RenderDevice {
    struct Drawn {
        Polygon_Format format;
        Planar_Generator generator;
        std::vector<float> values;
    };
    std::vector<Drawn> drawn;
    int flushes = 0;
    int Draw_Polygon(Vertex_Ring_Node* ring, const Polygon_Format& format, uint32_t) override {
        Drawn d{format, format.generator ? *format.generator : Planar_Generator{}, {}};
        const Vertex_Ring_Node* n = ring;
        do {
            d.values.push_back(n->attributes[0]);
            n = n->next;
        } while (n && n != ring);
        drawn.push_back(d);
        return 0;
    }
    void Flush_Polygons(bool) override { ++flushes; }
};

} // namespace

// The draw: only the records of the drawn space, the shadow's format and texture planes, each
// vertex's darkness scaled by the strength at the camera's distance.
TEST_F(Shadow_Test, DrawHandsTheRecordsOfTheDrawnSpace) {
    Recording_Device device;
    device.Set_Viewport(0, 0, 64, 48, 32, 24, 1.0f, std::atan(0.5f));
    Render_Device = &device;
    Shadow_Pool_Create();
    Receiver_Space& space = Space(SPACE_KIND_AREA);
    Receiver_Space& other = Space(SPACE_KIND_AREA);
    space.Add(Square(10, 0));
    Model_Entity_class& e = Entity(space, {0, 0, 1});
    Shadow_Update_Or_Create(e);
    CShadowProjector& p = *Projector(e);
    ASSERT_NE(p.Polygons(), nullptr);
    const uint64_t frame = kernel->Frame_Counter();
    p.Set_Last_Drawn(frame + 100);
    p.Draw_In_Space(&other, nullptr);
    EXPECT_TRUE(device.drawn.empty());
    EXPECT_EQ(p.Last_Drawn(), frame);

    struct Case {
        float distance;
        int strength;
    };
    for (const Case& c : {Case{5, 255}, Case{90, 127}}) {
        SCOPED_TRACE(c.distance);
        device.drawn.clear();
        device.Set_Camera_Look_At(p.Sphere().center + Vector3D(0, 0, c.distance), p.Sphere().center,
                                  {0, 1, 0});
        p.Draw_In_Space(&space, nullptr);
        ASSERT_EQ(device.drawn.size(), 1u);
        const Recording_Device::Drawn& d = device.drawn[0];
        EXPECT_EQ(d.format.flags, SHADOW_POLYGON_FLAGS);
        EXPECT_EQ(d.format.texture, Shadow_Pool_Texture(p.Pool_Slot()));
        const Shadow_Texture_Planes& t = p.Texture_Planes();
        const float expected[8] = {t.u_offset,     t.v_offset,     t.u_gradient.x, t.u_gradient.y,
                                   t.u_gradient.z, t.v_gradient.x, t.v_gradient.y, t.v_gradient.z};
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(d.generator.g[i], expected[i]) << i;
        ASSERT_EQ(d.values.size(), 4u);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(d.values[i], p.Polygons()->vertices[i]->darkness * c.strength / 255.0f,
                        1e-3f);
    }
    EXPECT_GE(device.flushes, 2);
    Render_Device = nullptr;
}

// A model without bounds, or one whose light sits at its centre, casts no shadow.
TEST_F(Shadow_Test, UnframableModelsCastNothing) {
    Receiver_Space& space = Space(SPACE_KIND_WORLD);
    space.Add(Square(10, 0));
    for (int variant = 0; variant < 2; ++variant) {
        SCOPED_TRACE(variant);
        Make_Sun(variant == 0 ? Vector3D(0, 0, 10000) : Vector3D(0, 0, 1));
        Model_Entity_class& e = Entity(space, {0, 0, 1});
        if (variant == 0)
            e.fields.model->bounds = Box3D{{1e20f, 1e20f, 1e20f}, {-1e20f, -1e20f, -1e20f}};
        Shadow_Update_Or_Create(e);
        EXPECT_EQ(Projector(e)->Polygons(), nullptr);
        delete &e;
        sun.reset();
    }
}

// The silhouette's point cache: points projected under one owner's light frame are never
// taken for another's, also when the cache stamp wraps around to the value they were stored
// under.
TEST_F(Shadow_Test, PointCacheStartsAfreshWhenItsStampWrapsAround) {
    Receiver_Space& space = Space(SPACE_KIND_WORLD);
    Make_Sun({0, 0, 10000});
    space.Add(Square(100, -3));
    // A tilted owner: the sun falls obliquely in its frame (a hexagon on the mask).
    const Matrix3D tilted = Yaw_Pitch(0.3f, 0.6f);
    Shadow_Set_Point_Stamp(100);
    Model_Entity_class& reference = Entity(space, {0, 0, 0}, tilted, 0.5f);
    Shadow_Update_Or_Create(reference);
    const std::string expected = Mask_Rows(64, 64);
    // An upright owner's points go into the cache under stamp 1 (a square on the mask).
    Shadow_Set_Point_Stamp(0);
    Model_Entity_class& upright = Entity(space, {5, 0, 0}, Matrix3D::Identity(), 0.5f);
    Shadow_Update_Or_Create(upright);
    ASSERT_EQ(Shadow_Point_Stamp(), 1u);
    ASSERT_EQ(Mask_Count(), 62 * 62);
    // The next build wraps the stamp around to 1 again.
    Shadow_Set_Point_Stamp(0xFFFFFFFFu);
    Model_Entity_class& tilted_again = Entity(space, {0, 5, 0}, tilted, 0.5f);
    Shadow_Update_Or_Create(tilted_again);
    EXPECT_EQ(Shadow_Point_Stamp(), 1u);
    EXPECT_EQ(Mask_Rows(64, 64), expected);
    delete &reference;
    delete &upright;
    delete &tilted_again;
}
