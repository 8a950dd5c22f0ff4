// The small items in saved games: a picklock, a key with its door (saved after it, so its
// target is resolved after every record is read), a car key and a half-used clip carried in
// an inventory, written and read into a fresh kernel, world and model library, keep every
// field, and saving again gives the same bytes. Damaged item states fail the whole load.
#include "items_fixture.h"

#include "entity/entity_factory.h"
#include "entity/entity_save.h"
#include "entity/save_fixture.h"

#include <algorithm>
#include <string>

using namespace itemfix;

namespace {

using savefix::Bytes;

// The fields of a small item as a saved game should give them back (the key's target by
// name).
struct Picture {
    std::string name, kind, target, description, car_name;
    uint32_t a = 0, b = 0, c = 0;
    bool in_inventory = false;
    uint32_t physics_flags = 0;
    float price = 0;
    bool operator==(const Picture& o) const {
        return name == o.name && kind == o.kind && target == o.target &&
               description == o.description && car_name == o.car_name && a == o.a && b == o.b &&
               c == o.c && in_inventory == o.in_inventory && physics_flags == o.physics_flags &&
               price == o.price;
    }
};

std::ostream& operator<<(std::ostream& out, const Picture& p) {
    return out << p.kind << " '" << p.name << "' (" << p.a << ", " << p.b << ", " << p.c
               << ", target '" << p.target << "', car '" << p.car_name << "', description '"
               << p.description << "', price " << p.price << ")";
}

class SmallItemsSave : public Items_Test {
  protected:
    void SetUp() override {
        Items_Test::SetUp();
        static std::string car_name = "Roadster";
        Item_Services().car_name_of = [](Model_Entity_class&) { return car_name.c_str(); };
        // A stand-in car: a model entity with the car bit.
        kept_car_line =
            Register_Entity_Class(CLASS_CAR, ENTITY_ANY_ITEM_TYPE,
                                  [](uint32_t, const Entity_Create_Info& info) -> ExecuteObject* {
                                      return Car(info.name.Text(), info.space, info.position);
                                  });
    }
    void TearDown() override {
        Register_Entity_Class(CLASS_CAR, ENTITY_ANY_ITEM_TYPE, kept_car_line);
        Item_Services() = Item_Services_Hooks();
        Items_Test::TearDown();
    }
    void Restart() {
        savefix::End_World(library, world, kernel);
        savefix::Start_World(library, world, kernel);
    }
    Picture Picture_Of(Model_Entity_class& e) {
        Picture p;
        p.name = e.Name().Text();
        p.in_inventory = e.inventory != nullptr;
        p.price = e.price;
        if (auto* body = dynamic_cast<Dynamic_Entity_class*>(&e))
            p.physics_flags = body->Physics_Flags();
        if (auto* clip = dynamic_cast<AmmoClipItem*>(&e)) {
            p.kind = "clip";
            p.a = clip->cartridges, p.b = clip->second_value, p.c = clip->ammo_type;
        } else if (auto* lock = dynamic_cast<PicklockItem*>(&e)) {
            p.kind = "picklock";
            p.a = lock->kind, p.b = lock->level;
        } else if (auto* key = dynamic_cast<DoorKeyItem*>(&e)) {
            p.kind = "key";
            p.a = key->car_key;
            p.car_name = key->car_name.Text();
            if (key->item_description)
                p.description = key->item_description->Text();
            savefix::For_Each_Object(*kernel, [&](ExecuteObject* o) {
                if (Model_Entity_class* t = Model_Entity_class::From_Execute(o))
                    if (key->Fits(*t))
                        p.target += t->Name().Text();
            });
        } else {
            p.kind = "other";
        }
        return p;
    }
    std::vector<Picture> Pictures() {
        std::vector<Picture> out;
        savefix::For_Each_Object(*kernel, [&](ExecuteObject* o) {
            if (Model_Entity_class* e = Model_Entity_class::From_Execute(o))
                out.push_back(Picture_Of(*e));
        });
        std::sort(out.begin(), out.end(),
                  [](const Picture& a, const Picture& b) { return a.name < b.name; });
        return out;
    }
    Bytes Save() { return savefix::Save_Bytes(root, *kernel); }
    static Model_Entity_class* Car(const char* name, Space_class* space, const Vector3D* at) {
        auto* car =
            new Model_Entity_class("crate.tkm", name, space, 0, at, nullptr, nullptr, 10, 0);
        car->Set_Type_Bits(uint16_t(car->Type_Bits() | CLASS_CAR));
        return car;
    }
    Entity_Class_Maker kept_car_line = nullptr;

