// Placed entities: what a placement record makes (by class, model, time of day and network
// role), the keys of the placed-entity map, the respawn points of network games, the
// day/night re-evaluation, and the storage's cells and locations placing their records.
#include "core/file_manager.h"
#include "core/log.h"
#include "core/settings.h"
#include "kernel/base_server.h"
#include "kernel/game_application.h"
#include "model/model.h"
#include "model/model_element.h"
#include "model/model_library.h"
#include "space/area_space.h"
#include "space/geometry_storage.h"
#include "space/space_entity.h"
#include "space/world_feature.h"
#include "space/world_space.h"
#include "support/test_support.h"
#include "sys/random.h"
#include "world/dynamic_light_manager.h"
#include "world/geometry_records.h"
#include "world/geometry_storage.h"
#include "world/lighting_commands.h"
#include "world/placed_entities.h"
#include "writers/lightmap_writer.h"
#include "writers/model_writer.h"
#include "writers/world_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// What a factory was asked for.
struct Made {
    int placement_class = 0;
    std::string name, model_file;
    // The space and model are the request's own pointers, neither copied nor owned, so a test can
    // compare them by identity with location3.get() or the library's model. The strings are copies
    // and outlive the request.
    Space_class* space = nullptr;
    CModel* model = nullptr;
    Vector3D position;
    Matrix3D orientation;
    uint32_t key = 0;
};

// An entity of any class as the entity subsystems will make it: a placed body with a key field
// and model fields, made at the record's position with radius 1.
class Test_Entity : public Space_Entity_class, public Placed_Entity {
  public:
    // The body starts with radius 1 while Model() defaults to 2.5, so a test can tell whether the
    // placement code resized the entity afterwards. The key is not taken from the request here: it
    // has to arrive through Set_Placement_Key.
    explicit Test_Entity(const Placement_Request& r)
        : Space_Entity_class(Sphere3D(r.position, 1.0f), r.space, 32, 0) {
        live.insert(this);
        // The destructor frees the copy under the same static flag, so with_model must not change
        // while entities are alive.
        if (with_model && r.model)
            fields.model = new CModel(*r.model, 0);
    }
    // Forget_Placed_Entity gets the pointer as well as the key: if a newer entity already holds
    // the key, the map entry has to stay. The key must therefore still be the one the placement
    // code set.
    ~Test_Entity() override {
        Forget_Placed_Entity(key, this);
        live.erase(this);
        if (with_model)
            delete fields.model;
    }
    // With two base classes, the step from the placement interface to the body is made here, where
    // the full type is known.
    Space_Entity_class* Placed_Space_Entity() override { return this; }
    void Set_Placement_Key(uint32_t k) override { key = k; }
    // In deferred mode the object stays in both live and pending until Flush, as a kernel-owned
    // entity would until the next step. Otherwise it is gone on return, and the caller must not
    // touch it again.
    void Delete_Placed_Entity() override {
        if (defer_deletion)
            pending.push_back(this);
        else
            delete this;
    }
    // Hands out the entity's own fields, so flags set by the placement code, such as 0x4000, can
    // be read back from the entity.
    Model_Entity_Fields* Model_Fields() override { return &fields; }

    // Zero is a real key (placement id 0 outdoors), so an entity that has not been given a key
    // holds all ones instead.
    uint32_t key = 0xFFFFFFFF;
    Model_Entity_Fields fields;

    // Every constructed entity that is not yet destroyed. The destructor erases from this set, so
    // loops that delete entities must walk a copy of it.
    static inline std::set<Test_Entity*> live;
    static inline std::vector<Made> made;
    // Deletion as the kernel does it: at the next step (Flush).
    static inline bool defer_deletion = false;
    // Each entity takes its own copy of the record's model, as a model entity does.
    static inline bool with_model = false;
    static inline std::vector<Test_Entity*> pending;
    // The list is moved into a temporary that lives for the whole loop, so the deletions do not
    // run over the static vector. Each entity must be deleted by this call alone, because a
    // pointer left in pending would be deleted a second time.
    static void Flush() {
        for (Test_Entity* e : std::vector<Test_Entity*>(std::move(pending)))
            delete e;
        // A moved-from vector holds an unspecified value, so it is emptied explicitly.
        pending.clear();
    }
};

// Stands in for the class factories. The request is logged before the entity is made, so an empty
// made list proves that the placement code turned a record down without calling a factory.
Placed_Entity* Make_Test_Entity(const Placement_Request& r) {
    Test_Entity::made.push_back({r.record->feature_class, r.name, r.model_file, r.space, r.model,
                                 r.position, r.orientation, r.key});
    return new Test_Entity(r);
}

// Valid because the fixture installs no factory other than Make_Test_Entity. A null pointer stays
// null through the cast, so callers can check the result.
Test_Entity* As_Test(Placed_Entity* e) {
    return static_cast<Test_Entity*>(e);
}

// A district boundary at x = 100: the respawn tests put one point inside at x = 50 and one outside
// at x = 500.
bool In_District(const Vector3D& p) {
    return p.x < 100;
}

