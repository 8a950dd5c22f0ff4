// The render device's arithmetic and memory: render states, camera and projection, clip planes
// and polygon clipping, vertex transforms, batches, gamma and fog constants.
#include "render_golden.h"

#include "core/error.h"

#include <cmath>

using namespace render_test;

namespace {

// Camera at the origin looking along +x, z up: h = world y, v = world z, d = world x; with the
// fixture's viewport a point (d, h, v) lands on (32 - 64 h / d, 32 - 64 v / d).
void Look_Along_X(D3DRenderDevice& d) {
    d.Set_Camera(Vector3D(), Matrix3D::Identity());
}

} // namespace

// ---- render state ------------------------------------------------------------------------

TEST(RenderState, SameRecordTwiceChangesNothingTheSecondTime) {
    Device_Fixture f;
    Test_Texture t;
    Render_State_Record r;
    r.depth_mode = 2, r.fog_mode = 2, r.texture_blend = 3, r.alpha_blend = 4, r.alpha = 0.5f;
    r.texture0 = Handle(t);
    r.address0 = ADDRESS_CLAMP_U;
    f.D().Set_Render_State(r);
    // Both counters are read after the first call. The second call must add nothing to either,
    // which shows that an unchanged record is filtered out before it reaches the device.
    const uint64_t after_first = f.D().State_Changes();
    const int calls = f.link->stage_calls;
    f.D().Set_Render_State(r);
    EXPECT_EQ(f.D().State_Changes(), after_first);
    EXPECT_EQ(f.link->stage_calls, calls);
    const gpu::Render_State& s = f.D().Gpu_State();
    EXPECT_TRUE(s.depth_test && s.depth_write);
    EXPECT_TRUE(s.specular);
    EXPECT_TRUE(s.blend);
    EXPECT_EQ(s.address_u, gpu::Address::Clamp);
    // Alpha 0.5 gives 127.5, which is truncated to 127, not rounded to 128, and then placed in the
    // top byte.
    EXPECT_EQ(f.D().Alpha_Byte(), 127u << 24);
}

TEST(RenderState, ResetMakesTheNextSettingApplyAgain) {
    Device_Fixture f;
    f.D().Set_Z_Mode(DEPTH_MODE_TEST_WRITE);
    const uint64_t before = f.D().State_Changes();
    f.D().Set_Z_Mode(DEPTH_MODE_TEST_WRITE);
    EXPECT_EQ(f.D().State_Changes(), before);
    f.D().Reset_Render_State();
    f.D().Set_Z_Mode(DEPTH_MODE_TEST_WRITE);
    // The difference of exactly 1 covers the reset as well: Reset_Render_State only forgets the
    // remembered modes and counts no change of its own, and the setting after it is applied
    // although the mode is the same as before.
    EXPECT_EQ(f.D().State_Changes(), before + 1);
    // After a reset the alpha byte reads 1 (alpha -1 truncated into the top byte).
    EXPECT_EQ(f.D().Alpha_Byte(), 0x01000000u);
}

TEST(RenderState, TextureBlendFollowsTheAlphaOfTheBoundTexture) {
    Device_Fixture f;
    Test_Texture plain, with_alpha;
    with_alpha.alpha = true;
    f.D().Set_Texture(Handle(plain), 0);
    f.D().Set_Texture_Blend(3);
    EXPECT_EQ(f.D().Gpu_State().alpha_op, gpu::Texture_Op::Select_Arg2); // diffuse
    f.D().Set_Texture(Handle(with_alpha), 0);
    // The mode is still 3, but it has to be applied again because the texture now bound at stage 0
    // has alpha. A check that compared the mode number alone would leave the alpha taken from the
    // diffuse colour.
    f.D().Set_Texture_Blend(3);
    EXPECT_EQ(f.D().Gpu_State().alpha_op, gpu::Texture_Op::Select_Arg1); // texture
    EXPECT_EQ(f.D().Gpu_State().alpha_arg1, gpu::Texture_Arg::Texture);
}

TEST(RenderState, ModesOutsideTheTablesAreRememberedOnly) {
    Device_Fixture f;
    f.D().Set_Alpha_Blend(4);
    const gpu::Render_State before = f.D().Gpu_State();
    // 0 and 32 lie just beyond the valid modes 1 to 31. Such a mode leaves the device's blend
    // factors alone but still replaces the remembered mode, so going back to 4 afterwards counts
    // as a change and is applied.
    for (int mode : {0, 32}) {
        const uint64_t changes = f.D().State_Changes();
        f.D().Set_Alpha_Blend(mode);
        EXPECT_EQ(f.D().State_Changes(), changes) << mode;
        EXPECT_EQ(f.D().Current_State().alpha_blend, mode);
        EXPECT_EQ(f.D().Gpu_State().blend_source, before.blend_source);
    }
    f.D().Set_Alpha_Blend(4); // applies again after an invalid mode
    EXPECT_TRUE(f.D().Gpu_State().blend);
}

TEST(RenderState, AlphaBlendTable) {
    struct Case {
        int mode;
        gpu::Blend source, dest;
    };
    using B = gpu::Blend;
    const Case cases[] = {
        {2, B::One, B::Inv_Src_Alpha},        {8, B::Zero, B::Src_Color},
        {11, B::Dest_Color, B::Src_Color},    {13, B::Inv_Src_Alpha, B::Src_Alpha},
        {14, B::One, B::Src_Color},           {16, B::One, B::Src_Color},
        {31, B::Dest_Color, B::Inv_Src_Alpha}};
    for (const Case& c : cases) {
        gpu::Render_State s;
        ASSERT_TRUE(Apply_Alpha_Blend(c.mode, s)) << c.mode;
        EXPECT_TRUE(s.blend);
        EXPECT_EQ(s.blend_source, c.source) << c.mode;
        EXPECT_EQ(s.blend_dest, c.dest) << c.mode;
    }
    // Mode 1 switches blending off. The state starts with blending on so that the result must come
    // from the call and not from a default.
    gpu::Render_State s;
    s.blend = true;
    ASSERT_TRUE(Apply_Alpha_Blend(1, s));
    EXPECT_FALSE(s.blend);
}

