// Light entities and light receivers: lights standing in the spatial database, the per-frame
// links to the receivers around them, the counts that keep a released light entity alive as an
// orphan, the frame sweep and the reset.
#include "light_fixture.h"
#include "space/space_fixture.h"

#include "kernel/game_application.h"
#include "world/light_entity.h"
#include "world/light_receiver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace space_test;
using fixture::World_Light_Guard;

namespace {

constexpr int LIGHT_GROUP = int(ENTITY_TYPE_LIGHT >> 4);

// A lit model entity as the light receivers see it: a placed body with its receiver field.
struct Lit_Model {
    Lit_Model(const Sphere3D& sphere, Space_class* space) : body(sphere, space) {}
    ~Lit_Model() { delete lit.receiver; }
    // The receiver, made on the first lighting.
    Light_Receiver_class& Receiver() {
        if (!lit.receiver)
            new Light_Receiver_class(lit);
        return *lit.receiver;
    }
    Probe body;
    Light_Receiver_Owner lit{&body, nullptr};
};

Light_Entity_class* Entity_Of(const Light_class& light) {
    return dynamic_cast<Light_Entity_class*>(light.Entity);
}

class LightLinks : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_reset = Game_Service_Hooks().spatial_reset;
        Install_Light_Entities();
        city = std::make_unique<City>();
    }
    void TearDown() override {
        Light_Links_Reset();
        city.reset();
        Game_Service_Hooks().spatial_reset = saved_reset;
    }
    // The point of the area as the city sees it.
    Vector3D From_Area(const Vector3D& p) const {
        Vector3D q = p - city->translation;
        q.Rotate_Inverse(city->rotation);
        return q;
    }

    World_Light_Guard guard{true};
    void (*saved_reset)() = nullptr;
    std::unique_ptr<City> city;
};

} // namespace

TEST_F(LightLinks, InstalledFactoryMakesLightEntitiesAtTheLightsSphere) {
    EXPECT_EQ(Make_Light_Holder, &Make_Light_Entity);
    EXPECT_EQ(Game_Service_Hooks().spatial_reset, &Light_Links_Frame_Start);
    const int before = Live_Entity_Count_Of_Group(LIGHT_GROUP);
    {
        Omni_Light_class lamp({30, 30, 5}, city->area, nullptr, 200, 180, 90, 12, 0, false);
        Light_Entity_class* entity = Entity_Of(lamp);
        ASSERT_NE(entity, nullptr);
        EXPECT_EQ(entity->Type(), ENTITY_TYPE_LIGHT);
        EXPECT_EQ(entity->Owner(), city->area);
        EXPECT_EQ(entity->Sphere().center, Vector3D(30, 30, 5));
        EXPECT_EQ(entity->Sphere().radius, 12.0f);
        EXPECT_TRUE(entity->Flags() & SENT_NO_PROPAGATE);
        EXPECT_TRUE(entity->Flags() & SENT_FIRST_PLACEMENT);
        EXPECT_EQ(entity->Bits, 0);
        EXPECT_EQ(entity->Lights, &lamp);
        EXPECT_EQ(Live_Entity_Count_Of_Group(LIGHT_GROUP), before + 1);

        // The sun's entity stands in the world root space and carries the sun bit.
        Directional_Light_class sun({0, 0, 1000}, 255, 255, 255, true);
        Light_Entity_class* sun_entity = Entity_Of(sun);
        ASSERT_NE(sun_entity, nullptr);
        EXPECT_EQ(sun_entity->Bits, LIGHT_ENTITY_SUN);
        EXPECT_EQ(Space_Entity_class::Get_Space(sun_entity), city->world);

        // A light's move marks its entity moved; the entity stays where it was until it updates.
        entity->flags &= ~SENT_MOVED;
        lamp.Set_Sphere({{31, 30, 5}, 12});
        EXPECT_TRUE(entity->Flags() & SENT_MOVED);
        EXPECT_EQ(entity->Sphere().center, Vector3D(30, 30, 5));
    }
    // No receiver counted them: the last lights to go deleted their entities at once.
    EXPECT_EQ(Live_Entity_Count_Of_Group(LIGHT_GROUP), before);
    EXPECT_EQ(Orphan_Light_Entity_Count(), 0);
}

