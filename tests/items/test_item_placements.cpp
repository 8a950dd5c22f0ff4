// The placement factories of items: a placement of class 2 or 9 makes the item of the item table
// that lists its model file (a weapon, a clip, a plain item) under that item's name, class 5 to
// 7 the clip of its ammunition type from the table, each with its own kernel and physics flags;
// a clip drops onto the floor below it unless its descriptor says it stays; a model file or a
// clip the table does not know makes nothing and is logged.
#include "items/item_placements.h"

#include "../physics/test_rigid_step_fixture.h"

#include "items/item_factory.h"
#include "items/item_tables.h"
#include "items/small_items.h"
#include "items/weapon.h"
#include "space/world_feature.h"
#include "world/placed_entities.h"
#include "writers/demo_items.h"
#include "writers/demo_models.h"

#include <algorithm>
#include <cctype>
#include <deque>
#include <iterator>
#include <string>

using namespace steptest;

namespace {

// The demo's item models, and an item table of its own: two records list the pistol's model,
// the sniper rifle's clip has a model of its own, the crate is no item.
constexpr const char* ITEMS = "ITEMS\n"
                              "Name = Pistol\nFile = Data\\Models\\pistol.tkm\n"
                              "Type = ShortDistanceWeapon\n"
                              "Name = Shotgun\nFile = Data\\Models\\shotgun.tkm\n"
                              "Type = ShortDistanceWeapon\n"
                              "Name = Engraved pistol\nFile = DATA\\MODELS\\PISTOL.TKM\n"
                              "Type = Device\n"
                              "Name = Pistol clip\nFile = Data\\Models\\clip.tkm\n"
                              "InventoryFile = Data\\Models\\clip.tkm\nType = Ammo\n"
                              "Name = Shotgun clip\nFile = Data\\Models\\shells.tkm\n"
                              "InventoryFile = Data\\Models\\shells.tkm\nType = Ammo\n"
                              "Name = Sniper Rifle Clip\nInventoryFile = Data\\Models\\sniper.tkm\n"
                              "Type = Ammo\n"
                              "Name = Lamp\nFile = Data\\Models\\lamp.tkm\nType = Device\n";

std::string Lower(std::string s) {
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

void Collect_Log(const char* text, void* context) {
    *static_cast<std::string*>(context) += text;
}

class Item_Placements : public Step_World {
  protected:
    void SetUp() override {
        Step_World::SetUp();
        std::string error;
        ASSERT_TRUE(writers::Write_Demo_Items(error)) << error;
        root.Write_File("data/models/sniper.tkm", writers::Tkm_Bytes(writers::Clip_Model(5, 5, 5)));
        root.Write_File("data/models/lamp.tkm", writers::Tkm_Bytes(writers::Box_Prop()));
        root.Write_File("data/models/crate.tkm", writers::Tkm_Bytes(writers::Crate_Model()));
        root.Write_File("data/Items.dat", ITEMS);
        ASSERT_TRUE(Items_Table().Load("Data\\Items.dat"));
        saved_factories.assign(std::begin(Placed_Entity_Factories),
                               std::end(Placed_Entity_Factories));
        for (Placed_Entity_Factory& f : Placed_Entity_Factories)
            f = nullptr;
        Placed_Entity_Map().clear();
        saved_item_factory = Item_Factory();
        Install_Weapons();
        Install_Item_Placements();
        Log_Set_Sink(Collect_Log, &log);
    }
    void TearDown() override {
        Log_Set_Sink(nullptr, nullptr);
        Placed_Entity_Map().clear();
        std::copy(saved_factories.begin(), saved_factories.end(), Placed_Entity_Factories);
        Item_Factory() = saved_item_factory;
        Items_Table().Clear();
        Step_World::TearDown();
    }
    WorldFeature Record(int placement_class, uint32_t id, const char* model_file,
                        const Vector3D& at, const char* name = "feature") {
        entries.push_back(World_Model_Entry{String_class(model_file)});
        WorldFeature f;
        f.feature_class = uint16_t(placement_class);
        f.id = id;
        f.model_template = &entries.back();
        f.name = name;
        f.position = at;
        return f;
    }
    std::vector<Placed_Entity_Factory> saved_factories;
    Item_Factory_Hooks saved_item_factory;
    std::deque<World_Model_Entry> entries;
    std::string log;
};

TEST_F(Item_Placements, TheItemClassesAreFilled) {
    for (int c = 0; c < PLACEMENT_CLASS_COUNT; ++c) {
        const bool item = c == PLACEMENT_ITEM || c == PLACEMENT_MARKED_ITEM ||
                          (c >= PLACEMENT_PISTOL_CLIP && c <= PLACEMENT_SNIPER_CLIP);
        EXPECT_EQ(Placed_Entity_Factories[c] != nullptr, item) << c;
    }
}

TEST_F(Item_Placements, EachClassMakesItsItemWithItsNameModelAndFlags) {
    enum Kind { WEAPON, CLIP, PLAIN };
    const struct {
        int placement_class;
        const char* model_file;
        const char* placement_name;
        Kind kind;
        const char* name;
        const char* model; // the file the entity's model comes from
        bool asleep;
        uint32_t physics_set, physics_clear;
        uint32_t cartridges, ammo_type;
    } cases[] = {
        {PLACEMENT_ITEM, "Data\\Models\\pistol.tkm", "feature", WEAPON, "Pistol", "pistol.tkm",
         true, 0, PHYSICS_SERVICE_POINT},
        {PLACEMENT_ITEM, "data\\models\\SHOTGUN.tkm", "feature", WEAPON, "Shotgun", "shotgun.tkm",
         true, 0, PHYSICS_SERVICE_POINT},
        // The placement names which of the records listing the model it is.
        {PLACEMENT_ITEM, "Data\\Models\\pistol.tkm", "Engraved pistol", PLAIN, "Engraved pistol",
         "pistol.tkm", true, 0, 0},
        {PLACEMENT_ITEM, "Data\\Models\\clip.tkm", "feature", CLIP, "Pistol clip", "clip.tkm", true,
         0, 0, 12, 1},
        {PLACEMENT_ITEM, "Data\\Models\\lamp.tkm", "feature", PLAIN, "Lamp", "lamp.tkm", true, 0,
         0},
        {PLACEMENT_MARKED_ITEM, "Data\\Models\\pistol.tkm", "feature", WEAPON, "Pistol",
         "pistol.tkm", false, PHYSICS_SERVICE_POINT, 0},
        {PLACEMENT_MARKED_ITEM, "Data\\Models\\lamp.tkm", "feature", PLAIN, "Lamp", "lamp.tkm",
         false, PHYSICS_SERVICE_POINT, 0},
        // A clip takes the table's model whatever the placement's model is.
        {PLACEMENT_PISTOL_CLIP, "Data\\Models\\lamp.tkm", "feature", CLIP, "Pistol clip",
         "clip.tkm", false, 0, PHYSICS_PINNED, 12, 1},
        {PLACEMENT_SHOTGUN_CLIP, "Data\\Models\\shells.tkm", "feature", CLIP, "Shotgun clip",
         "shells.tkm", false, 0, PHYSICS_PINNED, 8, 2},
        {PLACEMENT_SNIPER_CLIP, "Data\\Models\\shells.tkm", "feature", CLIP, "Sniper Rifle Clip",
         "sniper.tkm", false, 0, PHYSICS_PINNED, 5, 5},
    };
    uint32_t id = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "class " << c.placement_class << " " << c.model_file
                                        << " named " << c.placement_name);
        const Vector3D at(float(id - 90), 20, 5); // far above the floor: nothing drops
        const WorldFeature record =
            Record(c.placement_class, id, c.model_file, at, c.placement_name);
        Placed_Entity* placed = Create_Placed_Entity(record, world.get());
        auto* item = dynamic_cast<Dynamic_Entity_class*>(placed);
        ASSERT_NE(item, nullptr) << log;
        EXPECT_EQ(Placed_Entity_Map()[id].entity, placed);
        EXPECT_EQ(dynamic_cast<CWeapon*>(item) != nullptr, c.kind == WEAPON);
        EXPECT_EQ(dynamic_cast<AmmoClipItem*>(item) != nullptr, c.kind == CLIP);
        EXPECT_STREQ(item->Name().Text(), c.name);
        ASSERT_NE(item->Model(), nullptr);
        const std::string model = Lower(item->Model()->name.Text());
        EXPECT_GE(model.size(), std::strlen(c.model));
        EXPECT_EQ(model.substr(model.size() - std::min(model.size(), std::strlen(c.model))),
                  c.model);
        EXPECT_EQ(item->Has_Flags(EXEC_SLEEPING), c.asleep);
        const bool by_model =
            c.placement_class == PLACEMENT_ITEM || c.placement_class == PLACEMENT_MARKED_ITEM;
        EXPECT_EQ(item->Has_Flags(EXEC_NO_NAME_HASH), by_model);
        EXPECT_EQ(item->Physics_Flags() & c.physics_set, c.physics_set);
        EXPECT_EQ(item->Physics_Flags() & c.physics_clear, 0u);
        EXPECT_TRUE(item->fields.flags & PLACED_ENTITY_REPLICATED);
        EXPECT_NEAR(item->fields.position.x, at.x, 1e-4f);
        EXPECT_NEAR(item->fields.position.z, at.z, 1e-4f);
        if (c.kind == WEAPON)
            EXPECT_TRUE(item->fields.flags & ITEM_WEAPON_ENTITY_FLAG);
        if (auto* clip = dynamic_cast<AmmoClipItem*>(item)) {
            EXPECT_EQ(clip->cartridges, c.cartridges);
            EXPECT_EQ(clip->ammo_type, c.ammo_type);
        }
        ++id;
    }
    EXPECT_EQ(log.find("makes nothing"), std::string::npos) << log;
}