TEST(RenderState, AddressFlags) {
    struct Case {
        uint32_t flags;
        bool can_mirror;
        gpu::Address u, v;
        bool perspective;
    };
    using A = gpu::Address;
    // The last two rows hold the precedence rules: mirroring falls back to wrapping when the
    // device cannot mirror, and when clamp and mirror are both set for one axis, clamp wins. The
    // no-perspective flag acts independently of the address modes.
    const Case cases[] = {
        {0, true, A::Wrap, A::Wrap, true},
        {ADDRESS_CLAMP_U | ADDRESS_MIRROR_V, true, A::Clamp, A::Mirror, true},
        {ADDRESS_MIRROR_U | ADDRESS_MIRROR_V, false, A::Wrap, A::Wrap, true},
        {ADDRESS_CLAMP_U | ADDRESS_MIRROR_U | ADDRESS_NO_PERSPECTIVE, true, A::Clamp, A::Wrap,
         false},
    };
    for (const Case& c : cases) {
        gpu::Render_State s;
        Apply_Address_Flags(c.flags, c.can_mirror, s);
        EXPECT_EQ(s.address_u, c.u) << std::hex << c.flags;
        EXPECT_EQ(s.address_v, c.v) << std::hex << c.flags;
        EXPECT_EQ(s.perspective, c.perspective) << std::hex << c.flags;
    }
}

TEST(RenderState, SpecularColourOverride) {
    Device_Fixture f;
    const uint8_t red = 40;
    // Null channels count as 0, so red 40 (0x28) alone gives 0xFF280000.
    EXPECT_TRUE(f.D().Set_Specular_Color(&red, nullptr, nullptr));
    EXPECT_EQ(f.D().color_override, 0xFF280000u);
    EXPECT_TRUE(f.D().Gpu_State().specular);
    const uint8_t zero = 0;
    // A colour whose channels are all 0 adds nothing, so the call returns false and turns the
    // specular stage off instead of leaving it on with black.
    EXPECT_FALSE(f.D().Set_Specular_Color(&zero, nullptr, nullptr));
    EXPECT_FALSE(f.D().Gpu_State().specular);
    f.D().Set_Brightness(0.5f);
    // Brightness 0.5 becomes 0x80 (128) in each channel, whereas the alpha byte for 0.5 is 127.
    // The two conversions differ and cannot stand in for each other.
    EXPECT_EQ(f.D().Brightness_Grey(), 0xFF808080u);
}

// ---- camera and projection -----------------------------------------------------------------

TEST(Camera, ProjectsByHandAndRefusesTheNearDistance) {
    Device_Fixture f;
    Look_Along_X(f.D());
    Vector3D s;
    EXPECT_FLOAT_EQ(f.D().Project_Point(Vector3D(10, 2, 1), s), 6.4f); // F / Z = 64 / 10
    // By hand: x = 32 - 12.8 = 19.2 and y = 32 - 6.4 = 25.6. The screen axes run against h and v,
    // hence the minus signs. The depth value below is 1 - 0.01 = 0.99.
    EXPECT_FLOAT_EQ(s.x, 32 - 64 * 2 / 10.0f);
    EXPECT_FLOAT_EQ(s.y, 32 - 64 * 1 / 10.0f);
    EXPECT_FLOAT_EQ(s.z, 1 - 0.1f / 10);
    // Exactly at the near distance (0.1): no projection.
    EXPECT_EQ(f.D().Project_Point(Vector3D(0.1f, 0, 0), s), -1.0f);
    // A refused point is marked twice, by the return value -1 and by z = -1, so a caller that kept
    // only the screen point can still tell.
    EXPECT_EQ(s.z, -1.0f);
    // Unprojection finds the point again from its screen position and depth-buffer value.
    Vector3D p(7, -1.5f, 2.25f), back;
    f.D().Project_Point(p, s);
    const float z = f.D().Depth_To_Z(7.0f);
    EXPECT_NEAR(f.D().Z_To_Depth(z), 7.0f, 1e-3f);
    f.D().Unproject_Point(Vector3D(s.x, s.y, z), back);
    EXPECT_NEAR(back.x, p.x, 2e-3f);
    EXPECT_NEAR(back.y, p.y, 2e-3f);
    EXPECT_NEAR(back.z, p.z, 2e-3f);
}

TEST(Camera, LookAtMatchesTheCameraOrientation) {
    Device_Fixture f;
    // Eye at the origin, target on +x and z up describe the same view as Look_Along_X, so the
    // point (10, 2, 1) must land on the same 19.2 and 25.6 as in the test above.
    f.D().Set_Camera_Look_At(Vector3D(), Vector3D(5, 0, 0), Vector3D(0, 0, 1));
    Vector3D s;
    f.D().Project_Point(Vector3D(10, 2, 1), s);
    EXPECT_NEAR(s.x, 19.2f, 1e-4f);
    EXPECT_NEAR(s.y, 25.6f, 1e-4f);
}

TEST(Camera, SameObjectTransformKeepsTheVertexStamp) {
    Device_Fixture f;
    Look_Along_X(f.D());
    const Matrix3D m = Matrix3D::Rotation_Z(0.3f);
    f.D().Set_Object_Transform(Vector3D(1, 2, 3), m);
    // The stamp tells whether cached screen positions are still valid. An equal transform must
    // leave it alone, or shared vertices would be transformed again for nothing; a change of one
    // coordinate (3 to 4) must advance it, or stale positions would be drawn.
    const uint32_t stamp = f.D().vertex_stamp;
    f.D().Set_Object_Transform(Vector3D(1, 2, 3), m);
    EXPECT_EQ(f.D().vertex_stamp, stamp);
    f.D().Set_Object_Transform(Vector3D(1, 2, 4), m);
    EXPECT_EQ(f.D().vertex_stamp, stamp + 1);
}

TEST(Camera, ScreenToWorldDirectionPassesThroughThePixel) {
    Device_Fixture f;
    f.D().Set_Camera(Vector3D(1, 2, 3), Matrix3D::Rotation_Z(0.7f));
    Vector3D dir, s;
    f.D().Screen_To_World_Direction(12.5f, 40.25f, dir);
    // The direction starts at the camera, so the camera position is added first. The factor 10 is
    // arbitrary: points along one ray project to the same pixel as long as they lie beyond the
    // near distance.
    f.D().Project_Point(Vector3D(1, 2, 3) + dir * 10.0f, s);
    EXPECT_NEAR(s.x, 12.5f, 1e-3f);
    EXPECT_NEAR(s.y, 40.25f, 1e-3f);
}

