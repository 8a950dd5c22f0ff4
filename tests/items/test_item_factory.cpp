// The item factory: the class an item name and type make, picklocks' kinds and levels from
// their names, clips of each ammunition type from the item table with their cartridges from
// the clip model, weapons through the installed weapon class, and the entity factory's lines
// for the small items.
#include "items_fixture.h"

#include "entity/entity_factory.h"
#include "items/item_factory.h"

#include <typeinfo>

using namespace itemfix;

namespace {

// The expected and observed classes of the case tables; Made_Of yields one of these for an entity,
// so a row can be compared with a single EXPECT_EQ.
enum Made { PLAIN, CLIP, PICKLOCK, KEY, WEAPON };

// Tells the item classes by dynamic_cast, but a weapon by its entity flag, since the weapon class
// is whatever a hook installs. The entity must not be null: the casts and the flag test let a null
// through, and typeid on it then throws std::bad_typeid.
Made Made_Of(Dynamic_Entity_class* e) {
    if (dynamic_cast<AmmoClipItem*>(e))
        return CLIP;
    if (dynamic_cast<PicklockItem*>(e))
        return PICKLOCK;
    if (dynamic_cast<DoorKeyItem*>(e))
        return KEY;
    if (e && (e->fields.flags & ITEM_WEAPON_ENTITY_FLAG))
        return WEAPON;
    // The dynamic type has to be exactly Dynamic_Entity_class. A Test_Weapon without the weapon
    // flag, or any other subclass, fails here instead of passing quietly as PLAIN.
    EXPECT_EQ(typeid(*e), typeid(Dynamic_Entity_class));
    return PLAIN;
}

// A minimal weapon class for the factory's hook: it inherits the constructors and differs from a
// plain item only in the item type it reports.
class Test_Weapon : public Dynamic_Entity_class {
  public:
    using Dynamic_Entity_class::Dynamic_Entity_class;
    uint32_t GetItemType() override { return ITEM_TYPE_WEAPON; }
};

// Has the signature of the make_weapon hook, which carries fewer arguments than the constructor;
// the remaining ones are fixed here. The entity comes from new, and the test that asked for it
// deletes it.
Dynamic_Entity_class* Make_Test_Weapon(const char* model_file, const char* name, Space_class* space,
                                       uint16_t flags, const Vector3D* position,
                                       const Matrix3D* orientation) {
    return new Test_Weapon(model_file, name, space, flags, position, orientation, nullptr, 10, -1);
}

class ItemFactory : public Items_Test {
  protected:
    void TearDown() override {
        // The hooks outlive a test, so they go back to their defaults here. Otherwise make_weapon
        // would stay installed and the test of weapons without a weapon class would depend on the
        // order of the tests.
        Item_Factory() = Item_Factory_Hooks();
        Items_Test::TearDown();
    }
};

TEST_F(ItemFactory, NamesAndTypesChooseTheClass) {
    // Without this hook the weapon rows below would come out as PLAIN.
    Item_Factory().make_weapon = Make_Test_Weapon;
    // kind and level are compared only when a picklock was made, so the zeros of other rows are
    // unused. The rows fix how types combine: ITEM_AMMO with ITEM_DEVICE makes a plain item, while
    // ITEM_EXPLOSIVE_WEAPON with ITEM_DEVICE still makes a weapon. In names, "level" without a
    // number gives level 0, but a name without the level part is no picklock at all.
    struct Case {
        const char* name;
        uint32_t type;
        bool plain;
        Made made;
        uint32_t kind, level;
    } cases[] = {
        {"Mechanical picklock, level 2", ITEM_DEVICE, false, PICKLOCK, 1, 2},
        {"Electrical picklock, level 5", ITEM_NO_TYPE, false, PICKLOCK, 2, 5},
        {"Alarm picklock, level 3", ITEM_DEVICE, false, PICKLOCK, 3, 3},
        {"alarm PICKLOCK, level 2", ITEM_DEVICE, false, PICKLOCK, 3, 2},
        {"Alarm picklock, level", ITEM_DEVICE, false, PICKLOCK, 3, 0},
        {"Alarm picklock, level 9", ITEM_AMMO, false, PICKLOCK, 3, 9}, // the name comes first
        {"Alarm picklock, level 3", ITEM_DEVICE, true, PLAIN, 0, 0},   // plain wins
        {"Alarm picklock", ITEM_DEVICE, false, PLAIN, 0, 0},
        {"Pistol clip", ITEM_AMMO, false, CLIP, 0, 0},
        {"Pistol clip", ITEM_AMMO | ITEM_DEVICE, false, PLAIN, 0, 0},
        {"Pistol", ITEM_SHORT_DISTANCE_WEAPON, false, WEAPON, 0, 0},
        {"Rifle", ITEM_LONG_DISTANCE_WEAPON, false, WEAPON, 0, 0},
        {"Grenade", ITEM_EXPLOSIVE_WEAPON | ITEM_DEVICE, false, WEAPON, 0, 0},
        {"Pistol", ITEM_SHORT_DISTANCE_WEAPON, true, PLAIN, 0, 0},
        {"Helmet", ITEM_HEAD_ARMOR, false, PLAIN, 0, 0},
        {"Thing", ITEM_NO_TYPE, false, PLAIN, 0, 0},
    };
    const Vector3D at(1, 2, 3);
    // A turn of half a radian makes the element [0][1] about 0.48 in size, where an unrotated
    // matrix has 0, so checking that one element is enough to show that the orientation was passed
    // on.
    const Matrix3D turn = Matrix3D::Rotation_Z(0.5f);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << ", type " << c.type << ", plain " << c.plain);
        Dynamic_Entity_class* e =
            CreateItemByName("crate.tkm", c.name, world.get(), 0, &at, &turn, c.plain, c.type);
        ASSERT_TRUE(e);
        EXPECT_EQ(Made_Of(e), c.made);
        EXPECT_STREQ(e->Name().Text(), c.name);
        EXPECT_TRUE(physfix::Near(e->fields.position, at));
        EXPECT_NEAR(e->fields.orientation.m[0][1], turn.m[0][1], 1e-6f);
        if (auto* p = dynamic_cast<PicklockItem*>(e)) {
            EXPECT_EQ(p->kind, c.kind);
            EXPECT_EQ(p->level, c.level);
            EXPECT_EQ(p->GetItemType(), ITEM_TYPE_PICKLOCK);
        }
        if (c.made == WEAPON) {
            EXPECT_TRUE(e->model_flags & ENTITY_MODEL_STORED) << "a weapon is made stored";
        }
        delete e;
    }
}