TEST_F(Item_Placements, AModelNoItemListsOrAClipTheTableLacksMakesNothingAndIsLogged) {
    const int before = Dynamic_Entity_class::Instance_Count();
    for (int placement_class : {PLACEMENT_ITEM, PLACEMENT_MARKED_ITEM}) {
        log.clear();
        const WorldFeature record = Record(placement_class, 50 + uint32_t(placement_class),
                                           "Data\\Models\\crate.tkm", {10, 10, 5});
        EXPECT_EQ(Create_Placed_Entity(record, world.get()), nullptr);
        EXPECT_EQ(Placed_Entity_Map().count(record.id), 0u);
        EXPECT_NE(log.find("crate.tkm"), std::string::npos) << log;
    }
    // Without an item table no clip is known.
    Items_Table().Clear();
    for (int placement_class : {PLACEMENT_PISTOL_CLIP, PLACEMENT_SNIPER_CLIP}) {
        log.clear();
        const WorldFeature record = Record(placement_class, 60 + uint32_t(placement_class),
                                           "Data\\Models\\clip.tkm", {10, 10, 5});
        EXPECT_EQ(Create_Placed_Entity(record, world.get()), nullptr);
        EXPECT_NE(log.find(Clip_Item_Name(placement_class == PLACEMENT_PISTOL_CLIP ? 1 : 5)),
                  std::string::npos)
            << log;
    }
    EXPECT_EQ(Dynamic_Entity_class::Instance_Count(), before);
}