TEST(Camera, VirtualScreenLandsOnTheRealScreen) {
    Device_Fixture f(80, 60);
    f.D().Begin_Frame();
    f.D().Set_Screen_Transform_640x480();
    Device_Vertex v;
    v.x = 640, v.y = 480, v.z = 1;
    f.D().Transform_Vertex(v);
    // The 640 x 480 virtual screen is scaled by 80 / 640 = 60 / 480 = 1/8, so its far corner lands
    // on (80, 60) and its middle on (40, 30).
    EXPECT_FLOAT_EQ(Vertex_Screen_X(v), 80.0f);
    EXPECT_FLOAT_EQ(Vertex_Screen_Y(v), 60.0f);
    v.x = 320, v.y = 240;
    // Called directly, Transform_Vertex computes the position anew even though no new stamp was
    // issued; the reuse of cached positions seen below happens when a polygon is drawn.
    f.D().Transform_Vertex(v);
    EXPECT_FLOAT_EQ(Vertex_Screen_X(v), 40.0f);
    EXPECT_FLOAT_EQ(Vertex_Screen_Y(v), 30.0f);
}

TEST(Camera, FullScreenViewportEnteredTwiceRestoresTheFirst) {
    Device_Fixture f;
    f.D().Set_Viewport(8, 4, 40, 30, 24, 17, 1, 0.5f);
    f.D().Begin_Full_Screen_Viewport();
    EXPECT_EQ(f.D().Camera().right, 64.0f);
    // The second Begin must not save the full-screen viewport over the one set above. Begin calls
    // are not counted either: a single End brings back 8, 4, 40, 30.
    f.D().Begin_Full_Screen_Viewport();
    f.D().End_Full_Screen_Viewport();
    EXPECT_EQ(f.D().Camera().left, 8.0f);
    EXPECT_EQ(f.D().Camera().right, 40.0f);
    EXPECT_EQ(f.D().Camera().top, 4.0f);
    EXPECT_EQ(f.D().Camera().bottom, 30.0f);
}

// ---- vertex transform ----------------------------------------------------------------------

TEST(VertexTransform, NearAndOffScreenVertices) {
    Device_Fixture f;
    Look_Along_X(f.D());
    f.D().Begin_Frame();
    Device_Vertex near_v;
    near_v.x = 0.05f; // nearer than the near distance 0.1
    f.D().Transform_Vertex(near_v);
    // The vertex keeps no depth of its own here: 0 is stored instead of 0.05, which avoids a
    // division by a distance below the near limit.
    EXPECT_EQ(Vertex_Depth(near_v), 0.0f);
    // Screen x of -5 (far to the left) is clamped to the viewport's left edge.
    f.D().Set_Screen_Transform();
    Device_Vertex left;
    left.x = -5, left.y = 10, left.z = 1;
    f.D().Transform_Vertex(left);
    EXPECT_EQ(Vertex_Screen_X(left), 0.0f);
    // The clamp works per axis: x moves from -5 to 0 while y stays 10.
    EXPECT_EQ(Vertex_Screen_Y(left), 10.0f);
}

TEST(VertexTransform, SharedVertexIsTransformedOncePerStamp) {
    Device_Fixture f;
    f.D().Begin_Frame();
    f.D().Set_Screen_Transform();
    Ring a({{10, 10, 1}, {30, 10, 1}, {30, 30, 1}});
    Polygon_Format format;
    format.flags = 0x1F1F1F01; // kind 1, no texture, white, opaque
    f.D().Draw_Polygon(a.First(), format, 0);
    const uint32_t stamp = f.D().vertex_stamp;
    // Drawing writes the device's current stamp into each vertex it transforms, and this equality
    // is what makes the next polygon reuse the stored position.
    EXPECT_EQ(a.vertices[1].stamp, stamp);
    // Move the shared vertex without a new stamp: a second polygon reuses the cached screen
    // position.
    a.vertices[1].x = 50;
    Ring b({{0, 0, 1}, {0, 0, 1}, {0, 0, 1}});
    b.nodes[0].vertex = &a.vertices[1];
    f.D().Draw_Polygon(b.First(), format, 0);
    // A fresh transform would give 50. Code that moves a vertex in place must therefore advance
    // the device's stamp or set the vertex's stamp to 0 before drawing it again.
    EXPECT_EQ(Vertex_Screen_X(a.vertices[1]), 30.0f);
}

// ---- clip planes -------------------------------------------------------------------------

TEST(ClipPlanes, BoxTests) {
    Device_Fixture f;
    Look_Along_X(f.D());
    // Planes x < 10 (0), y < 5 (1), z < 5 (2), -x < 0 (3).
    const Plane3D planes[4] = {{Vector3D(1, 0, 0), 10},
                               {Vector3D(0, 1, 0), 5},
                               {Vector3D(0, 0, 1), 5},
                               {Vector3D(-1, 0, 0), 0}};
    f.D().Set_Clip_Planes(4, planes, nullptr, nullptr);
    // With the object transform reset, object space and world space coincide, so the object and
    // world versions of the box test below must agree on both result and mask.
    f.D().Reset_Object_Transform();
    struct Case {
        float box[6];
        bool inside;
        uint64_t mask;
    };
    // A box is its minimum x, y, z followed by its maximum x, y, z. A bit is set for a plane the
    // box lies wholly inside; a straddled plane leaves its bit clear. The test stops at the first
    // plane that excludes the box, so bits set before that remain: in the last row x ends at 2 <
    // 10 sets bit 0, then y starts at 6 > 5 and fails.
    const Case cases[] = {
        {{10, 0, 0, 12, 1, 1}, false, 0}, // nearest corner exactly on plane 0
        {{1, 0, 0, 2, 1, 1}, true, 0xF},  // wholly inside all
        {{1, 0, 0, 11, 1, 1}, true, 0xE}, // straddles plane 0
        {{-1, 0, 0, 2, 1, 1}, true, 0x7}, // straddles plane 3
        {{1, 6, 0, 2, 7, 1}, false, 0x1}, // outside plane 1 (plane 0 marked first)
    };
    for (const Case& c : cases) {
        uint64_t mask = 0;
        EXPECT_EQ(f.D().Box_In_Clip_Planes(c.box, mask), c.inside) << c.box[0] << " " << c.box[1];
        EXPECT_EQ(mask, c.mask) << c.box[0] << " " << c.box[1];
        uint64_t world_mask = 0;
        EXPECT_EQ(f.D().Box_In_World_Clip_Planes(c.box, world_mask), c.inside);
        EXPECT_EQ(world_mask, c.mask);
    }
    // A plane already marked is skipped: a box outside plane 3 passes with bit 3 set.
    const float behind[6] = {-3, 0, 0, -2, 1, 1};
    // Since a marked plane is not tested, a mask may be carried over only to boxes contained in
    // the one it was computed for. Here the bit is set by hand, and the box passes although its
    // nearest x of -2 lies outside.
    uint64_t mask = 0x8;
    EXPECT_TRUE(f.D().Box_In_Clip_Planes(behind, mask));
    mask = 0;
    EXPECT_FALSE(f.D().Box_In_Clip_Planes(behind, mask));
}