class PlacedEntities : public ::testing::Test {
  protected:
    // Replaces the process-wide state the placement code reads (model library, settings,
    // factories, entity map, respawn points, district test) and keeps the old library and settings
    // for TearDown. Each test starts by day, in single player, as host.
    void SetUp() override {
        Log_Set_Stdout(false);
        Log_Set_File(root.Host("test.log").c_str());
        // Names such as crate.tkm have no file under the temporary root, yet Model() dereferences
        // what the library returns for them without a check. This is the one model file written
        // for all tests.
        root.Write_File("data/models/zero_model.tkm", writers::Tkm_Bytes(writers::Box_Prop()));
        library = std::make_unique<CGameModelLibrary>();
        saved_library = Game_Model_Library();
        Game_Model_Library() = library.get();
        GameSettings& s = Settings();
        saved_day = s.IsDay, saved_multiplayer = s.Multiplayer, saved_host = s.Host;
        saved_draw = s.DrawEntities;
        s.IsDay = 1, s.Multiplayer = 0, s.Host = 1;
        // Class 0 and the respawn point get no factory; the other slots share one. A test that
        // expects no entity for an ordinary class therefore cannot pass merely because its slot
        // was empty.
        for (int i = 0; i < PLACEMENT_CLASS_COUNT; ++i)
            Placed_Entity_Factories[i] =
                i == 0 || i == PLACEMENT_RESPAWN_POINT ? nullptr : Make_Test_Entity;
        // An entry left by another test would be returned as the existing entity of its key, and
        // the factory would not be called.
        Placed_Entity_Map().clear();
        Placement_Respawn_Points().clear();
        Placement_District_Test = nullptr;
        Test_Entity::made.clear();
        Test_Entity::defer_deletion = false;
        Test_Entity::with_model = false;
        // A fixed seed repeats the same coin tosses in each run, so the tests that count random
        // presences give a stable result.
        Random_Seed(12345);
        // The world comes first because the location takes it as its parent; TearDown releases
        // them in the opposite order.
        world = std::make_unique<World_Space_class>("world", nullptr);
        location3 = std::make_unique<Area_Space_class>(3, world.get());
    }
    void TearDown() override {
        // Pending entities are also in live, so they are flushed first; deleting them through live
        // beforehand would leave dangling pointers for Flush.
        Test_Entity::Flush();
        // Entities go before the storage and the spaces they were placed in. The loop walks a copy
        // because each destructor erases its entry from live.
        for (Test_Entity* e :
             std::vector<Test_Entity*>(Test_Entity::live.begin(), Test_Entity::live.end()))
            delete e;
        // The storage was built on a reference to the file manager, so it has to go first.
        storage.reset();
        manager.reset();
        location3.reset();
        world.reset();
        for (Placed_Entity_Factory& f : Placed_Entity_Factories)
            f = nullptr;
        Placed_Entity_Map().clear();
        Placement_Respawn_Points().clear();
        Placement_District_Test = nullptr;
        // The global pointer is put back before the test's library is destroyed, so it does not
        // point at a dead object in between.
        Game_Model_Library() = saved_library;
        library.reset();
        GameSettings& s = Settings();
        s.IsDay = saved_day, s.Multiplayer = saved_multiplayer, s.Host = saved_host;
        s.DrawEntities = saved_draw;
        Log_Set_File(nullptr);
        Log_Set_Stdout(true);
    }

    // A model of the world's model list with these day/night bits and radius.
    const World_Model_Entry* Model(const char* file, uint32_t day_night = 0, float radius = 2.5f) {
        // The library hands out one shared model per file, whatever the path and case of the name:
        // Data\Models\Crate.TKM and crate.tkm are the same object. Calling this again for a file
        // therefore changes the bits and radius seen by records made earlier.
        CModel* m = library->GetModel(file);
        // Only the two day/night bits are replaced; the other flags of the model are kept.
        m->flags = (m->flags & ~PLACEMENT_MODEL_DAY_NIGHT) | day_night;
        m->radius = radius;
        models.push_back(World_Model_Entry{String_class(file)});
        return &models.back();
    }
    // The record keeps the model entry by pointer, so the entry must outlive it. A null model is
    // allowed and gives a record that places nothing. Angles are left at their defaults for the
    // caller to fill in.
    static WorldFeature Record(int placement_class, uint32_t id, const World_Model_Entry* model,
                               const Vector3D& position = {10, 20, 1}) {
        WorldFeature f;
        f.feature_class = uint16_t(placement_class);
        f.id = id;
        f.model_template = model;
        f.name = "prop";
        f.position = position;
        return f;
    }

    // Declared first and so destroyed last, after the members that may use files under it.
    test::Temp_Data_Root root;
    std::unique_ptr<CGameModelLibrary> library;
    CGameModelLibrary* saved_library = nullptr;
    // A deque, because records hold pointers to its entries: push_back leaves existing elements
    // where they are, while a growing vector would move them.
    std::deque<World_Model_Entry> models;
    std::unique_ptr<World_Space_class> world;
    std::unique_ptr<Area_Space_class> location3;
    std::unique_ptr<File_Manager> manager;
    std::unique_ptr<World_Geometry_Storage> storage;
    uint8_t saved_day = 1, saved_multiplayer = 0, saved_host = 1, saved_draw = 1;
};