// With no make_weapon installed a weapon type falls back to a plain item rather than to null.
// Position and orientation may both be null.
TEST_F(ItemFactory, WeaponsWithoutAWeaponClassArePlainItems) {
    Dynamic_Entity_class* e = CreateItemByName("crate.tkm", "Pistol", world.get(), 0, nullptr,
                                               nullptr, false, ITEM_SHORT_DISTANCE_WEAPON);
    EXPECT_EQ(Made_Of(e), PLAIN);
    delete e;
}

TEST_F(ItemFactory, ClipsOfEachAmmunitionTypeComeFromTheItemTable) {
    // One record per clip name, all with the same model file. CreateClipItem turns the ammunition
    // type into a name and takes the model file from the record of that name.
    std::string text = "ITEMS\n";
    for (const char* name :
         {"Pistol clip", "Shotgun clip", "Smg Clip", "Machine Gun Clip", "Sniper Rifle Clip",
          "Minigun clip", "Grenade launcher clip", "Auto Rocket Launcher Ammo", "Grenade Box"})
        text += std::string("Name = ") + name + "\nType = Ammo\nInventoryFile = clip.tkm\n";
    // Written with a small "data" and a slash but loaded as "Data\\Items.dat", so the load also
    // relies on paths being matched without regard to case or slash direction.
    root.Write_File("data/Items.dat", text);
    ASSERT_TRUE(Items_Table().Load("Data\\Items.dat"));
    // The ammunition types 0 to 12 and the clip each makes (none: no clip).
    const std::pair<uint32_t, const char*> clips[] = {
        {0, nullptr},
        {1, "Pistol clip"},
        {2, "Shotgun clip"},
        {3, "Smg Clip"},
        {4, "Machine Gun Clip"},
        {5, "Sniper Rifle Clip"},
        {6, "Minigun clip"},
        {7, "Grenade launcher clip"},
        {8, "Grenade launcher clip"},
        {9, "Auto Rocket Launcher Ammo"},
        {10, "Grenade Box"},
        {11, nullptr},
        {0xFFFFFFFFu, nullptr},
    };
    // Name and model file are left unset, as the clip must get both from the table. The info keeps
    // only a pointer to the position, so `at` has to live as long as the info is used.
    Entity_Create_Info info(CLASS_DYNAMIC_ENTITY);
    const Vector3D at(4, 5, 6);
    info.space = world.get();
    info.position = &at;
    for (const auto& [type, name] : clips) {
        SCOPED_TRACE(testing::Message() << "ammo type " << type);
        Dynamic_Entity_class* clip = CreateClipItem(type, info);
        if (!name) {
            EXPECT_EQ(clip, nullptr);
            continue;
        }
        ASSERT_TRUE(clip);
        auto* c = dynamic_cast<AmmoClipItem*>(clip);
        ASSERT_TRUE(c);
        EXPECT_STREQ(c->Name().Text(), name);
        EXPECT_STREQ(c->Secondary_Name()->Text(), "clip.tkm");
        EXPECT_TRUE(physfix::Near(c->fields.position, at));
        // Every clip of the clip model holds what its body record says.
        EXPECT_EQ(c->cartridges, 12u);
        EXPECT_EQ(c->second_value, 3u);
        // The type comes from the model's record, not from the type asked for: a clip made for
        // type 9 also says 1 here, because every record names clip.tkm.
        EXPECT_EQ(c->ammo_type, 1u);
        delete clip;
    }
    Items_Table().Clear();
    EXPECT_EQ(CreateClipItem(1, info), nullptr) << "no table: no clip";
}