TEST(ClipPlanes, SphereTests) {
    Device_Fixture f;
    const Plane3D planes[2] = {{Vector3D(1, 0, 0), 10}, {Vector3D(0, 1, 0), 5}};
    f.D().Set_Clip_Planes(2, planes, nullptr, nullptr);
    f.D().Reset_Object_Transform();
    uint64_t mask = 0;
    EXPECT_TRUE(f.D().Sphere_In_Clip_Planes(Sphere3D(Vector3D(0, 0, 0), 1), mask));
    // The distances are -10 and -5, both below minus the radius 1, so the sphere is wholly inside
    // both planes.
    EXPECT_EQ(mask, 3u);
    mask = 0;
    EXPECT_TRUE(f.D().Sphere_In_World_Clip_Planes(Sphere3D(Vector3D(9.5f, 0, 0), 1), mask));
    // At x = 9.5 the distance to plane 0 is -0.5, less than the radius, so the sphere straddles it
    // and only bit 1 is set.
    EXPECT_EQ(mask, 2u);
    mask = 0;
    // The centre lies 4 beyond plane 1 with radius 1. Plane 0 was passed, but its bit is not
    // handed back, unlike in the box test, which leaves earlier bits in the mask.
    EXPECT_FALSE(f.D().Sphere_In_Clip_Planes(Sphere3D(Vector3D(0, 9, 0), 1), mask));
    EXPECT_EQ(mask, 0u); // unchanged when outside
}

TEST(ClipPlanes, TooManyPlanesThrowsAndLeavesNoPlanes) {
    Device_Fixture f;
    std::vector<Plane3D> planes(65, Plane3D{Vector3D(1, 0, 0), 1});
    try {
        f.D().Set_Clip_Planes(65, planes.data(), nullptr, nullptr);
        FAIL() << "no throw";
    } catch (const Engine_Error& e) {
        EXPECT_STREQ(e.Text(), "too many planes");
    }
    // A refused call does not keep an earlier set of planes, so a caller that catches the error
    // must set planes again before clipping.
    EXPECT_EQ(f.D().Active_Plane_Count(), 0);
    // 64 planes and a near plane would make 65 active planes.
    EXPECT_THROW(f.D().Set_Clip_Planes(64, planes.data(), &planes[0], nullptr), Engine_Error);
    f.D().Set_Clip_Planes(64, planes.data(), nullptr, nullptr);
    EXPECT_EQ(f.D().Active_Plane_Count(), 64);
    // With 64 planes every bit of the mask is in use. This count is the edge case for building the
    // mask, because shifting a 64-bit 1 by 64 is undefined in C++.
    EXPECT_EQ(f.D().All_Planes_Mask(), ~uint64_t(0));
}

TEST(ClipPlanes, CameraSidePlanesBoundTheView) {
    Device_Fixture f;
    Look_Along_X(f.D());
    ASSERT_EQ(f.D().Active_Plane_Count(), 4);
    // Points just inside and outside the screen edges at depth 10 (screen edge at h = +-5).
    const Vector3D inside(10, 4.9f, 4.9f), outside_left(10, 5.1f, 0), outside_down(10, 0, -5.1f);
    auto in_all = [&](const Vector3D& p) {
        // Inside means a negative distance; a point exactly on a plane counts as outside. The
        // fixed count of 4 relies on the assertion above.
        for (int i = 0; i < 4; ++i)
            if (Plane_Distance(f.D().Active_World_Plane(i), p) >= 0)
                return false;
        return true;
    };
    EXPECT_TRUE(in_all(inside));
    EXPECT_FALSE(in_all(outside_left));
    EXPECT_FALSE(in_all(outside_down));
}

TEST(ClipPlanes, PushSetPopRestores) {
    Device_Fixture f;
    Look_Along_X(f.D());
    // This plane's distance is 1 - x, so it keeps points with x > 1.
    const Plane3D near_plane{Vector3D(-1, 0, 0), -1};
    // Passing no planes keeps the camera's four side planes, and the near plane follows them at
    // index 4.
    f.D().Set_Clip_Planes(0, nullptr, &near_plane, nullptr);
    ASSERT_EQ(f.D().Active_Plane_Count(), 5);
    const Plane3D side0 = f.D().Active_World_Plane(0);
    Clip_State_Record* saved = f.D().Push_Clip_State();
    EXPECT_EQ(f.D().Clip_States_In_Use(), 1);
    // The replacement set also has five planes, so the plane count and mask would look right even
    // if the pop did nothing. Only the comparison of plane 0's normal and plane 4's d shows that
    // the old planes came back.
    std::vector<Plane3D> five(5, Plane3D{Vector3D(0, 0, 1), 3});
    f.D().Set_Clip_Planes(5, five.data(), nullptr, nullptr);
    f.D().Pop_Clip_State(saved);
    EXPECT_EQ(f.D().Clip_States_In_Use(), 0);
    EXPECT_EQ(f.D().Active_Plane_Count(), 5);
    EXPECT_EQ(f.D().All_Planes_Mask(), 0x1Fu);
    EXPECT_EQ(f.D().Active_World_Plane(0).normal, side0.normal);
    EXPECT_EQ(f.D().Active_World_Plane(4).d, -1.0f);
    // The record goes back to the free list and is handed out again.
    EXPECT_EQ(f.D().Push_Clip_State(), saved);
}

// ---- polygon clipping --------------------------------------------------------------------

