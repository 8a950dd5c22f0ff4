// Positioned voices in the spatial database: emitters heard through a rotated portal with their
// position and velocity as the listener's space sees them, the listener radius across the
// portal, and the default space with and without a world.
#include "space/space_fixture.h"
#include "test_sound_support.h"

using namespace sound_test;
using space_test::City;

namespace {

constexpr uint32_t HELD = VOICE_POSITIONED | VOICE_HOLD | VOICE_LOOPING;

bool Near(const Vector3D& a, const Vector3D& b) {
    return (a - b).Length() < 1e-3f;
}

bool Playing(const CSoundVoice* v) {
    return (v->flags & VOICE_PLAYING) != 0;
}

// The sound fixture, and voices made on it.
class Voices : public Sound_Fixture {
  protected:
    CSoundVoice* Voice(float radius) {
        CSoundVoice* v = device->Create_Voice(sound, HELD, 0, radius);
        v->volume = 1.0f;
        return v;
    }
    // One listener update in `space` at `at`, its axes (A = +x, B = +z, C = +y) turned by
    // `turn`, standing still.
    void Hear(Space_class* space, const Vector3D& at, const Matrix3D& turn = Matrix3D::Identity()) {
        Vector3D a{1, 0, 0}, b{0, 0, 1}, c{0, 1, 0};
        a.Rotate(turn);
        b.Rotate(turn);
        c.Rotate(turn);
        output->Advance_To(device->listener_time + 0.02);
        device->Update_Listener(0.02, space, at, a, b, c, {});
    }
    void SetUp() override {
        Sound_Fixture::SetUp();
        sound = Mono_Sound("hum.wav", 22050);
        ASSERT_NE(sound, nullptr);
    }
    CSoundBuffer* sound = nullptr;
};

// The city of the spatial database tests (built before the device, gone after it).
class Voices_In_The_City : public Voices {
  protected:
    City city;
    // A velocity of the city's frame as the area sees it.
    Vector3D Turned(const Vector3D& v) const {
        Vector3D w = v;
        w.Rotate(city.rotation);
        return w;
    }
};

} // namespace

// The listener on either side of the portal hears a voice on the other side where the portal
// puts it: 20 units away, receding at 10 (gain 0.8, pitch 330 / 340). A voice 201 units away
// as seen through the portal is not chosen, though its radius would let it be heard, and a
// near voice heard in the listener's own space keeps its untransformed place.
TEST_F(Voices_In_The_City, VoicesAreHeardThroughTheRotatedPortal) {
    ASSERT_NE(city.area, nullptr);
    struct Case {
        const char* name;
        Space_class *listener_space, *voice_space;
        Vector3D listener, near, far, velocity; // in their own spaces' frames
        Matrix3D turn;                          // of the listener's axes
        Vector3D heard, heard_velocity;         // in the listener's frame
        float pan;                              // along the listener's A (-1) or against it (+1)
    };
    const Case cases[] = {
        {"city hears the area",
         city.world,
         city.area,
         {90, 30, 5},
         city.To_Area({110, 30, 5}),
         city.To_Area({291, 30, 5}),
         Turned({10, 0, 0}),
         Matrix3D::Identity(),
         {110, 30, 5},
         {10, 0, 0},
         -1.0f},
        {"area hears the city",
         city.area,
         city.world,
         city.To_Area({110, 30, 5}),
         {90, 30, 5},
         {-91, 30, 5},
         {-10, 0, 0},
         city.rotation,
         city.To_Area({90, 30, 5}),
         Turned({-10, 0, 0}),
         1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSoundVoice* near = Voice(100.0f);
        near->Set_Position(c.near, c.velocity, c.voice_space);
        CSoundVoice* far = Voice(1000.0f);
        far->Set_Position(c.far, {}, c.voice_space);
        CSoundVoice* local = Voice(100.0f);
        local->Set_Position(c.listener + Vector3D(0, 0, 50), {}, c.listener_space);
        ASSERT_EQ(near->emitter->Owner(), c.voice_space);
        // Untransformed, the near voice is far beyond the listener radius.
        ASSERT_GT((near->emitter->Sphere().center - c.listener).Length(), 300.0f);

        Hear(c.listener_space, c.listener, c.turn);
        EXPECT_TRUE(Playing(near));
        EXPECT_TRUE(Near(near->emitter->heard_position, c.heard))
            << near->emitter->heard_position.x << " " << near->emitter->heard_position.y;
        EXPECT_TRUE(Near(near->emitter->heard_velocity, c.heard_velocity))
            << near->emitter->heard_velocity.x << " " << near->emitter->heard_velocity.y;
        EXPECT_NEAR(near->Get_Gain(), 0.8f, 1e-5);
        EXPECT_NEAR(near->Get_Pan(), c.pan, 1e-5);
        EXPECT_NEAR(near->Get_Doppler(), 330.0f / 340.0f, 1e-5);
        EXPECT_FALSE(Playing(far));
        EXPECT_TRUE(Playing(local));
        EXPECT_TRUE(Near(local->emitter->heard_position, c.listener + Vector3D(0, 0, 50)));
        delete near;
        delete far;
        delete local;
    }
}

// Without a world the default space is one plain space; while a world exists a null space is
// the world, a voice placed there moves into it, and when the world is gone back again.
TEST_F(Voices, DefaultSpaceIsThePlainSpaceOrTheWorld) {
    ASSERT_EQ(Geometry_Storage(), nullptr);
    Space_class* plain = Sound_Default_Space();
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->id, LOCATION_NONE);
    EXPECT_EQ(Sound_Default_Space(), plain);
    CSoundVoice* v = Voice(100.0f);
    v->Set_Position({10, 0, 0}, {}, nullptr);
    EXPECT_EQ(v->emitter->Owner(), plain);
    Hear(plain, {});
    EXPECT_TRUE(Playing(v));
    {
        City city;
        EXPECT_EQ(Sound_Default_Space(), city.world);
        v->Set_Position({40, 30, 0}, {}, nullptr);
        EXPECT_EQ(v->emitter->Owner(), city.world);
        CSoundVoice* w = Voice(100.0f);
        w->Set_Position({30, 30, 0}, {}, nullptr);
        EXPECT_EQ(w->emitter->Owner(), city.world);
        Hear(plain, {});
        EXPECT_FALSE(Playing(v)); // no longer in the plain space
        Hear(city.world, {30, 30, 0});
        EXPECT_TRUE(Playing(v) && Playing(w));
        EXPECT_TRUE(Near(v->emitter->heard_position, {40, 30, 0}));
        delete w;
    }
    EXPECT_EQ(Sound_Default_Space(), plain);
    v->Set_Position({5, 0, 0}, {}, nullptr);
    EXPECT_EQ(v->emitter->Owner(), plain);
    Hear(plain, {});
    EXPECT_TRUE(Playing(v));
    EXPECT_TRUE(Near(v->emitter->heard_position, {5, 0, 0}));
}