TEST_F(LightLinks, LightsFindTheReceiversAroundThem) {
    enum Kind { OMNI, SPOT };
    enum Where : bool { CITY = false, AREA = true };
    // A centre in the coordinates of its space, and the light's range or the receiver's radius.
    struct Place {
        Where where;
        Vector3D at;
        float size;
    };
    struct Case {
        const char* name;
        Kind kind;
        uint32_t flags;
        bool day;
        Place light, receiver;
        bool linked; // the light entity announced itself to the receiver
        bool lit;    // the light gives the receiver a strength above 0
    };
    // The area's side of the portal lies at y = 0 (the area at y > 0); the city's at x = 100.
    // clang-format off
    const std::vector<Case> cases = {
        {"in range", OMNI, 0, true, {CITY, {30, 30, 5}, 10}, {CITY, {35, 30, 5}, 1}, true, true},
        {"out of range", OMNI, 0, true,
         {CITY, {30, 30, 5}, 10}, {CITY, {50, 30, 5}, 1}, false, false},
        {"touching the range from outside", OMNI, 0, true,
         {CITY, {30, 30, 5}, 10}, {CITY, {41, 30, 5}, 1}, true, false},
        {"in the next cell", OMNI, 0, true,
         {CITY, {60, 30, 5}, 10}, {CITY, {66, 30, 5}, 1}, true, true},
        {"city receiver through the portal", OMNI, 0, true,
         {AREA, {470, 4, 5}, 8}, {CITY, {98, 30, 5}, 3}, true, true},
        {"area receiver through the portal", OMNI, 0, true,
         {CITY, {95, 30, 5}, 5}, {AREA, {470, 1, 5}, 2}, true, true},
        {"area receiver short of the portal", OMNI, 0, true,
         {CITY, {95, 30, 5}, 5}, {AREA, {470, 5, 5}, 1}, false, false},
        {"same place, other space", OMNI, 0, true,
         {AREA, {35, 30, 5}, 10}, {CITY, {35, 30, 5}, 1}, false, false},
        {"day-only lamp by day", OMNI, LIGHT_DAY_ONLY, true,
         {CITY, {30, 30, 5}, 10}, {CITY, {35, 30, 5}, 1}, true, true},
        {"day-only lamp at night", OMNI, LIGHT_DAY_ONLY, false,
         {CITY, {30, 30, 5}, 10}, {CITY, {35, 30, 5}, 1}, true, false},
        {"night-only lamp by day", OMNI, LIGHT_NIGHT_ONLY, true,
         {CITY, {30, 30, 5}, 10}, {CITY, {35, 30, 5}, 1}, true, false},
        {"night-only lamp at night", OMNI, LIGHT_NIGHT_ONLY, false,
         {CITY, {30, 30, 5}, 10}, {CITY, {35, 30, 5}, 1}, true, true},
        {"always-on lamp at night", OMNI, LIGHT_DAY_ONLY | LIGHT_ALWAYS_ON, false,
         {CITY, {30, 30, 5}, 10}, {CITY, {35, 30, 5}, 1}, true, true},
        {"spot facing the receiver", SPOT, 0, true,
         {CITY, {30, 30, 5}, 10}, {CITY, {35, 30, 5}, 1}, true, true},
        {"spot facing away", SPOT, 0, true,
         {CITY, {30, 30, 5}, 10}, {CITY, {25, 30, 5}, 1}, true, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings().IsDay = c.day ? 1 : 0;
        Space_class* light_space = c.light.where == AREA ? (Space_class*)city->area : city->world;
        Space_class* model_space =
            c.receiver.where == AREA ? (Space_class*)city->area : city->world;
        {
            Lit_Model model({c.receiver.at, c.receiver.size}, model_space);
            Light_Receiver_class& receiver = model.Receiver();
            std::unique_ptr<Omni_Light_class> light;
            if (c.kind == SPOT)
                light = std::make_unique<Spot_Light_class>(c.light.at, light_space, nullptr, 200,
                                                           200, 200, c.light.size, c.flags, false);
            else
                light = std::make_unique<Omni_Light_class>(c.light.at, light_space, nullptr, 200,
                                                           200, 200, c.light.size, c.flags, false);
            Light_Entity_class* entity = Entity_Of(*light);
            ASSERT_NE(entity, nullptr);
            entity->Update_Receivers(light_space);
            EXPECT_EQ(receiver.Link_Count(), c.linked ? 1 : 0);
            EXPECT_EQ(entity->Receiver_Count, c.linked ? 1u : 0u);
            if (c.linked) {
                std::vector<Light_Entity_class*> seen;
                receiver.For_Each_Link([&](Light_Entity_class* e) { seen.push_back(e); });
                EXPECT_EQ(seen, std::vector<Light_Entity_class*>{entity});
            }

            // The receiver's centre as the light's space sees it.
            Vector3D at = c.receiver.at;
            if (c.light.where == AREA && c.receiver.where == CITY)
                at = city->To_Area(at);
            else if (c.light.where == CITY && c.receiver.where == AREA)
                at = From_Area(at);
            float strength = -1, copy = -1;
            light->Illuminate({at, c.receiver.size}, {}, strength, copy);
            EXPECT_EQ(strength > 0, c.lit) << strength;
        }
        Light_Links_Reset();
        EXPECT_EQ(Orphan_Light_Entity_Count(), 0);
        EXPECT_EQ(Light_Link_Count(), 0);
    }
}

TEST_F(LightLinks, MovedLightsAnnounceThemselvesWhereTheyAre) {
    Lit_Model near_a({{30, 30, 5}, 1}, city->world), near_b({{30, 50, 5}, 1}, city->world);
    Light_Receiver_class& a = near_a.Receiver();
    Light_Receiver_class& b = near_b.Receiver();
    Omni_Light_class lamp({28, 30, 5}, city->world, nullptr, 255, 255, 255, 4, 0, false);
    Light_Entity_class* entity = Entity_Of(lamp);
    entity->Update_Receivers(city->world);
    EXPECT_EQ(a.Link_Count(), 1);
    EXPECT_EQ(b.Link_Count(), 0);

    Light_Links_Frame_Start();
    a.Touch(), b.Touch();
    EXPECT_EQ(entity->Receiver_Count, 0u); // the links lived for one frame
    lamp.Set_Sphere({{30, 48, 5}, 4});
    EXPECT_TRUE(entity->Flags() & SENT_MOVED);
    entity->Update_Receivers(city->world);
    EXPECT_EQ(entity->Sphere().center, Vector3D(30, 48, 5));
    EXPECT_EQ(a.Link_Count(), 0);
    EXPECT_EQ(b.Link_Count(), 1);

    // Into the area, placed directly at the given sphere.
    Light_Links_Frame_Start();
    a.Touch(), b.Touch();
    Lit_Model in_area({{470, 20, 5}, 1}, city->area);
    lamp.Set_Sphere({{470, 22, 5}, 4});
    entity->Update_Receivers(city->area);
    EXPECT_EQ(entity->Owner(), city->area);
    EXPECT_EQ(entity->Sphere().center, Vector3D(470, 22, 5));
    EXPECT_EQ(in_area.Receiver().Link_Count(), 0); // made after the update
    entity->Update_Receivers(city->area);
    EXPECT_EQ(in_area.Receiver().Link_Count(), 1);
    EXPECT_EQ(b.Link_Count(), 0);

    // A light entity moved with no receiver near gets no links and keeps its count at 0.
    Light_Links_Frame_Start();
    lamp.Set_Sphere({{200, 200, 5}, 2});
    entity->Update_Receivers(city->world);
    EXPECT_EQ(entity->Receiver_Count, 0u);
    EXPECT_EQ(Light_Link_Count(), 0);
}

TEST_F(LightLinks, AGroupEntityCoversAllItsLights) {
    auto* group = new Light_Entity_class({{20, 30, 5}, 0}, city->world);
    group->Bits |= LIGHT_ENTITY_MODEL;
    Lit_Model left({{18, 30, 5}, 1}, city->world), right({{43, 30, 5}, 1}, city->world),
        beyond({{55, 30, 5}, 1}, city->world);
    {
        Omni_Light_class one({20, 30, 5}, city->world, group, 255, 255, 255, 3, 0, false);
        Omni_Light_class two({40, 30, 5}, city->world, group, 255, 255, 255, 3, 0, false);
        EXPECT_EQ(group->Lights, &two);
        left.Receiver(), right.Receiver(), beyond.Receiver();
        group->Update_Receivers(nullptr);
        EXPECT_NEAR(group->Sphere().center.x, 30.0f, 1e-4f);
        EXPECT_NEAR(group->Sphere().radius, 13.0f, 1e-4f);
        EXPECT_EQ(left.lit.receiver->Link_Count(), 1);
        EXPECT_EQ(right.lit.receiver->Link_Count(), 1);
        EXPECT_EQ(beyond.lit.receiver->Link_Count(), 0);
        EXPECT_EQ(group->Receiver_Count, 2u);
    }
    // The last light of the group went while two links counted the entity: an orphan, hidden
    // from the queries, that the next frame start deletes.
    EXPECT_TRUE(group->Is_Orphan());
    EXPECT_EQ(group->Lights, nullptr);
    Entity_Array found{8u};
    city->world->Query_Sphere({{30, 30, 5}, 20}, ENTITY_TYPE_LIGHT, found, 0);
    EXPECT_EQ(found.Count(), 0);
    EXPECT_EQ(Orphan_Light_Entity_Count(), 1);
    const int before = Live_Entity_Count_Of_Group(LIGHT_GROUP);
    left.lit.receiver->Touch(), right.lit.receiver->Touch(), beyond.lit.receiver->Touch();
    Light_Links_Frame_Start();
    EXPECT_EQ(Orphan_Light_Entity_Count(), 0);
    EXPECT_EQ(Live_Entity_Count_Of_Group(LIGHT_GROUP), before - 1);
    // An entity without lights announces nothing, nor one whose light has a negative range
    // (the empty sphere would still meet a receiver at its centre).
    auto* empty = new Light_Entity_class({{18, 30, 5}, 5}, city->world);
    empty->Update_Receivers(city->world);
    EXPECT_EQ(left.lit.receiver->Link_Count(), 0);
    EXPECT_EQ(empty->Receiver_Count, 0u);
    {
        Omni_Light_class dark({18, 30, 5}, city->world, empty, 255, 255, 255, -1, 0, false);
        empty->Update_Receivers(city->world);
        EXPECT_EQ(left.lit.receiver->Link_Count(), 0);
        EXPECT_EQ(empty->Sphere().radius, 5.0f);
    } // its last light deletes the entity
}

TEST_F(LightLinks, ReceiversThatChoseAnEntityGetNoLinkFromItAndLiveWhileTouched) {
    Lit_Model chooser({{30, 30, 5}, 1}, city->world), other({{32, 30, 5}, 1}, city->world);
    Omni_Light_class lamp({31, 30, 5}, city->world, nullptr, 255, 255, 255, 6, 0, false);
    Light_Entity_class* entity = Entity_Of(lamp);
    Light_Receiver_class& c = chooser.Receiver();
    EXPECT_EQ(c.Stamp, Light_Links_Stamp());
    EXPECT_EQ(chooser.lit.receiver, &c);
    EXPECT_EQ(c.Type(), ENTITY_TYPE_LIGHT_RECEIVER);
    EXPECT_EQ(Space_Entity_class::Get_Space(&c), city->world);
    EXPECT_EQ(c.Sphere().center, Vector3D(30, 30, 5));

    EXPECT_TRUE(c.Choose(entity));
    EXPECT_FALSE(c.Choose(entity)); // once
    EXPECT_FALSE(c.Choose(nullptr));
    EXPECT_EQ(entity->Receiver_Count, 1u);
    other.Receiver();
    entity->Update_Receivers(city->world);
    EXPECT_EQ(c.Link_Count(), 0);
    EXPECT_EQ(other.lit.receiver->Link_Count(), 1);
    EXPECT_EQ(entity->Receiver_Count, 2u);

    // The choice holds at most four entities.
    std::vector<std::unique_ptr<Light_Entity_class>> more;
    for (int i = 0; i < 4; ++i)
        more.push_back(std::make_unique<Light_Entity_class>(Sphere3D({30, 30, 5}, 1), city->world));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(c.Choose(more[i].get()));
    EXPECT_FALSE(c.Choose(more[3].get()));
    EXPECT_EQ(c.Chosen_Count(), LIGHT_RECEIVER_CHOICES);
    EXPECT_EQ(c.Chosen(0), entity);
    EXPECT_EQ(c.Chosen(4), nullptr);
    EXPECT_EQ(more[3]->Receiver_Count, 0u);

    // Frame 1: links dropped, both receivers were made this frame and stay; the stamp moves.
    const uint32_t stamp = Light_Links_Stamp();
    Light_Links_Frame_Start();
    EXPECT_EQ(Light_Links_Stamp(), stamp + 1);
    EXPECT_EQ(Light_Receiver_Count(), 2);
    EXPECT_EQ(entity->Receiver_Count, 1u);
    EXPECT_EQ(Light_Link_Count(), 0);

    // Only the chooser is touched; the other is gone after the next start and its model makes
    // a new one on its next lighting.
    c.Touch();
    Light_Links_Frame_Start();
    EXPECT_EQ(Light_Receiver_Count(), 1);
    EXPECT_EQ(other.lit.receiver, nullptr);
    EXPECT_EQ(chooser.lit.receiver, &c);
    EXPECT_EQ(entity->Receiver_Count, 1u);
    other.Receiver();
    EXPECT_EQ(Light_Receiver_Count(), 2);

    // The chooser's model goes: its choices are released.
    c.Touch();
    delete chooser.lit.receiver;
    EXPECT_EQ(chooser.lit.receiver, nullptr);
    EXPECT_EQ(entity->Receiver_Count, 0u);
    for (auto& e : more)
        EXPECT_EQ(e->Receiver_Count, 0u);
}

TEST_F(LightLinks, TouchFollowsTheModelWhenItMoved) {
    Lit_Model model({{30, 30, 5}, 1}, city->world);
    Light_Receiver_class& r = model.Receiver();
    r.flags &= ~SENT_MOVED;

    // Not moved: the receiver stays.
    r.Touch();
    EXPECT_FALSE(r.Flags() & SENT_MOVED);

    model.body.Move_To({{40, 31, 5}, 2}, nullptr);
    ASSERT_TRUE(model.body.Flags() & SENT_MOVED);
    Light_Links_Frame_Start();
    EXPECT_NE(r.Stamp, Light_Links_Stamp());
    r.Touch();
    EXPECT_EQ(r.Stamp, Light_Links_Stamp());
    EXPECT_FALSE(model.body.Flags() & SENT_MOVED);
    EXPECT_TRUE(r.Flags() & SENT_MOVED);
    EXPECT_EQ(r.Sphere().center, Vector3D(40, 31, 5));
    EXPECT_EQ(r.Sphere().radius, 2.0f);

    // Into the area: the receiver follows into the model's space.
    model.body.Move_To({{470, 30, 5}, 1}, city->area);
    r.Touch();
    EXPECT_EQ(r.Owner().entity, &model.body);
    EXPECT_EQ(Space_Entity_class::Get_Space(&r), city->area);
    Omni_Light_class lamp({470, 32, 5}, city->area, nullptr, 255, 255, 255, 4, 0, false);
    Entity_Of(lamp)->Update_Receivers(city->area);
    EXPECT_EQ(r.Link_Count(), 1);
}

TEST_F(LightLinks, AnOrphanLivesUntilTheSweepAfterEveryReceiverLetGo) {
    Lit_Model first({{30, 30, 5}, 1}, city->world), second({{33, 30, 5}, 1}, city->world);
    auto lamp = std::make_unique<Omni_Light_class>(Vector3D(31, 30, 5), city->world, nullptr, 255,
                                                   255, 255, 6, 0, false);
    Light_Entity_class* entity = Entity_Of(*lamp);
    first.Receiver().Choose(entity);
    second.Receiver();
    entity->Update_Receivers(city->world); // links the second
    EXPECT_EQ(entity->Receiver_Count, 2u);
    const int entities = Live_Entity_Count_Of_Group(LIGHT_GROUP);

    lamp.reset();
    EXPECT_TRUE(entity->Is_Orphan());
    EXPECT_EQ(Orphan_Light_Entity_Count(), 1);
    EXPECT_EQ(Live_Entity_Count_Of_Group(LIGHT_GROUP), entities);

    // The sweep drops the second's link; the first's choice still counts.
    first.lit.receiver->Touch(), second.lit.receiver->Touch();
    Light_Links_Frame_Start();
    EXPECT_EQ(Orphan_Light_Entity_Count(), 1);
    EXPECT_EQ(entity->Receiver_Count, 1u);

    // The first releases its choice: the entity waits for the next sweep.
    first.lit.receiver->Release_Chosen();
    EXPECT_EQ(entity->Receiver_Count, 0u);
    EXPECT_EQ(Orphan_Light_Entity_Count(), 1);
    first.lit.receiver->Touch(), second.lit.receiver->Touch();
    Light_Links_Frame_Start();
    EXPECT_EQ(Orphan_Light_Entity_Count(), 0);
    EXPECT_EQ(Live_Entity_Count_Of_Group(LIGHT_GROUP), entities - 1);
}

TEST_F(LightLinks, ResetLeavesNoReceiverAndNoOrphan) {
    Lit_Model a({{30, 30, 5}, 1}, city->world), b({{470, 30, 5}, 1}, city->area);
    auto lamp = std::make_unique<Omni_Light_class>(Vector3D(31, 30, 5), city->world, nullptr, 255,
                                                   255, 255, 6, 0, false);
    auto lamp2 = std::make_unique<Omni_Light_class>(Vector3D(470, 31, 5), city->area, nullptr, 255,
                                                    255, 255, 6, 0, false);
    a.Receiver().Choose(Entity_Of(*lamp));
    b.Receiver();
    Entity_Of(*lamp2)->Update_Receivers(city->area);
    Entity_Of(*lamp)->Update_Receivers(city->world);
    lamp.reset();
    lamp2.reset();
    EXPECT_EQ(Orphan_Light_Entity_Count(), 2);
    const int entities = Live_Entity_Count_Of_Group(LIGHT_GROUP);

    Light_Links_Reset();
    EXPECT_EQ(Light_Receiver_Count(), 0);
    EXPECT_EQ(a.lit.receiver, nullptr);
    EXPECT_EQ(b.lit.receiver, nullptr);
    EXPECT_EQ(Orphan_Light_Entity_Count(), 0);
    EXPECT_EQ(Live_Entity_Count_Of_Group(LIGHT_GROUP), entities - 2);
    EXPECT_EQ(Light_Link_Count(), 0);
}

TEST_F(LightLinks, TheLinkPoolIsResetEveryFrame) {
    Lit_Model model({{30, 30, 5}, 1}, city->world);
    Light_Receiver_class& r = model.Receiver();
    Omni_Light_class lamp({31, 30, 5}, city->world, nullptr, 255, 255, 255, 6, 0, false);
    for (int i = 0; i < 300; ++i)
        Entity_Of(lamp)->Update_Receivers(nullptr);
    EXPECT_EQ(r.Link_Count(), 300);
    EXPECT_EQ(Light_Link_Count(), 300);
    EXPECT_EQ(Light_Link_Chunk_Count(), 3); // 128 links a chunk
    r.Touch();
    Light_Links_Frame_Start();
    EXPECT_EQ(Light_Link_Count(), 0);
    EXPECT_EQ(Light_Link_Chunk_Count(), 1);
    EXPECT_EQ(Entity_Of(lamp)->Receiver_Count, 0u);
    Entity_Of(lamp)->Update_Receivers(nullptr);
    EXPECT_EQ(r.Link_Count(), 1);
}

// A 16-bit count wraps to 0 at 65,536 references: the light's release then deletes its entity
// at once while the receivers still link it, and the next sweep reads freed memory.
TEST_F(LightLinks, ManyReferencesDoNotWrapTheCount) {
    Lit_Model model({{30, 30, 5}, 1}, city->world);
    Light_Receiver_class& r = model.Receiver();
    auto lamp = std::make_unique<Omni_Light_class>(Vector3D(31, 30, 5), city->world, nullptr, 255,
                                                   255, 255, 6, 0, false);
    Light_Entity_class* entity = Entity_Of(*lamp);
    for (int i = 0; i < 65536; ++i)
        entity->Update_Receivers(nullptr);
    EXPECT_EQ(entity->Receiver_Count, 65536u);
    lamp.reset();
    ASSERT_EQ(Orphan_Light_Entity_Count(), 1);
    r.Touch();
    Light_Links_Frame_Start();
    EXPECT_EQ(Orphan_Light_Entity_Count(), 0);
    EXPECT_EQ(Light_Link_Count(), 0);
}

// The owner of a light entity may delete it while receivers still count it (it was not released
// by its lights): the receivers forget it instead of keeping a dangling reference.
TEST_F(LightLinks, AnEntityDeletedWhileCountedIsForgottenByItsReceivers) {
    Lit_Model a({{30, 30, 5}, 1}, city->world), b({{33, 30, 5}, 1}, city->world);
    auto* entity = new Light_Entity_class({{31, 30, 5}, 6}, city->world);
    auto* kept = new Light_Entity_class({{31, 30, 5}, 6}, city->world);
    Omni_Light_class lamp({31, 30, 5}, city->world, entity, 255, 255, 255, 6, 0, false);
    Omni_Light_class other({31, 30, 5}, city->world, kept, 255, 255, 255, 6, 0, false);
    a.Receiver().Choose(kept);
    a.lit.receiver->Choose(entity);
    b.Receiver();
    entity->Update_Receivers(nullptr);
    entity->Update_Receivers(nullptr);
    kept->Update_Receivers(nullptr);
    EXPECT_EQ(b.lit.receiver->Link_Count(), 3);

    delete entity;
    EXPECT_EQ(lamp.Entity, nullptr);
    EXPECT_EQ(a.lit.receiver->Chosen_Count(), 1);
    EXPECT_EQ(a.lit.receiver->Chosen(0), kept);
    EXPECT_EQ(b.lit.receiver->Link_Count(), 1);
    a.lit.receiver->Touch(), b.lit.receiver->Touch();
    Light_Links_Frame_Start();
    EXPECT_EQ(kept->Receiver_Count, 1u);

    // An orphan deleted that way also leaves the orphan set, which the sweep walks next.
    auto* lone = new Light_Entity_class({{31, 30, 5}, 6}, city->world);
    auto light = std::make_unique<Omni_Light_class>(Vector3D(31, 30, 5), city->world, lone, 255,
                                                    255, 255, 6, 0, false);
    a.lit.receiver->Release_Chosen();
    a.lit.receiver->Choose(lone);
    light.reset();
    ASSERT_EQ(Orphan_Light_Entity_Count(), 1);
    delete lone;
    EXPECT_EQ(Orphan_Light_Entity_Count(), 0);
    EXPECT_EQ(a.lit.receiver->Chosen_Count(), 0);
    a.lit.receiver->Touch(), b.lit.receiver->Touch();
    Light_Links_Frame_Start();
    EXPECT_EQ(Orphan_Light_Entity_Count(), 0);
}

TEST_F(LightLinks, ASecondReceiverOfOneModelReplacesTheFirst) {
    Lit_Model model({{30, 30, 5}, 1}, city->world);
    Omni_Light_class lamp({31, 30, 5}, city->world, nullptr, 255, 255, 255, 6, 0, false);
    model.Receiver().Choose(Entity_Of(lamp));
    auto* second = new Light_Receiver_class(model.lit);
    EXPECT_EQ(model.lit.receiver, second);
    EXPECT_EQ(Light_Receiver_Count(), 1);
    EXPECT_EQ(Entity_Of(lamp)->Receiver_Count, 0u);
}

TEST_F(LightLinks, AnOrphanGivenALightAgainStandsForIt) {
    Lit_Model model({{30, 30, 5}, 1}, city->world);
    auto first = std::make_unique<Omni_Light_class>(Vector3D(31, 30, 5), city->world, nullptr, 255,
                                                    255, 255, 6, 0, false);
    Light_Entity_class* entity = Entity_Of(*first);
    model.Receiver().Choose(entity);
    first.reset();
    ASSERT_TRUE(entity->Is_Orphan());
    Omni_Light_class again({31, 30, 5}, city->world, entity, 255, 255, 255, 6, 0, false);
    model.lit.receiver->Release_Chosen();
    model.lit.receiver->Touch();
    Light_Links_Frame_Start();
    EXPECT_EQ(Orphan_Light_Entity_Count(), 0);
    EXPECT_FALSE(entity->Is_Orphan());
    EXPECT_EQ(again.Entity, entity);
    entity->Update_Receivers(nullptr);
    EXPECT_EQ(model.lit.receiver->Link_Count(), 1);
}

// A spot light stands in the database through its beam entity as well: type 32 with draw key 4,
// placed at the beam's bounds in the light's space, in range at any distance. Drawing hands the
// light to the beam drawing once one is installed; the entity follows the beam and goes with
// the light.
TEST_F(LightLinks, ASpotLightsBeamEntityFollowsTheBeamAndGoesWithTheLight) {
    EXPECT_EQ(Make_Spot_Beam, &Make_Spot_Beam_Entity);
    const int group = int(ENTITY_TYPE_EXECUTABLE >> 4);
    const int before = Live_Entity_Count_Of_Group(group);
    {
        Spot_Light_class spot({30, 30, 5}, city->area, nullptr, 255, 240, 200, 12, 0, false);
        auto* beam = dynamic_cast<Spot_Beam_Entity_class*>(spot.Beam);
        ASSERT_NE(beam, nullptr);
        EXPECT_EQ(&beam->Light, &spot);
        EXPECT_EQ(beam->Type(), ENTITY_TYPE_EXECUTABLE);
        EXPECT_EQ(beam->draw_byte, SPOT_BEAM_DRAW_KEY);
        EXPECT_EQ(beam->Owner(), city->area);
        EXPECT_EQ(beam->Flags() & (SPOT_BEAM_ENTITY_FLAGS | SENT_INACTIVE | SENT_NO_POSITION),
                  SPOT_BEAM_ENTITY_FLAGS);
        EXPECT_EQ(beam->Sphere().center, spot.Beam_Bounds.center);
        EXPECT_EQ(beam->Sphere().radius, spot.Beam_Bounds.radius);
        EXPECT_TRUE(beam->Is_In_Range(1e12f));
        EXPECT_EQ(Live_Entity_Count_Of_Group(group), before + 1);
        Entity_Array found{8u};
        city->area->Query_Sphere(Sphere3D(spot.Position, 1.0f), ENTITY_TYPE_EXECUTABLE, found, 0);
        EXPECT_TRUE(std::find(found.begin(), found.end(), beam) != found.end());
        found.Clear();

        static Spot_Light_class* drawn = nullptr;
        drawn = nullptr;
        beam->Draw(); // no beam drawing installed: nothing
        Draw_Spot_Beam = [](Spot_Light_class& light) { drawn = &light; };
        beam->Draw();
        Draw_Spot_Beam = nullptr;
        EXPECT_EQ(drawn, &spot);

        // The beam moves with the light; bounds that are not finite leave it where it was.
        spot.Direction = {0, 1, 0};
        spot.Beam_Length = 4;
        spot.Set_Sphere({{31, 30, 5}, 12});
        EXPECT_EQ(beam->Sphere().center, Vector3D(31, 32, 5));
        EXPECT_EQ(beam->Sphere().radius, spot.Beam_Bounds.radius);
        spot.Set_Sphere({{std::nanf(""), 30, 5}, 12});
        EXPECT_EQ(beam->Sphere().center, Vector3D(31, 32, 5));
    }
    EXPECT_EQ(Live_Entity_Count_Of_Group(group), before);

    // Without the layer a spot light has no beam entity.
    Make_Spot_Beam = nullptr;
    Spot_Light_class plain({30, 30, 5}, city->area, nullptr, 255, 240, 200, 12, 0, false);
    EXPECT_EQ(plain.Beam, nullptr);
}