TEST(ClipPolygon, TriangleCutByOnePlaneBecomesAQuadrilateral) {
    Device_Fixture f;
    const Plane3D plane{Vector3D(1, 0, 0), 1}; // inside: x < 1
    f.D().Set_Clip_Planes(1, &plane, nullptr, nullptr);
    f.D().Reset_Object_Transform();
    Ring r({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, {{10, 20, 30}, {30, 40, 50}, {50, 60, 70}});
    // Bits 0 and 1 of the second argument select the attributes to interpolate. At x = 1 the first
    // edge is half done: (10 + 30) / 2 = 20 and (20 + 40) / 2 = 30, while attribute 2 of the new
    // node stays 0.
    Vertex_Ring_Node* out = f.D().Clip_Polygon(r.First(), 0x3, nullptr);
    ASSERT_EQ(Ring_Size(out), 4);
    EXPECT_EQ(out, r.First()); // the first node survived
    // Crossing on edge (0,0)-(2,0) at x = 1: halfway, attributes 0 and 1 interpolated only.
    const Vertex_Ring_Node* c = out->next;
    EXPECT_FLOAT_EQ(c->vertex->x, 1.0f);
    EXPECT_FLOAT_EQ(c->vertex->y, 0.0f);
    // A new crossing has no screen position yet. Stamp 0 is never issued by the device, so the
    // vertex is transformed when it is first drawn.
    EXPECT_EQ(c->vertex->stamp, 0u);
    EXPECT_FLOAT_EQ(c->attributes[0], 20.0f);
    EXPECT_FLOAT_EQ(c->attributes[1], 30.0f);
    EXPECT_FLOAT_EQ(c->attributes[2], 0.0f);
    const Vertex_Ring_Node* d = c->next;
    EXPECT_FLOAT_EQ(d->vertex->x, 1.0f);
    EXPECT_FLOAT_EQ(d->vertex->y, 1.0f);
    // Surviving corners keep their original vertex objects; new vertices are made only for the
    // crossings.
    EXPECT_EQ(d->next->vertex, &r.vertices[2]);
}

TEST(ClipPolygon, RingOnThePlaneIsRemovedAndFullMaskSkipsTheClip) {
    Device_Fixture f;
    const Plane3D plane{Vector3D(0, 0, 1), 0};
    f.D().Set_Clip_Planes(1, &plane, nullptr, nullptr);
    f.D().Reset_Object_Transform();
    Ring flat({{0, 0, 0.0005f}, {1, 0, -0.0005f}, {0, 1, 0.0009f}});
    // The three corners lie within 0.001 of the plane, on both sides of it. Corners on the plane
    // do not count as inside, so nothing is left to keep, even though one distance is negative.
    EXPECT_EQ(f.D().Clip_Polygon(flat.First(), 0, nullptr), nullptr);
    const int calls = f.D().frame_stats.clip_calls;
    Ring outside({{0, 0, 5}, {1, 0, 5}, {0, 1, 5}});
    const uint64_t all = f.D().All_Planes_Mask();
    // A full mask is the caller's word that the ring is inside every plane. It is believed without
    // a test: this ring at z = 5 is really outside and still comes back untouched.
    EXPECT_EQ(f.D().Clip_Polygon(outside.First(), 0, &all), outside.First());
    EXPECT_EQ(f.D().frame_stats.clip_calls, calls);
}

TEST(ClipPolygon, EntryCrossingStartsTheRingWhenTheFirstNodeIsCut) {
    Device_Fixture f;
    const Plane3D plane{Vector3D(1, 0, 0), 1};
    f.D().Set_Clip_Planes(1, &plane, nullptr, nullptr);
    f.D().Reset_Object_Transform();
    Ring r({{2, 0, 0}, {0, 2, 0}, {0, 0, 0}});
    // The first corner is removed, so the result starts where the outline enters: the crossing (1,
    // 1), then the corners (0, 2) and (0, 0), then the exit crossing (1, 0).
    Vertex_Ring_Node* out = f.D().Clip_Polygon(r.First(), 0, nullptr);
    ASSERT_EQ(Ring_Size(out), 4);
    EXPECT_FLOAT_EQ(out->vertex->x, 1.0f);
    EXPECT_EQ(out->next->vertex, &r.vertices[1]);
}

// The first node cut, the outline entering the inside at a corner that lies on the plane
// (no entry crossing): the inside part is kept and starts at that corner, for rings and for
// mesh polygons alike.
TEST(ClipPolygon, EntryAtACornerOnThePlaneStartsTheRingWhenTheFirstNodeIsCut) {
    Device_Fixture f;
    const Plane3D plane{Vector3D(1, 0, 0), 1}; // inside: x < 1
    f.D().Set_Clip_Planes(1, &plane, nullptr, nullptr);
    f.D().Reset_Object_Transform();
    // Outside, on the plane, inside, outside.
    const std::vector<Vector3D> corners = {{2, -1, 0}, {1, -1, 0}, {0, 0, 0}, {2, 1, 0}};
    Ring r(corners);
    Vertex_Ring_Node* out = f.D().Clip_Polygon(r.First(), 0, nullptr);
    ASSERT_EQ(Ring_Size(out), 3);
    EXPECT_EQ(out->vertex, &r.vertices[1]);
    EXPECT_EQ(out->next->vertex, &r.vertices[2]);
    // The edge from (0, 0) to (2, 1) leaves at x = 1, halfway, which gives y = 0.5. The edge into
    // the inside makes no crossing, as its end already lies on the plane.
    EXPECT_FLOAT_EQ(out->next->next->vertex->x, 1.0f);
    EXPECT_FLOAT_EQ(out->next->next->vertex->y, 0.5f);

    Device_Vertex v[4];
    Mesh_Polygon_Node n[4];
    for (int i = 0; i < 4; ++i) {
        v[i].x = corners[size_t(i)].x, v[i].y = corners[size_t(i)].y;
        n[i].vertex = &v[i];
        n[i].next = &n[(i + 1) % 4];
    }
    Mesh_Polygon_Node* mesh = f.D().Prepare_Polygon(&n[0], 0, nullptr, nullptr);
    ASSERT_NE(mesh, nullptr);
    // Prepare_Polygon relinks the caller's own nodes, so the result starts at n[1] itself and a
    // node array cannot be reused without restoring its links. The last check below confirms that
    // the ring is closed after three nodes.
    EXPECT_EQ(mesh, &n[1]);
    EXPECT_EQ(mesh->next, &n[2]);
    EXPECT_FLOAT_EQ(mesh->next->next->vertex->x, 1.0f);
    EXPECT_FLOAT_EQ(mesh->next->next->vertex->y, 0.5f);
    EXPECT_EQ(mesh->next->next->next, mesh);
}

TEST(ClipPolygon, ExplicitPlanesAndConvexity) {
    Ring square({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}});
    EXPECT_TRUE(Is_Planar_Convex(square.First()));
    // Lifting one corner by 0.01 is enough to fail the planarity test; the dart below is flat but
    // fails because the outline turns the other way at (1, 1).
    Ring bent({{0, 0, 0}, {4, 0, 0}, {4, 4, 0.01f}, {0, 4, 0}});
    EXPECT_FALSE(Is_Planar_Convex(bent.First()));
    Ring dart({{0, 0, 0}, {4, 0, 0}, {1, 1, 0}, {0, 4, 0}});
    EXPECT_FALSE(Is_Planar_Convex(dart.First()));
    const Plane3D planes[2] = {{Vector3D(1, 0, 0), 2}, {Vector3D(0, 1, 0), 2}};
    // The 4 x 4 square becomes (0, 0), (2, 0), (2, 2), (0, 2). Each cut removes two corners and
    // adds two crossings, so the count stays 4.
    Vertex_Ring_Node* out = Clip_Ring_By_Planes(square.First(), planes, 2);
    EXPECT_EQ(Ring_Size(out), 4);
    Vertex_Ring_Node* node = out;
    for (int i = 0; i < 4; ++i, node = node->next) {
        EXPECT_LE(node->vertex->x, 2.0f);
        EXPECT_LE(node->vertex->y, 2.0f);
    }
}