TEST_F(PlacedEntities, FactoryOfTheClassMakesTheEntityAndTheCommonStepsFollow) {
    const World_Model_Entry* model = Model("Data\\Models\\Crate.TKM", 0, 2.5f);
    // Class 8, the respawn point, is left out because it makes no entity and has its own test.
    for (int c : {1, 2, 3, 4, 5, 6, 7, 9}) {
        SCOPED_TRACE(c);
        WorldFeature record = Record(c, 100 + uint32_t(c), model, {10, 20, 1});
        // Angles are stored in units of 8192 to a full turn: 1024 gives 2π · 1024 / 8192 = π/4 and
        // 2048 gives π/2, the values passed to From_Euler below.
        record.angles[0] = 1024, record.angles[1] = 0, record.angles[2] = 2048;
        Test_Entity::made.clear();
        // Each class uses its own id, so each round asks for a new key and cannot be answered by
        // an entity of the round before.
        Test_Entity* e = As_Test(Create_Placed_Entity(record, location3.get()));
        ASSERT_NE(e, nullptr);
        ASSERT_EQ(Test_Entity::made.size(), 1u);
        const Made& m = Test_Entity::made[0];
        EXPECT_EQ(m.placement_class, c);
        EXPECT_EQ(m.name, "prop");
        EXPECT_EQ(m.model_file, "Data\\Models\\Crate.TKM");
        EXPECT_EQ(m.space, location3.get());
        EXPECT_EQ(m.model, library->GetModel("crate.tkm"));
        EXPECT_EQ(m.position, Vector3D(10, 20, 1));
        const Matrix3D expected = Matrix3D::From_Euler(float(M_PI / 4), 0.0f, float(M_PI / 2));
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(m.orientation.m[i][j], expected.m[i][j], 1e-6f) << i << j;
        // The location number is added above the id in steps of 0x40000. For class 1 in location 3
        // that is 101 + 786432 = 786533.
        const uint32_t key = 100 + uint32_t(c) + 3 * 0x40000;
        EXPECT_EQ(m.key, key);
        EXPECT_EQ(e->key, key);
        // This flag and 0x4000 below are not set by Test_Entity, so finding them shows that the
        // common steps ran after the factory returned.
        EXPECT_TRUE(e->Flags() & SENT_OWNED_BY_SPACES);
        EXPECT_TRUE(e->fields.flags & 0x4000);
        EXPECT_EQ(Placed_Entity_Map()[key].entity, e);
        // Pedestrians, cars, clips and marked items are placed with the model's radius.
        const bool with_radius = c >= 3 && c != 8;
        EXPECT_FLOAT_EQ(e->Sphere().radius, with_radius ? 2.5f : 1.0f);
        EXPECT_EQ(e->Sphere().center, Vector3D(10, 20, 1));
    }
}

TEST_F(PlacedEntities, AskingTwiceForAPlacementGivesItsOneEntity) {
    struct Case {
        const char* what;
        uint32_t day_night;
    } cases[] = {{"always", 0},
                 {"by day only, by day", PLACEMENT_MODEL_DAY_ONLY},
                 {"both day/night bits", PLACEMENT_MODEL_DAY_NIGHT}};
    uint32_t id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All three cases reuse the one lamp model with new bits, while the id moves on so that
        // each case starts without an entity.
        const WorldFeature record = Record(1, id++, Model("Data\\Models\\lamp.tkm", c.day_night));
        Placed_Entity* first = nullptr;
        // With both bits set each attempt succeeds about half the time, so the first creation is
        // retried; fifty misses in a row are practically impossible. The other two cases succeed
        // on the first try.
        for (int tries = 0; tries < 50 && !first; ++tries)
            first = Create_Placed_Entity(record, world.get());
        ASSERT_NE(first, nullptr);
        Test_Entity::made.clear();
        // Twenty repeats matter for the case with both bits: if the toss were made again for an
        // existing entity, some of these calls would almost surely return null.
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ(Create_Placed_Entity(record, world.get()), first);
        EXPECT_TRUE(Test_Entity::made.empty());
    }
}

TEST_F(PlacedEntities, SameIdInALocationAndOutdoorsGivesTwoKeys) {
    const WorldFeature record = Record(1, 77, Model("Data\\Models\\lamp.tkm"));
    Placed_Entity* outdoors = Create_Placed_Entity(record, world.get());
    Placed_Entity* inside = Create_Placed_Entity(record, location3.get());
    ASSERT_NE(outdoors, nullptr);
    ASSERT_NE(inside, nullptr);
    EXPECT_NE(outdoors, inside);
    EXPECT_EQ(Placed_Entity_Map().size(), 2u);
    EXPECT_EQ(Placed_Entity_Map()[77].entity, outdoors);
    // Location 3 adds 3 · 0x40000 = 0xC0000 to the id, while the world space adds nothing, so the
    // same id can exist in both places.
    EXPECT_EQ(Placed_Entity_Map()[77 + 0xC0000].entity, inside);
    EXPECT_EQ(Placement_Key(77, world.get()), 77u);
    EXPECT_EQ(Placement_Key(77, location3.get()), 77u + 0xC0000u);
    // The entity's end frees its key.
    delete As_Test(inside);
    // The lookups use count because operator[] would insert the missing key and hide the result.
    // The outdoor entity with the same id must be untouched.
    EXPECT_EQ(Placed_Entity_Map().count(77 + 0xC0000), 0u);
    EXPECT_EQ(Placed_Entity_Map().count(77), 1u);
}