    // The scene in the order a load makes it again, so that the ids agree.
    void Build_Scene() {
        Vector3D at(1, 2, 0);
        auto* lock = new PicklockItem("crate.tkm", "Alarm picklock, level 3", world.get(), 0, &at,
                                      nullptr, nullptr, 10, 0);
        lock->Set(PICKLOCK_ALARM, 3);
        auto* key =
            new DoorKeyItem("crate.tkm", "key", world.get(), 0, &at, nullptr, nullptr, 10, 0);
        auto* car_key =
            new DoorKeyItem("crate.tkm", "car key", world.get(), 0, &at, nullptr, nullptr, 10, 0);
        auto* holder = new Model_Entity_class("door.tkm", "holder", world.get(), 0, &at, nullptr,
                                              nullptr, 10, 0);
        auto* clip = new AmmoClipItem("clip.tkm", "Pistol clip", world.get(), 0, &at, nullptr,
                                      nullptr, 10, 0);
        auto* door = new Model_Entity_class("door.tkm", "Front door", world.get(), 0, &at, nullptr,
                                            nullptr, 10, 0);
        door->price = 40;
        Model_Entity_class* car = Car("Car", world.get(), &at);
        key->SetDoor(*door); // saved before its door
        car_key->SetDoor(*car);
        clip->cartridges = 5; // half used
        ASSERT_TRUE(Add_To_Part_Inventory(*holder, 0, *clip));
    }
};

TEST_F(SmallItemsSave, PicklockKeysAndAHalfUsedClipKeepEveryField) {
    Build_Scene();
    const std::vector<Picture> before = Pictures();
    ASSERT_EQ(before.size(), 7u);
    const Bytes first = Save();

    Restart();
    const std::vector<Model_Entity_class*> loaded = savefix::Load_Bytes(first);
    EXPECT_EQ(loaded.size(), 6u) << "the clip is inside its holder's record";
    EXPECT_EQ(Pictures(), before);
    // Spot checks of what a load without the items' own state lost.
    for (const Picture& p : Pictures()) {
        if (p.kind == "picklock") {
            EXPECT_EQ(p.a * 10 + p.b, 33u) << "kind and level";
        }
        if (p.name == "Key of the Front door") {
            EXPECT_EQ(p.target, "Front door");
        }
        if (p.kind == "clip") {
            EXPECT_EQ(p.a, 5u) << "a used clip stays used";
        }
    }
    // The loaded game saved and loaded again in a fresh world saves the same bytes (a fresh
    // entity's spatial flags differ from a placed one's, so the first save is not compared).
    const Bytes second = Save();
    EXPECT_EQ(second.size(), first.size());
    Restart();
    savefix::Load_Bytes(second);
    EXPECT_EQ(Pictures(), before);
    EXPECT_EQ(Save(), second) << "saving again gives the same bytes";
}

TEST_F(SmallItemsSave, AKeyWhoseTargetWasNotSavedFitsNothing) {
    auto* key =
        new DoorKeyItem("crate.tkm", "key", world.get(), 0, nullptr, nullptr, nullptr, 10, 0);
    auto* door = new Model_Entity_class("door.tkm", "Gone door", world.get(), 0, nullptr, nullptr,
                                        nullptr, 10, 0);
    key->SetDoor(*door);
    door->fields.flags |= ENTITY_NOT_SAVED;
    const Bytes bytes = Save();
    Restart();
    ASSERT_EQ(savefix::Load_Bytes(bytes).size(), 1u);
    auto* loaded = dynamic_cast<DoorKeyItem*>(
        Model_Entity_class::From_Execute(savefix::Find_Object(*kernel, "Key of the Gone door")));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->target_id, 0u);
    EXPECT_STREQ(loaded->item_description->Text(), "This is the key of the Gone door");
}

TEST_F(SmallItemsSave, DamagedItemStatesFailTheWholeLoad) {
    auto* lock =
        new PicklockItem("crate.tkm", "lock", world.get(), 0, nullptr, nullptr, nullptr, 10, 0);
    lock->Set(1, 4);
    const Bytes lock_bytes = Save();
    delete lock;
    auto* key =
        new DoorKeyItem("crate.tkm", "key", world.get(), 0, nullptr, nullptr, nullptr, 10, 0);
    const Bytes key_bytes = Save();
    delete key;
    // The item state is the last bytes of a lone record: picklock kind, level, end byte; key
    // target id, car key byte, car name length, own-description byte, end byte.
    struct Case {
        const char* what;
        const Bytes* bytes;
        size_t from_end; // the byte changed, counted from the end (1: the last)
        int value;       // -1: the record is cut before that byte
        const char* text;
    } cases[] = {
        {"picklock end byte", &lock_bytes, 1, 0x96, "end"},
        {"picklock cut short", &lock_bytes, 3, -1, "cut short"},
        {"key car-key byte", &key_bytes, 7, 2, "flag byte"},
        {"key own-description byte", &key_bytes, 2, 7, "flag byte"},
        {"key cut short", &key_bytes, 8, -1, "cut short"},
        {"key car name", &key_bytes, 6, -1, "bad text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = Damaged_Load_Text(*c.bytes, c.from_end, c.value);
        EXPECT_NE(text.find(c.text), std::string::npos) << text;
        EXPECT_EQ(savefix::Object_Count(*kernel), 0) << "the load leaves nothing behind";
    }
    EXPECT_EQ(savefix::Load_Bytes(lock_bytes).size(), 1u) << "the undamaged record loads";
}

} // namespace