TEST(PreparePolygon, CrossingColoursAndSplitHalves) {
    Device_Fixture f;
    const Plane3D plane{Vector3D(1, 0, 0), 1};
    f.D().Set_Clip_Planes(1, &plane, nullptr, nullptr);
    f.D().Reset_Object_Transform();
    Device_Vertex v[3];
    v[1].x = 2, v[2].y = 2;
    Mesh_Polygon_Node n[3];
    for (int i = 0; i < 3; ++i) {
        n[i].vertex = &v[i];
        n[i].next = &n[(i + 1) % 3];
    }
    n[0].diffuse = 0xFF000000, n[1].diffuse = 0xFF804020;
    n[0].specular = n[1].specular = 0xFF101010;
    Mesh_Polygon_Node* out = f.D().Prepare_Polygon(&n[0], PREPARE_DIFFUSE, nullptr, nullptr);
    ASSERT_NE(out, nullptr);
    // The flag is set although a plane did cut this triangle. It is clear when a cut result still
    // carries chords and must be drawn along them, so it cannot be read as meaning that no plane
    // touched the polygon.
    EXPECT_TRUE(out->flags & MESH_NOT_CUT);
    const Mesh_Polygon_Node* c = out->next; // crossing of edge n0-n1 at t = 0.5 from n1
    EXPECT_EQ(c->side, SIDE_ON);
    // node n1 (b) = 0x80, previous n0 (a) = 0: 0x80 + ((0 - 0x80) * 64 >> 7) = 0x40.
    EXPECT_EQ(c->diffuse, 0xFF402010u);
    EXPECT_EQ(c->specular, 0xFF000000u); // not interpolated without PREPARE_SPECULAR
    // A sphere wholly outside drops the polygon without clipping.
    const Sphere3D away(Vector3D(5, 0, 0), 1);
    // The first call changed the next pointers, so the original triangle has to be linked again
    // before it can be used for another test.
    for (int i = 0; i < 3; ++i)
        n[i].next = &n[(i + 1) % 3];
    // The triangle itself straddles the plane, so the null result comes from the sphere alone: its
    // centre is 4 beyond the plane with radius 1.
    EXPECT_EQ(f.D().Prepare_Polygon(&n[0], 0, nullptr, &away), nullptr);
    // Split keeps both halves.
    for (int i = 0; i < 3; ++i)
        n[i].next = &n[(i + 1) % 3];
    Mesh_Polygon_Node* rest = &n[0];
    // The first argument works both ways: it passes the polygon in and comes back as the outside
    // half. The cut gives a quadrilateral inside and a triangle outside, and both contain the two
    // crossings.
    Mesh_Polygon_Node* inside = f.D().Split_Mesh_Polygon(rest, plane, 0);
    ASSERT_NE(inside, nullptr);
    ASSERT_NE(rest, nullptr);
    int in_count = 0, out_count = 0;
    // The zero count lets the walk enter the loop while it still stands on its starting node;
    // after that, reaching the start again ends it.
    for (const Mesh_Polygon_Node* p = inside; in_count == 0 || p != inside; p = p->next)
        ++in_count;
    for (const Mesh_Polygon_Node* p = rest; out_count == 0 || p != rest; p = p->next) {
        ++out_count;
        EXPECT_GE(p->vertex->x, 1.0f - 1e-6f);
    }
    EXPECT_EQ(in_count, 4);
    EXPECT_EQ(out_count, 3);
    EXPECT_EQ(Clip_Outside_Half, rest);
}

TEST(VertexTransform, StampWrapNotifiesTheHoldersOfStampedVertices) {
    Device_Fixture f;
    int calls = 0;
    f.D().Set_Vertex_Stamp_Wrap_Callback([](void* c) { ++*static_cast<int*>(c); }, &calls);
    // Two steps before the wrap: the first invalidation gives 0xFFFFFFFF without a call, the
    // second would give 0 and moves on to 1.
    f.D().vertex_stamp = 0xFFFFFFFEu;
    f.D().Invalidate_Vertex_Caches();
    EXPECT_EQ(calls, 0);
    f.D().Invalidate_Vertex_Caches();
    EXPECT_EQ(f.D().vertex_stamp, 1u); // 0 is skipped: it forces a transform
    // Stamps start over after a wrap, so a vertex last stamped long ago could match a new stamp by
    // chance and keep an old position. The callback lets holders of such vertices clear them.
    EXPECT_EQ(calls, 1);
}

// ---- batches -----------------------------------------------------------------------------