TEST_F(PlacedEntities, RecordsThatMakeNothing) {
    const World_Model_Entry* plain = Model("Data\\Models\\lamp.tkm");
    struct Case {
        const char* what;
        WorldFeature record;
        uint8_t is_day;
    } cases[] = {
        {"no model", Record(1, 1, nullptr), 1},
        {"class 0", Record(0, 2, plain), 1},
        {"class 10", Record(10, 3, plain), 1},
        {"class 0xFFFF", Record(0xFFFF, 4, plain), 1},
        {"a respawn point outside a network game", Record(8, 5, plain), 1},
        {"the chair that is never placed", Record(1, 6, Model("DV_Stul-B.tkm")), 1},
        {"the chair with its path", Record(3, 7, Model("data\\models\\dv_stul-b.TKM")), 1},
        {"by day only, at night", Record(1, 8, Model("day.tkm", PLACEMENT_MODEL_DAY_ONLY)), 0},
        {"at night only, by day", Record(1, 9, Model("night.tkm", PLACEMENT_MODEL_NIGHT_ONLY)), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The two day/night cases need opposite times of day; the other records are refused by
        // day, when nothing about the time would stop them.
        Settings().IsDay = c.is_day;
        EXPECT_EQ(Create_Placed_Entity(c.record, world.get()), nullptr);
    }
    // No factory was called, so the records were turned down beforehand, and none of them left a
    // map entry or a respawn point behind.
    EXPECT_TRUE(Test_Entity::made.empty());
    EXPECT_TRUE(Placed_Entity_Map().empty());
    EXPECT_TRUE(Placement_Respawn_Points().empty());

    // An empty factory slot makes nothing; a filled one makes the entity.
    Settings().IsDay = 1;
    // Class 5 loses its factory while class 6 keeps it. The ids are new, so neither answer can
    // come from an entity already in the map.
    Placed_Entity_Factories[PLACEMENT_PISTOL_CLIP] = nullptr;
    EXPECT_EQ(Create_Placed_Entity(Record(5, 10, plain), world.get()), nullptr);
    EXPECT_NE(Create_Placed_Entity(Record(6, 11, plain), world.get()), nullptr);
    // Without a model library no model can be had.
    Game_Model_Library() = nullptr;
    // Id 12 has not been placed before. Asking for id 11 again could return its existing entity
    // without needing the library at all.
    EXPECT_EQ(Create_Placed_Entity(Record(6, 12, plain), world.get()), nullptr);
}

// In a network game a client makes no ordinary entities, because those are left to the host, while
// both roles list the respawn points. A single-player game makes the entities but lists no points.
TEST_F(PlacedEntities, NetworkRolesAndRespawnPoints) {
    Placement_District_Test = In_District;
    const World_Model_Entry* model = Model("Data\\Models\\spawn.tkm");
    const WorldFeature inside = Record(8, 1, model, {50, 5, 0});
    const WorldFeature outside = Record(8, 2, model, {500, 5, 0});
    const WorldFeature prop = Record(1, 3, model);
    struct Case {
        const char* what;
        uint8_t multiplayer, host;
        bool entity;
        size_t points;
    } cases[] = {
        {"single player", 0, 1, true, 0},
        {"network client", 1, 0, false, 1},
        {"network host", 1, 1, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A prop left from the case before must not stand in for one made now, so both the map and
        // the entities are emptied before the role changes.
        Placed_Entity_Map().clear();
        for (Test_Entity* e :
             std::vector<Test_Entity*>(Test_Entity::live.begin(), Test_Entity::live.end()))
            delete e;
        Placement_Respawn_Points().clear();
        Settings().Multiplayer = c.multiplayer;
        Settings().Host = c.host;
        // Each cell may be placed more than once: a point is listed once.
        for (int round = 0; round < 2; ++round) {
            // A respawn record returns null in each role, even when its point is listed, so null
            // does not mean here that the record was ignored.
            EXPECT_EQ(Create_Placed_Entity(inside, world.get()), nullptr);
            EXPECT_EQ(Create_Placed_Entity(outside, world.get()), nullptr);
            EXPECT_EQ(Create_Placed_Entity(prop, world.get()) != nullptr, c.entity);
        }
        // After two rounds a network game has one point, not four: x = 500 fails the district
        // test, and the repeat of x = 50 is not added again.
        ASSERT_EQ(Placement_Respawn_Points().size(), c.points);
        if (c.points) {
            EXPECT_EQ(Placement_Respawn_Points()[0].position, Vector3D(50, 5, 0));
        }
    }
    // Without a district test no point lies in a district.
    Placement_District_Test = nullptr;
    // The settings are still those of the last case, a network host, so the missing district test
    // is the only reason the point is not listed.
    Placement_Respawn_Points().clear();
    Create_Placed_Entity(inside, world.get());
    EXPECT_TRUE(Placement_Respawn_Points().empty());
}

TEST_F(PlacedEntities, BothDayNightBitsMakeItPresentAboutHalfTheTime) {
    int present = 0;
    // About 1000 of 2000 tosses should succeed, with a standard deviation of about 22, so the
    // limits of 900 and 1100 leave more than four deviations on either side.
    for (int i = 0; i < 2000; ++i)
        present += Placement_Present_Now(PLACEMENT_MODEL_DAY_NIGHT) ? 1 : 0;
    EXPECT_GT(present, 900);
    EXPECT_LT(present, 1100);

    // Re-evaluated at every day/night change, an existing entity goes with 50 % chance and a
    // missing one comes with 50 % chance: a quarter of the changes each.
    const WorldFeature record =
        Record(1, 40, Model("Data\\Models\\lantern.tkm", PLACEMENT_MODEL_DAY_NIGHT));
    int made = 0, deleted = 0;
    // Presence is read from the map before and after each change. In the long run half of the
    // changes find an entity and half of those remove it, so about 250 of 1000 delete one and as
    // many make one; the limits are 180 and 320.
    for (int i = 0; i < 1000; ++i) {
        const bool before = Placed_Entity_Map().count(40) != 0;
        const size_t made_before = Test_Entity::made.size();
        Reevaluate_Placements(&record, 1, world.get());
        const bool after = Placed_Entity_Map().count(40) != 0;
        made += int(Test_Entity::made.size() - made_before);
        deleted += before && !after ? 1 : 0;
        // Deletion is immediate in this test, so the live entities and the map must agree after
        // each change.
        EXPECT_EQ(Test_Entity::live.size(), after ? 1u : 0u);
        if (before && after) {
            EXPECT_EQ(Test_Entity::made.size(), made_before); // an allowed entity stays
        }
    }
    EXPECT_GT(made, 180);
    EXPECT_LT(made, 320);
    EXPECT_GT(deleted, 180);
    EXPECT_LT(deleted, 320);
}

TEST_F(PlacedEntities, ReevaluationFollowsTheTimeOfDay) {
    const WorldFeature records[] = {
        Record(1, 1, Model("day.tkm", PLACEMENT_MODEL_DAY_ONLY)),
        Record(1, 2, Model("night.tkm", PLACEMENT_MODEL_NIGHT_ONLY)),
        Record(1, 3, Model("plain.tkm")),
    };
    // Uses count, since a lookup with operator[] would create the entry it is asking about.
    auto present = [](uint32_t key) { return Placed_Entity_Map().count(key) != 0; };
    Settings().IsDay = 1;
    Reevaluate_Placements(records, 3, location3.get());
    const uint32_t base = 3 * 0x40000;
    // A placement without day/night bits is not the re-evaluation's to make.
    EXPECT_TRUE(present(base + 1));
    EXPECT_FALSE(present(base + 2));
    EXPECT_FALSE(present(base + 3));
    // Made through the ordinary path, this entity then has to survive each re-evaluation below,
    // because its model has no day/night bits.
    Create_Placed_Entity(records[2], location3.get());
    ASSERT_TRUE(present(base + 3));

    // Night comes twice in a row to show that an unchanged time of day neither removes an allowed
    // entity nor makes a second one.
    struct Step {
        uint8_t is_day;
        bool day, night;
    } steps[] = {{0, false, true}, {0, false, true}, {1, true, false}, {0, false, true}};
    for (const Step& s : steps) {
        Settings().IsDay = s.is_day;
        Reevaluate_Placements(records, 3, location3.get());
        EXPECT_EQ(present(base + 1), s.day) << int(s.is_day);
        EXPECT_EQ(present(base + 2), s.night) << int(s.is_day);
        EXPECT_TRUE(present(base + 3));
        // The entity without bits plus the one that fits the time of day.
        EXPECT_EQ(Test_Entity::live.size(), 2u);
    }
}

TEST_F(PlacedEntities, DeferredDeletionDoesNotTakeTheNewEntitysKey) {
    // The kernel deletes an entity at its next step; by then the placement may have made a
    // new entity under the same key, which the old one's end must leave alone.
    Test_Entity::defer_deletion = true;
    const WorldFeature record = Record(1, 9, Model("day.tkm", PLACEMENT_MODEL_DAY_ONLY));
    Placed_Entity* old_entity = Create_Placed_Entity(record, world.get());
    ASSERT_NE(old_entity, nullptr);
    Settings().IsDay = 0;
    Reevaluate_Placements(&record, 1, world.get());
    // The key is free as soon as deletion is requested, although the old entity is still alive in
    // pending. That is what lets the next re-evaluation make a new one under key 9.
    EXPECT_EQ(Placed_Entity_Map().count(9), 0u);
    Settings().IsDay = 1;
    Reevaluate_Placements(&record, 1, world.get());
    Placed_Entity* new_entity = Placed_Entity_Map()[9].entity;
    ASSERT_NE(new_entity, nullptr);
    EXPECT_NE(new_entity, old_entity);
    // The old entity's destructor runs only now, with key 9 and its own pointer. Erasing by key
    // alone would remove the new entity's entry here.
    Test_Entity::Flush();
    ASSERT_EQ(Placed_Entity_Map().count(9), 1u);
    EXPECT_EQ(Placed_Entity_Map()[9].entity, new_entity);
    // Placement id 0 outdoors has key 0, and its end frees it like any other.
    Placed_Entity* zero = Create_Placed_Entity(Record(1, 0, Model("plain.tkm")), world.get());
    // Key 0 must not be treated as "no key": if it were, the entry would outlive its entity and
    // leave a dangling pointer in the map.
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(Placed_Entity_Map()[0].entity, zero);
    delete As_Test(zero);
    EXPECT_EQ(Placed_Entity_Map().count(0), 0u);
}

// ---- through the storage of a written world ----

uint64_t fake_now = 0;
// The file manager's clock stands still at fake_now, so the real running time of a test has no
// influence on it.
uint64_t Test_Clock() {
    return fake_now;
}

TEST_F(PlacedEntities, CellsAndLocationsOfTheStoragePlaceTheirRecords) {
    // The sample world: each cell has a lamp (class 1, lamp.tkm) and a bench (class 4,
    // bench.tkm); the room a chair (class 1, bench.tkm, id 501).
    Settings().DrawEntities = 1;
    // The world file brings its own model list, so the returned entries are not needed. What
    // counts is the day/night bits set on the library's shared models, set before the storage is
    // opened.
    Model("lamp.tkm", PLACEMENT_MODEL_DAY_ONLY);
    Model("bench.tkm");
    root.Write_File("world.tkw", writers::World_File_Bytes(writers::Sample_World_Desc()));
    manager = std::make_unique<File_Manager>(Test_Clock);
    storage = std::make_unique<World_Geometry_Storage>("world.tkw", *manager);
    World_Geometry_Storage& s = *storage;
    // Outdoor ids are the cell number times 16 plus the record's number: 32896 · 16 + 1 = 526337
    // for the lamp. The chair's id 501 is shifted by one location step to 262645.
    const uint32_t lamp = 32896 * 16 + 1, bench = 32896 * 16 + 2, chair = 501 + 0x40000;
    const uint32_t other_lamp = 32897 * 16 + 1;
    auto present = [](uint32_t key) { return Placed_Entity_Map().count(key) != 0; };

    SubLocation_Space_class* cell = s.Get_Cell(32896, 7);
    ASSERT_NE(cell, nullptr);
    // This second cell is loaded but its entities are not placed, so the day/night notice below
    // has a cell it must pass over.
    ASSERT_NE(s.Get_Cell(32897, 7), nullptr);
    auto* record = static_cast<Cell_Geometry_Record*>(cell->geometry);
    // A loaded cell's placements wait for the renderer.
    EXPECT_FALSE(record->flags & CELL_PLACED_ENTITIES_MADE);
    EXPECT_TRUE(Placed_Entity_Map().empty());
    s.Place_Cell_Entities(cell);
    EXPECT_TRUE(record->flags & CELL_PLACED_ENTITIES_MADE);
    ASSERT_TRUE(present(lamp));
    ASSERT_TRUE(present(bench));
    EXPECT_EQ(Test_Entity::made.size(), 2u);
    // Cell entities are placed in the storage's root space and not in the cell, so their keys
    // carry no location part.
    EXPECT_EQ(Test_Entity::made[0].space, s.Root_Space());
    EXPECT_EQ(Test_Entity::made[0].name, "feature");
    // The flag set by the first call makes the second one do nothing; without that check a cell's
    // records would be gone through again.
    s.Place_Cell_Entities(cell);
    EXPECT_EQ(Test_Entity::made.size(), 2u);

    // A logic location places its geometry's records when it loads.
    auto* room = static_cast<Area_Space_class*>(s.Get_Location_Space(1, 7));
    ASSERT_NE(room, nullptr);
    ASSERT_TRUE(present(chair));
    // Unlike a cell, the location needs no separate placing call, and its entity belongs to the
    // room itself.
    EXPECT_EQ(Test_Entity::made.back().space, room);
    EXPECT_EQ(Test_Entity::made.back().name, "chair");

    // The day/night notice: the day-only lamp goes at night and comes back by day; the cell
    // whose entities were not made stays without them.
    Settings().IsDay = 0;
    // The lamp is day-only and goes. Bench and chair share a model without day/night bits, so the
    // notice leaves them alone.
    s.OnDayNightChange();
    EXPECT_FALSE(present(lamp));
    EXPECT_TRUE(present(bench));
    EXPECT_TRUE(present(chair));
    Settings().IsDay = 1;
    s.OnDayNightChange();
    EXPECT_TRUE(present(lamp));
    EXPECT_FALSE(present(other_lamp));
    // The four are lamp, bench, chair and the lamp made again; a fifth would mean that the other
    // cell had been placed or an existing entity made twice.
    EXPECT_EQ(Test_Entity::made.size(), 4u);

    // The room's night-only chair follows the notice in the room.
    library->GetModel("bench.tkm")->flags |= PLACEMENT_MODEL_NIGHT_ONLY;
    // It is still day, and bench.tkm has just become night-only, so the bits must be read from the
    // model at each notice and not remembered from loading.
    s.OnDayNightChange();
    EXPECT_FALSE(present(chair));
    EXPECT_FALSE(present(bench)); // the bench shares the chair's model
    Settings().IsDay = 0;
    s.OnDayNightChange();
    EXPECT_TRUE(present(chair));
    EXPECT_FALSE(present(lamp));
}

// The factories are handed the model list's names lowered in place when entities are drawn
// (the cells' and the locations' placements alike); without drawing the names keep the case of
// the world file.
TEST_F(PlacedEntities, ModelNamesAreLoweredInPlaceWhenEntitiesAreDrawn) {
    Model("lamp.tkm");
    Model("bench.tkm");
    root.Write_File("world.tkw", writers::World_File_Bytes(writers::Sample_World_Desc()));
    // Each round opens the world file anew, because the names are changed in the list held by the
    // storage and a lowered one cannot show the original case again.
    for (uint8_t draw : {1, 0}) {
        SCOPED_TRACE(int(draw));
        Settings().DrawEntities = draw;
        Test_Entity::made.clear();
        manager = std::make_unique<File_Manager>(Test_Clock);
        storage = std::make_unique<World_Geometry_Storage>("world.tkw", *manager);
        World_Geometry_Storage& s = *storage;
        const std::string lamp = draw ? "data\\models\\lamp.tkm" : "Data\\Models\\lamp.tkm";
        const std::string bench = draw ? "data\\models\\bench.tkm" : "Data\\Models\\bench.tkm";
        ASSERT_EQ(s.model_list.size(), 2u);
        // The storage's list and the directory's list are both checked, as the factories must get
        // the same spelling whichever one is read.
        EXPECT_EQ(s.model_list[0].file_name.Text(), lamp);
        EXPECT_EQ(s.Directory().models[1].file_name.Text(), bench);
        SubLocation_Space_class* cell = s.Get_Cell(32896, 7);
        ASSERT_NE(cell, nullptr);
        s.Place_Cell_Entities(cell);
        ASSERT_EQ(Test_Entity::made.size(), 2u);
        EXPECT_EQ(Test_Entity::made[0].model_file, lamp);
        EXPECT_EQ(Test_Entity::made[1].model_file, bench);
        ASSERT_NE(s.Get_Location_Space(1, 7), nullptr);
        ASSERT_EQ(Test_Entity::made.size(), 3u);
        EXPECT_EQ(Test_Entity::made[2].name, "chair");
        EXPECT_EQ(Test_Entity::made[2].model_file, bench);
        // Without this the second round would find the keys taken, return the old entities and
        // call no factory, and the entities would outlive the spaces of their storage.
        for (Test_Entity* e :
             std::vector<Test_Entity*>(Test_Entity::live.begin(), Test_Entity::live.end()))
            delete e;
        storage.reset();
        manager.reset();
    }
}

std::string stored_log;
// Appends, since loading may log more than one piece of text; the text is copied, so the sink need
// not keep the pointer.
void Capture_Stored_Log(const char* text, void*) {
    stored_log += text;
}

// The hooks the lighting step installs, put back after a test.
struct Dynamic_Light_Hooks_Guard {
    // Must be constructed before Install_Dynamic_Light_Step, or it would save the hooks that call
    // installs instead of the earlier ones.
    Dynamic_Light_Hooks_Guard()
        : step(Get_Entity_Step_Builder(ENTITY_STEP_DYNAMIC_LIGHTS)),
          lights(Register_Placed_Entity_Lights), stored(Apply_Stored_Lights),
          sink(Lighting_View_Space_Sink) {}
    // As a destructor this also runs when a failed ASSERT leaves the test early, so later tests do
    // not inherit the lighting hooks.
    ~Dynamic_Light_Hooks_Guard() {
        Set_Entity_Step_Builder(ENTITY_STEP_DYNAMIC_LIGHTS, step);
        Register_Placed_Entity_Lights = lights;
        Apply_Stored_Lights = stored;
        Lighting_View_Space_Sink = sink;
    }
    Entity_Step_Builder step;
    void (*lights)(Placed_Entity*);
    Apply_Stored_Lights_Hook stored;
    View_Space_Sink sink;
};

// A location's stored dynamic lightmaps light the model placed in it: the dynamic light manager
// is made on first use, and the lamp of the room's chair lights the floor with the stored
// colours. Data that does not fit the placed model is logged with its model's name and makes
// no record.
TEST_F(PlacedEntities, StoredDynamicLightmapsOfALocationLightItsPlacedModel) {
    Dynamic_Light_Hooks_Guard hooks;
    Install_Dynamic_Light_Step();
    GameSettings& settings = Settings();
    const uint8_t saved_on = settings.DynamicLightmaps;
    const String_class saved_path = settings.DynamicLightPath;
    settings.DynamicLightmaps = 1;
    settings.DynamicLightPath = String_class("Dynamic");
    settings.DrawEntities = 1;
    // The chair's model (bench.tkm) carries one dynamic light.
    writers::Tkm_Model bench = writers::Box_Prop();
    writers::Tkm_Node lamp;
    lamp.kind = 3;
    lamp.name = "lamp";
    lamp.position = {0, 0, 1};
    lamp.halo = "halo.mt";
    // The lamp is appended after the nodes of the box and is the one read back as Node(1) at the
    // end of the test.
    bench.nodes.push_back(lamp);
    // Written before the first request for bench.tkm, because the library keeps the model it has
    // loaded and would not see a later file.
    root.Write_File("data/models/bench.tkm", writers::Tkm_Bytes(bench));
    ASSERT_EQ(library->GetModel("bench.tkm")->Dynamic_Light_Nodes().size(), 1u);
    // With its own model copy the entity has its own light element, so the test can tell whether a
    // record refers to the placed model or to the library's.
    Test_Entity::with_model = true;

    // This local description hides the fixture's world space of the same name for the rest of the
    // test.
    writers::World_File_Desc world = writers::Sample_World_Desc();
    root.Write_File("world.tkw", writers::World_File_Bytes(world));
    // The geometry is read once on its own to learn its placement count and the corners of its
    // first polygon, so that the stored data written below matches it and only the number of
    // lights can be wrong.
    Location_Geometry_Record probe(0);
    ASSERT_TRUE(probe.Read(world.geometries[0].data(), world.geometries[0].size(),
                           writers::Sample_Read_Context(-1)));
    const uint32_t placements = uint32_t(probe.placement_count);
    const int floor_corners = probe.Block().polygon_pointers.at(0)->vertex_count;
    probe.Release();
    writers::Stored_Lightmap_Polygon floor;
    floor.id = 0;
    floor.flags = DLR_VERTEX_ONLY;
    // One colour per corner, each different (0xFF102030, 0xFF102031 and so on), so swapped or
    // missing corners would show in the comparison.
    for (int k = 0; k < floor_corners; ++k)
        floor.colours.push_back(0xFF102030u + uint32_t(k));

    struct Case {
        const char* what;
        int lights; // stored for the chair, which has one
        int records;
        const char* log;
    } cases[] = {
        {"fits", 1, 1, ""},
        {"a light too many", 2, 0,
         "Can't load dynamic lightmaps for model data\\models\\bench.tkm (ID=0) because: "
         "Number of stored lights differs from actual"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writers::Dynamic_Location_Spec location;
        location.placement_count = placements;
        writers::Stored_Lightmap_Placement chair;
        chair.placement = 0;
        // The same floor polygon is stored for each light. The second case stores two lights for a
        // model that has one, which makes the whole placement unusable.
        chair.lights.assign(size_t(c.lights), {floor});
        location.placements = {chair};
        // Rewritten for each case before the storage is opened, so that loading the room reads
        // this case's data.
        root.Write_File("Dynamic/dynamic_lightmaps.all",
                        writers::Dynamic_Lightmap_File_Bytes(uint32_t(world.geometries.size() + 1),
                                                             1, {{0, location}}));
        // Each case gets a kernel of its own. It is local to the loop body, so the previous one
        // must be current again before the body ends.
        Base_server kernel{"kernel"};
        Base_server* previous = Current_Kernel();
        Set_Current_Kernel(&kernel);
        stored_log.clear();
        // The log is captured only while the storage opens and the room loads, so messages from
        // the clean-up do not reach the checks.
        Log_Set_Sink(Capture_Stored_Log, nullptr);
        manager = std::make_unique<File_Manager>(Test_Clock);
        storage = std::make_unique<World_Geometry_Storage>("world.tkw", *manager);
        // Opening the storage alone must not create the light manager; loading the room is what
        // brings it into being.
        ASSERT_EQ(Current_Dynamic_Light_Manager, nullptr);
        auto* room = static_cast<Area_Space_class*>(storage->Get_Location_Space(1, 7));
        Log_Set_Sink(nullptr, nullptr);
        ASSERT_NE(room, nullptr);
        ASSERT_NE(Current_Dynamic_Light_Manager, nullptr) << "made on first use";
        EXPECT_EQ(Current_Dynamic_Light_Manager->Record_Count(), c.records);
        // Searching for an empty text succeeds at once, so for the fitting case the next check
        // proves nothing; this one requires that no such message was logged.
        EXPECT_EQ(stored_log.find("Can't load dynamic lightmaps") == std::string::npos, *c.log == 0)
            << stored_log;
        EXPECT_NE(stored_log.find(c.log), std::string::npos) << stored_log;
        WorldPolygon* polygon = room->Get_Polygon(0, 0);
        ASSERT_NE(polygon, nullptr);
        // A polygon that no stored light reached may have no lightmap at all, which counts here as
        // having no record.
        const Dynamic_Lightmap_Record* record =
            polygon->lightmap ? polygon->lightmap->dynamic_records : nullptr;
        if (c.records) {
            ASSERT_NE(record, nullptr);
            EXPECT_EQ(record->vertex_colors, floor.colours);
            EXPECT_TRUE(record->flags & DLR_VERTEX_ONLY);
            ASSERT_EQ(Test_Entity::made.back().name, "chair");
            Test_Entity* entity = nullptr;
            // The room's chair is the only entity alive: no cell was placed, and the round before
            // deleted its own. The loop simply takes that single element.
            for (Test_Entity* e : Test_Entity::live)
                entity = e;
            ASSERT_NE(entity, nullptr);
            CModel* model = entity->fields.model;
            // Both sides are brought to the same base type before comparing, since the address of
            // a base part can differ from that of the whole object. The record has to point into
            // the entity's own model copy.
            EXPECT_EQ(static_cast<anim::Dynamic_Light_Record*>(
                          dynamic_cast<CDynamicLightSource*>(model->Node(1)->element)),
                      record->element);
        } else {
            EXPECT_EQ(record, nullptr);
        }
        // The entities go first, while their spaces and the light manager still exist, and then
        // the storage before its file manager.
        for (Test_Entity* e :
             std::vector<Test_Entity*>(Test_Entity::live.begin(), Test_Entity::live.end()))
            delete e;
        storage.reset();
        manager.reset();
        // The next round asserts that no manager exists before loading, so deleting it must also
        // leave the global pointer null.
        delete Current_Dynamic_Light_Manager;
        Set_Current_Kernel(previous);
    }
    settings.DynamicLightmaps = saved_on;
    settings.DynamicLightPath = saved_path;
}

} // namespace