TEST_F(ItemFactory, ClipsTakeTheirCountsFromTheClipModelOnly) {
    // The three numbers are the cartridges, the second value and the ammunition type. Negative
    // counts must become 0; stored unsigned as they are, -5 would turn into 4294967291 cartridges.
    root.Write_File("data/models/minus.tkm", writers::Tkm_Bytes(Clip_Model(-5, -1, 4)));
    struct Case {
        const char* model_file;
        uint32_t cartridges, second_value, ammo_type;
    } cases[] = {
        {"clip.tkm", 12, 3, 1},
        {"crate.tkm", 0, 0, 0}, // no clip record
        {"minus.tkm", 0, 0, 4}, // negative counts
    };
    for (const Case& c : cases) {
        AmmoClipItem clip(c.model_file, "Pistol clip", world.get(), 0, nullptr, nullptr, nullptr,
                          10, 0);
        EXPECT_EQ(clip.cartridges, c.cartridges) << c.model_file;
        EXPECT_EQ(clip.second_value, c.second_value) << c.model_file;
        EXPECT_EQ(clip.ammo_type, c.ammo_type) << c.model_file;
    }
}

// Each row uses the same clip model, so only the item type can decide the class. Type 7 and
// ITEM_TYPE_WEAPON both give a plain entity on this path.
TEST_F(ItemFactory, EntityFactoryMakesTheSmallItemsByItemType) {
    struct Case {
        uint32_t item_type;
        Made made;
    } cases[] = {{ITEM_TYPE_CLIP, CLIP},
                 {ITEM_TYPE_PICKLOCK, PICKLOCK},
                 {ITEM_TYPE_DOOR_KEY, KEY},
                 {ITEM_TYPE_PLAIN, PLAIN},
                 {7, PLAIN},
                 {ITEM_TYPE_WEAPON, PLAIN}};
    for (const Case& c : cases) {
        Entity_Create_Info info(CLASS_MODEL_ENTITY | CLASS_DYNAMIC_ENTITY);
        info.model_file = String_class("clip.tkm");
        info.name = String_class("item");
        info.space = world.get();
        ExecuteObject* o =
            CreateEntity(CLASS_MODEL_ENTITY | CLASS_DYNAMIC_ENTITY, c.item_type, info);
        auto* e = Dynamic_Entity_class::From_Execute(o);
        ASSERT_TRUE(e) << "item type " << c.item_type;
        EXPECT_EQ(Made_Of(e), c.made) << "item type " << c.item_type;
        if (c.made != PLAIN) {
            EXPECT_EQ(e->GetItemType(), c.item_type);
        }
        delete e;
    }
}