TEST(Batches, SixtyFifthBatchFlushesTheFirst) {
    Device_Fixture f;
    f.D().Begin_Frame();
    f.D().Set_Screen_Transform();
    std::vector<Test_Texture> textures(65);
    Ring tri({{1, 1, 1}, {5, 1, 1}, {1, 5, 1}});
    for (int i = 0; i < 64; ++i) {
        Polygon_Format format;
        format.flags = 0x1F1F0001 | POLYGON_BATCH; // kind 1, texture from attribute 0
        // Each polygon has a different texture, so none can join an open batch and each opens one
        // of its own.
        format.texture = Handle(textures[size_t(i)]);
        f.D().Draw_Polygon(tri.First(), format, 0);
    }
    EXPECT_EQ(f.D().Open_Batch_Count(), 64);
    const uint64_t draws = f.D().Draw_Calls();
    Polygon_Format format;
    format.flags = 0x1F1F0001 | POLYGON_BATCH;
    format.texture = Handle(textures[64]);
    f.D().Draw_Polygon(tri.First(), format, 0);
    // With 64 batches open there is no room for another texture, so all 64 are drawn, one call
    // each, before the new batch is opened.
    EXPECT_EQ(f.D().Draw_Calls(), draws + 64);
    EXPECT_EQ(f.D().Open_Batch_Count(), 1);
    // The index stored in a texture counts from 1, and 0 means that it has no open batch. Flushing
    // must reset it, or a later polygon would join a batch that is already gone.
    EXPECT_EQ(textures[0].batch_index, 0);
    EXPECT_EQ(textures[64].batch_index, 1);
    // The same texture and state go on filling the open batch.
    f.D().Draw_Polygon(tri.First(), format, 0);
    EXPECT_EQ(f.D().Open_Batch_Count(), 1);
    f.D().Flush_Polygons(true);
    EXPECT_EQ(f.D().Open_Batch_Count(), 0);
    // Both polygons with the last texture shared one batch, so they add a single draw call to the
    // 64.
    EXPECT_EQ(f.D().Draw_Calls(), draws + 65);
}

TEST(Batches, LargeRingIsDrawnDirectly) {
    Device_Fixture f;
    f.D().Begin_Frame();
    f.D().Set_Screen_Transform();
    std::vector<Vector3D> points;
    for (int i = 0; i < 200; ++i) {
        const float a = float(i) * 2 * MATH_PI / 200;
        points.emplace_back(32 + 20 * std::cos(a), 32 + 20 * std::sin(a), 1);
    }
    Ring ring(points);
    Polygon_Format format;
    format.flags = 0x1F1F1F01 | POLYGON_BATCH;
    const uint64_t draws = f.D().Draw_Calls();
    // The ring asks for batching but is too large for it, so it goes out at once in one draw call
    // and opens no batch.
    EXPECT_EQ(f.D().Draw_Polygon(ring.First(), format, 0), 200);
    EXPECT_EQ(f.D().Open_Batch_Count(), 0);
    EXPECT_EQ(f.D().Draw_Calls(), draws + 1);
}

// ---- gamma and fog -----------------------------------------------------------------------

TEST(Gamma, LevelsAreClampedAndHalfIsTheIdentity) {
    Device_Fixture f;
    // The pointer refers to the device's own ramp, which Set_Gamma rewrites in place. Earlier
    // ramps therefore have to be copied into vectors before the next call, or each comparison
    // would set the ramp against itself.
    const uint16_t* ramp = f.D().Gamma_Ramp();
    // i * 257 spreads a byte evenly over 16 bits: 0 gives 0 and 255 gives 65535.
    for (int i = 0; i < 256; ++i)
        EXPECT_NEAR(ramp[i], i * 257, 1) << i;
    f.D().Set_Gamma(0.0f);
    std::vector<uint16_t> at_zero(ramp, ramp + 256);
    f.D().Set_Gamma(0.0001f);
    EXPECT_EQ(std::vector<uint16_t>(ramp, ramp + 256), at_zero);
    f.D().Set_Gamma(2.0f);
    std::vector<uint16_t> at_two(ramp, ramp + 256);
    f.D().Set_Gamma(1.0f);
    EXPECT_EQ(std::vector<uint16_t>(ramp, ramp + 256), at_two);
    // Level 1: value = 65535 x (i / 255)^0.5; i = 64 gives 32808.
    EXPECT_EQ(ramp[64], uint16_t(std::lround(65535 * std::pow(64 * 0.003921569, 0.5))));
}

TEST(Fog, FlagsZeroKeepsTheColourOnly) {
    Device_Fixture f;
    f.D().Set_Fog(2, 10, 110, 0x123456);
    EXPECT_FLOAT_EQ(f.D().fog_inverse_start, 0.1f);
    EXPECT_FLOAT_EQ(f.D().fog_k, 10 * 255.0f / (10 - 110));
    // Only the colour is taken from this call, with its top byte dropped. The inverse start is set
    // to -10000, and fog_k keeps its -25.5 from the first call, so the distances 20 and 40 leave
    // no trace.
    f.D().Set_Fog(0, 20, 40, 0xFF654321);
    EXPECT_EQ(f.D().fog_color, 0x654321u);
    EXPECT_EQ(f.D().fog_inverse_start, -10000.0f);
    EXPECT_FLOAT_EQ(f.D().fog_k, 10 * 255.0f / (10 - 110)); // untouched
}

TEST(Fog, InfravisionColourAtTheStartDistance) {
    // The setting is global, so it is put back at the end for later tests. The checks in between
    // are EXPECTs, which do not leave the function on failure and so cannot skip that.
    const uint8_t saved = Settings().InfraGreen;
    for (uint8_t green : {uint8_t(1), uint8_t(0)}) {
        Settings().InfraGreen = green;
        RenderDevice d;
        float r, g, b;
        d.Get_Fog_Color(25.0f, r, g, b);
        if (green) {
            EXPECT_FLOAT_EQ(g, 0.3f * 255);
            EXPECT_FLOAT_EQ(r, 0.3f * 10);
            // Green is 0.3 * 255 = 76.5 and is truncated to 76 when packed; red and blue are 0.3 *
            // 10 = 3.
            EXPECT_EQ(d.infra_start_packed, 0xFF000000u | 3u << 16 | 76u << 8 | 3u);
        } else {
            EXPECT_FLOAT_EQ(r, 10);
            EXPECT_FLOAT_EQ(b, 255);
        }
        // Further out the colour changes: red rises from 3 to 10 with the green setting, and from
        // 10 to 255 without it.
        d.Get_Fog_Color(100.0f, r, g, b);
        EXPECT_FLOAT_EQ(r, green ? 10.0f : 255.0f);
    }
    Settings().InfraGreen = saved;
}

// ---- a device that is not started ----------------------------------------------------------