TEST_F(Item_Placements, AClipDropsOntoTheFloorBelowItUnlessItsDescriptorKeepsItThere) {
    // The clip model is a box of rounds: its bottom lies h below its origin.
    const float h = -writers::Item_Shape_Bottom(writers::SHAPE_PISTOL_CLIP);
    const struct {
        float z;        // of the placed origin over the floor at 0
        bool stays;     // its descriptor has PLACED_CLIP_NO_DROP_HULL_FLAG
        float expected; // its origin's height after the placement
    } cases[] = {
        {h + 0.3f, false, h + PLACED_CLIP_DROP_OFFSET}, // 0.3 above: down onto the floor
        {h - 0.2f, false, h + PLACED_CLIP_DROP_OFFSET}, // sunk 0.2 into it: up onto it
        {h + 0.3f, true, h + 0.3f},                     // kept where it was placed
        {h + 1.5f, false, h + 1.5f},                    // the floor out of reach of the search
    };
    CModel* prototype = library->GetModel("Data\\Models\\clip.tkm");
    ASSERT_NE(prototype, nullptr);
    ASSERT_NE(prototype->Body_Desc(), nullptr);
    const uint32_t flags = prototype->Body_Desc()->hull_flags;
    uint32_t id = 200;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "placed at " << c.z << (c.stays ? ", kept" : ""));
        prototype->GetBodyDesc()->hull_flags = c.stays ? flags | PLACED_CLIP_NO_DROP_HULL_FLAG
                                                       : flags & ~PLACED_CLIP_NO_DROP_HULL_FLAG;
        const WorldFeature record =
            Record(PLACEMENT_PISTOL_CLIP, id, "Data\\Models\\clip.tkm", {float(id - 190), 30, c.z});
        auto* clip = dynamic_cast<AmmoClipItem*>(Create_Placed_Entity(record, world.get()));
        ASSERT_NE(clip, nullptr) << log;
        EXPECT_NEAR(clip->fields.position.z, c.expected, 1e-3f);
        EXPECT_NEAR(clip->fields.position.x, float(id - 190), 1e-4f);
        EXPECT_EQ(clip->Physics_Flags() & PHYSICS_PINNED, 0u);
        ++id;
    }
    prototype->GetBodyDesc()->hull_flags = flags;
}

} // namespace