TEST_F(ItemFactory, EntitiesTakeTheRecordOfTheirNameAndModelFile) {
    // The record lists two model files, and either one matches. "CLIP.tkm" is found for clip.tkm,
    // so file names ignore case, while the last row shows that item names do not.
    root.Write_File("data/Items.dat",
                    std::string("ITEMS\nName = Pistol clip\nFile = crate.tkm\nFile = CLIP.tkm\n"
                                "MissionPrice = 35\nDescription = \"Nine rounds.\"\n"));
    ASSERT_TRUE(Items_Table().Load("Data\\Items.dat"));
    // Installing the table's services replaces the shared entity services, so the former ones are
    // kept and put back at the end.
    const Model_Entity_Services kept = Entity_Services();
    Install_Item_Table_Services();
    struct Case {
        const char* model_file;
        const char* name;
        bool found;
    } cases[] = {
        {"clip.tkm", "Pistol clip", true},
        {"crate.tkm", "Pistol clip", true},
        {"door.tkm", "Pistol clip", false}, // a record of the name, not of the model
        {"clip.tkm", "pistol clip", false},
    };
    for (const Case& c : cases) {
        Model_Entity_class e(c.model_file, c.name, world.get(), 0, nullptr, nullptr, nullptr, 10,
                             0);
        const CItemInfo* record = Items_Table().Find("Pistol clip");
        // Compares addresses, not text: the entity points at the description inside the table's
        // record, so that record has to outlive the entity's use of it.
        EXPECT_EQ(e.item_description, c.found ? &record->description : nullptr)
            << c.model_file << " " << c.name;
        if (c.found) {
            EXPECT_EQ(e.price, 35.0f);
        }
    }
    Entity_Services() = kept;
}

TEST_F(ItemFactory, KeysFitTheirDoorByIdAndTheirCarByName) {
    // Static because the hook's lambda captures nothing and can reach only static storage.
    // Changing the string later changes the car's name as the hook reports it.
    static std::string car_name;
    Item_Services().car_name_of = [](Model_Entity_class&) { return car_name.c_str(); };
    Model_Entity_class door("door.tkm", "Front door", world.get(), 0, nullptr, nullptr, nullptr, 10,
                            0);
    door.price = 77;
    Model_Entity_class other("door.tkm", "Back door", world.get(), 0, nullptr, nullptr, nullptr, 10,
                             0);
    Model_Entity_class car("crate.tkm", "Car", world.get(), 0, nullptr, nullptr, nullptr, 10, 0);
    // This bit makes SetDoor treat the entity as a car and add the hook's name after " #".
    car.Set_Type_Bits(uint16_t(car.Type_Bits() | CLASS_CAR));

    DoorKeyItem key("crate.tkm", "key", world.get(), 0, nullptr, nullptr, nullptr, 10, 0);
    EXPECT_FALSE(key.Fits(door)) << "a new key fits nothing";
    key.SetDoor(door);
    EXPECT_STREQ(key.Name().Text(), "Key of the Front door");
    ASSERT_TRUE(key.item_description);
    EXPECT_STREQ(key.item_description->Text(), "This is the key of the Front door");
    EXPECT_TRUE(key.fields.flags & ENTITY_OWN_DESCRIPTION);
    EXPECT_EQ(key.price, 77.0f);
    EXPECT_TRUE(key.Fits(door));
    EXPECT_FALSE(key.Fits(other));

    car_name = "Roadster";
    // The same key is set a second time, which replaces its first door: it fits the car now and no
    // longer fits door.
    key.SetDoor(car);
    EXPECT_STREQ(key.Name().Text(), "Key of the Car #Roadster");
    EXPECT_STREQ(key.item_description->Text(), "This is the key of the Car #Roadster");
    EXPECT_EQ(key.car_key, 1);
    EXPECT_TRUE(key.Fits(car));
    EXPECT_FALSE(key.Fits(door));
    car_name = "Van"; // same id, another car name
    // Fits asks the hook for the name again, so "Van" no longer agrees with the "Roadster" the key
    // was set with, although the car itself is unchanged.
    EXPECT_FALSE(key.Fits(car));
    // The fixture's TearDown resets only the factory hooks, so the item services are put back
    // here.
    Item_Services() = Item_Services_Hooks();
}

} // namespace