TEST(NotStarted, OperationsDoNothing) {
    test::Temp_Data_Root root;
    // There is no GPU device behind this object. The drawing calls must return without using it,
    // locks must give null, and the width must read 0.
    D3DRenderDevice d(nullptr);
    d.Begin_Frame();
    const float rect[4] = {0, 0, 10, 10};
    d.Draw_Rect_2D(rect, 0.5f, nullptr);
    Ring r({{0, 0, 1}, {1, 0, 1}, {0, 1, 1}});
    Polygon_Format format;
    format.flags = 0x1F1F1F01;
    d.Draw_Polygon(r.First(), format, 0);
    d.Flush_Polygons(true);
    d.Draw_Sorted_Polygons(nullptr);
    int pitch = 0, bits = 0;
    EXPECT_EQ(d.Lock_Surface(pitch, 0), nullptr);
    EXPECT_EQ(d.Lock_Z_Buffer(pitch, false, bits), nullptr);
    d.Draw_Text(0, 0, "\xDAtext", false, nullptr);
    d.End_Frame();
    EXPECT_EQ(d.Get_Screen_Width(), 0);
    // The base class is run on its own too, since its drawing calls must be harmless without a
    // derived device.
    RenderDevice base;
    base.Begin_Frame();
    base.Draw_Rect_2D(rect, 0.5f, nullptr);
    const float xy[6] = {0, 0, 1, 0, 0, 1};
    base.Draw_Triangle_3D(xy, 1.0f, nullptr);
    base.End_Frame();
}

TEST(WorldPolygon, CutPolygonWithChordsFollowsItsChords) {
    // An L-shaped polygon (its chord marks it non-convex) reaching past the left edge, so the
    // side plane cuts it; the notch of the L must stay empty, where a fan from the first vertex
    // (the notch corner's neighbour) would fill it.
    Device_Fixture f;
    D3DRenderDevice& d = f.D();
    d.Set_Camera(Vector3D(), Matrix3D::Identity());
    d.Begin_Frame();
    d.Reset_Object_Transform();
    Render_State_Record r;
    // Depth test and fog are off and alpha is 1, so a covered pixel shows exactly the vertex
    // colour and the image can be compared for equality.
    r.depth_mode = DEPTH_MODE_NONE;
    r.fog_mode = FOG_MODE_OFF;
    r.alpha = 1.0f;
    d.Set_Render_State(r);
    const float screen[6][2] = {{50, 25}, {25, 25}, {25, 50}, {-10, 50}, {-10, 10}, {50, 10}};
    Device_Vertex v[6];
    Mesh_Polygon_Node n[6];
    for (int i = 0; i < 6; ++i) {
        // This inverts the projection at depth 10, where one unit covers 6.4 pixels. Screen x =
        // -10 becomes y = 42 / 6.4 = 6.5625, beyond the side plane at 5, so the left part is
        // really cut.
        v[i].x = 10, v[i].y = (32 - screen[i][0]) / 6.4f, v[i].z = (32 - screen[i][1]) / 6.4f;
        n[i].vertex = &v[i];
        n[i].next = &n[(i + 1) % 6];
        n[i].diffuse = 0xFFC0C0C0;
    }
    // A chord is linked from both ends. This one splits the L into two convex parts, the bar 0, 1,
    // 4, 5 and the leg 1, 2, 3, 4, each of which can be drawn as a fan.
    n[1].chord = &n[4];
    n[4].chord = &n[1];
    Mesh_Polygon_Node* p =
        d.Prepare_Polygon(&n[0], PREPARE_DIFFUSE | PREPARE_CHORDS, nullptr, nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(p->flags & MESH_NOT_CUT);
    d.Draw_World_Polygon(p, nullptr, nullptr, 0);
    const gpu_test::Image image = f.Picture();
    EXPECT_EQ(image.At(35, 30), 0u); // the notch
    EXPECT_EQ(image.At(45, 45), 0u);
    EXPECT_EQ(image.At(40, 15), 0xC0C0C0u);
    EXPECT_EQ(image.At(15, 40), 0xC0C0C0u);
    EXPECT_EQ(image.At(0, 30), 0xC0C0C0u); // the cut edge at the screen's left side
}

TEST(ClipPolygon, LargeNonConvexOutlinesStayWithinTheWorkingStorage) {
    // Star outlines cut by many planes make many crossings; every result node lies inside the
    // planes, and outlines beyond the working storage are dropped, not overrun.
    Device_Fixture f;
    std::vector<Plane3D> planes;
    for (int i = 0; i < 8; ++i) {
        // Steps of 0.785 are about 45 degrees, so the eight planes form an octagon whose sides lie
        // 7.5 from the centre.
        const float a = float(i) * 0.785f;
        planes.push_back(Plane3D{Vector3D(std::cos(a), std::sin(a), 0), 7.5f});
    }
    f.D().Set_Clip_Planes(int(planes.size()), planes.data(), nullptr, nullptr);
    f.D().Reset_Object_Transform();
    for (int n : {40, 300, 511, 600}) {
        std::vector<Vector3D> points;
        for (int i = 0; i < n; ++i) {
            // Even corners lie at radius 10, outside the octagon even towards its corners (7.5 /
            // cos 22.5 degrees is about 8.1), and odd ones at radius 4, inside. Cutting a tip
            // replaces one node by at least two, so a star of 300 grows to 450 or more.
            const float a = float(i) * 2 * MATH_PI / float(n), r = i % 2 ? 4.0f : 10.0f;
            points.emplace_back(r * std::cos(a), r * std::sin(a), 0);
        }
        Ring ring(points);
        Vertex_Ring_Node* out = f.D().Clip_Polygon(ring.First(), 0x3, nullptr);
        if (n > CLIP_WORK_RING_NODES) {
            EXPECT_EQ(out, nullptr) << n;
            continue;
        }
        // A ring that fits at first may still outgrow the storage through its crossings, so a null
        // result is accepted here as well.
        if (!out)
            continue;
        const int size = Ring_Size(out);
        EXPECT_LE(size, CLIP_WORK_RING_NODES) << n;
        const Vertex_Ring_Node* node = out;
        // Crossings lie on a plane rather than strictly inside it, so the comparison allows the
        // clipper's own tolerance.
        for (int k = 0; k < size; ++k, node = node->next)
            for (const Plane3D& p : planes)
                ASSERT_LT(Plane_Distance(p, Vector3D(node->vertex->x, node->vertex->y, 0)),
                          CLIP_ON_PLANE)
                    << n;
        std::vector<Device_Vertex> v(points.size());
        std::vector<Mesh_Polygon_Node> m(points.size());
        for (size_t i = 0; i < points.size(); ++i) {
            v[i].x = points[i].x, v[i].y = points[i].y;
            m[i].vertex = &v[i];
            m[i].next = &m[(i + 1) % points.size()];
        }
        // The result is not examined: the call only has to cope with the same outlines, and it
        // gets separate vertices and nodes because clipping relinks what it is given.
        f.D().Prepare_Polygon(&m[0], PREPARE_DIFFUSE | PREPARE_CHORDS, nullptr, nullptr);
    }
}
