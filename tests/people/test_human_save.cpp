// The human's saved state and its armour: a human with queued requests of every argument kind,
// its targets, a car and a worn suit goes through a saved game into a fresh world and comes back
// with equal state, the same references and the same bytes; the car, passenger and armour bits
// wait for the re-attachment; damaged records fail the load with a clear text. A suit is worn
// on the "Armor link" and follows the body; taking it off or its destruction forgets it.
#include "people_fixture.h"

#include "entity/entity_factory.h"
#include "entity/entity_replication.h"
#include "entity/entity_save.h"
#include "entity/save_fixture.h"

#include <cstring>
#include <functional>

using namespace peoplefix;
using savefix::Bytes;

namespace {

std::string Name_Of(const Model_Entity_class* e) {
    return e ? e->Name().Text() : "-";
}

// What the saved game must give back of a human, as text.
std::string Human_Text(const CHuman& h) {
    std::string s = test::Format("%s state %08x controllers %08x", h.Name().Text(), h.state,
                                 h.controller_flags);
    s += " weapon " + Name_Of(h.weapon) + " armour " + Name_Of(h.armour) + " helmet " +
         Name_Of(h.helmet) + " car " + Name_Of(h.car) + " head " + Name_Of(h.head_target) +
         " aim " + Name_Of(h.aim_target) + "\n";
    for (const HumanActionRequest& r : h.Requests())
        s += test::Format("  request %u channel %u value %g words %u %u byte %u name '%s' ", r.type,
                          r.channel, r.value, r.words[0], r.words[1], r.byte, r.name.c_str()) +
             "entity " + Name_Of(r.entity) + "\n";
    return s;
}

CHuman* Find_Human(const Base_server& kernel, const char* name) {
    return CHuman::From_Execute(savefix::Find_Object(kernel, name));
}

// The factory makes people of the classes built on the body; this one stands for them.
class Saved_Person : public CHuman {
  public:
    Saved_Person(const char* model_file, const char* name, Space_class* space,
                 uint16_t kernel_flags, const Vector3D* position, const Matrix3D* orientation)
        : CHuman(model_file, name, space, kernel_flags, position, orientation, nullptr, 10, 0) {
        Set_Type_Bits(uint16_t(Type_Bits() | CLASS_NPC_HUMAN));
        class_bits = Type_Bits();
    }
};

ExecuteObject* Make_Person(uint32_t, const Entity_Create_Info& info) {
    return new Saved_Person(info.model_file.Text(), info.name.Text(), info.space, info.kernel_flags,
                            info.position, info.orientation);
}

} // namespace

class Human_Save : public People_Test {
  protected:
    void SetUp() override {
        People_Test::SetUp();
        saved_replication = Replication_Services();
        Install_Physical_Entities();
        saved_maker = Register_Entity_Class(CLASS_NPC_HUMAN, ENTITY_ANY_ITEM_TYPE, Make_Person);
    }
    void TearDown() override {
        People_Test::TearDown();
        Replication_Services() = saved_replication;
        Register_Entity_Class(CLASS_NPC_HUMAN, ENTITY_ANY_ITEM_TYPE, saved_maker);
    }
    Entity_Class_Maker saved_maker = nullptr;
    void Restart() {
        CHumanActionTable::Reset_All();
        savefix::End_World(library, world, kernel);
        savefix::Start_World(library, world, kernel);
    }
    Model_Entity_class* Prop(const char* name, Vector3D at) {
        return new Model_Entity_class("box.tkm", name, world.get(), 0, &at, nullptr, nullptr, 10,
                                      0);
    }
    // A human with every kind of queued request and its references.
    CHuman* Build() {
        Model_Entity_class* target = Prop("Target", Vector3D(10, 0, 0));
        Model_Entity_class* car = Prop("Car", Vector3D(0, 10, 0));
        const Vector3D at(1, 2, 0);
        CHuman* h = new Saved_Person("human.tkm", "Walker", world.get(), 0, &at, nullptr);
        h->state = HUMAN_CROUCHED | HUMAN_AIM_ON | HUMAN_IN_CAR | HUMAN_PASSENGER | HUMAN_MARKED;
        h->controller_flags = CONTROL_AIM_WEAPON | CONTROL_HEAD_POINT;
        // Kept as the controllers and cars keep them: watched.
        h->aim_target = target;
        h->head_target = target;
        h->car = car;
        target->Set_Flags(EXEC_WATCHED);
        car->Set_Flags(EXEC_WATCHED);
        const auto request = [&](uint32_t type, uint32_t channel) {
            HumanActionRequest r;
            r.type = type;
            r.channel = channel;
            return r;
        };
        HumanActionRequest r = request(4, HUMAN_CHANNEL_MOVEMENT);
        r.value = 1.25f;
        h->RequestAction(r);
        r = request(10, HUMAN_CHANNEL_GESTURE);
        r.words[0] = 7, r.words[1] = 9;
        h->RequestAction(r);
        r = request(HUMAN_REQUEST_DRAW_WEAPON, HUMAN_CHANNEL_WEAPON);
        r.name = "Pistol";
        h->RequestAction(r);
        r = request(HUMAN_REQUEST_ENTER_CAR, HUMAN_CHANNEL_MOVEMENT);
        r.entity = car;
        h->RequestAction(r);
        r = request(35, HUMAN_CHANNEL_STANCE);
        r.byte = 3;
        h->RequestAction(r);
        h->RequestAction(request(7, HUMAN_CHANNEL_GESTURE));
        return h;
    }
    Entity_Replication_Services saved_replication;
};

TEST_F(Human_Save, A_Human_With_Queued_Requests_Round_Trips) {
    CHuman* h = Build();
    std::string expected = Human_Text(*h);
    // The car and passenger ride come back by re-attachment, not from the record.
    const uint32_t kept = h->state & ~(HUMAN_IN_CAR | HUMAN_PASSENGER);
    expected.replace(expected.find(test::Format("%08x", h->state)), 8, test::Format("%08x", kept));
    const Bytes first = savefix::Save_Bytes(root, *kernel);

    Restart();
    savefix::Load_Bytes(first);
    CHuman* loaded = Find_Human(*kernel, "Walker");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(Human_Text(*loaded), expected);
    EXPECT_FALSE(loaded->state & (HUMAN_IN_CAR | HUMAN_PASSENGER | HUMAN_ARMOURED));
    // A loaded game saved again, loaded and saved again gives the same bytes (the first load
    // marks its entities loaded).
    const Bytes second = savefix::Save_Bytes(root, *kernel);
    EXPECT_EQ(second.size(), first.size());
    Restart();
    savefix::Load_Bytes(second);
    loaded = Find_Human(*kernel, "Walker");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(Human_Text(*loaded), expected);
    EXPECT_EQ(savefix::Save_Bytes(root, *kernel), second);

    // The loaded references are watched: the car's end clears the car and the request's car.
    Model_Entity_class* car =
        Model_Entity_class::From_Execute(savefix::Find_Object(*kernel, "Car"));
    ASSERT_NE(car, nullptr);
    delete car;
    EXPECT_EQ(loaded->car, nullptr);
    EXPECT_EQ(loaded->Requests()[3].entity, nullptr);
}

TEST_F(Human_Save, Damaged_Records_Fail_The_Load) {
    Build();
    const Bytes good = savefix::Save_Bytes(root, *kernel);
    // The human's own state starts after its physical state; find the request count by the
    // state word, controller flags and six save ids that precede it.
    CHuman* h = Find_Human(*kernel, "Walker");
    ASSERT_NE(h, nullptr);
    const uint32_t saved_state = h->state & ~(HUMAN_IN_CAR | HUMAN_PASSENGER | HUMAN_ARMOURED);
    size_t at = 0;
    for (size_t i = 0; i + 8 <= good.size(); ++i)
        if (std::memcmp(&good[i], &saved_state, 4) == 0 &&
            std::memcmp(&good[i + 4], &h->controller_flags, 4) == 0)
            at = i;
    ASSERT_NE(at, 0u);
    const size_t count_at = at + 8 + 6 * 4;
    const size_t name_length_at = count_at + 4 + (8 + 4) + (8 + 8) + 8;

    struct Case {
        const char* what;
        std::function<Bytes()> bytes;
        const char* text;
    } cases[] = {
        {"cut in the human state", [&] { return Bytes(good.begin(), good.begin() + long(at) + 6); },
         "cut short"},
        {"a huge request count",
         [&] {
             Bytes b = good;
             const uint32_t huge = 0x7FFFFFFF;
             std::memcpy(&b[count_at], &huge, 4);
             return b;
         },
         "request count"},
        {"an over-long name",
         [&] {
             Bytes b = good;
             const uint32_t length = 100000;
             std::memcpy(&b[name_length_at], &length, 4);
             return b;
         },
         "a name of 100000 bytes"},
    };
    for (const Case& c : cases) {
        Restart();
        const std::string text = savefix::Failed_Load_Text(c.bytes());
        EXPECT_NE(text.find("Walker"), std::string::npos) << c.what << ": " << text;
        EXPECT_NE(text.find(c.text), std::string::npos) << c.what << ": " << text;
        EXPECT_EQ(savefix::Object_Count(*kernel), 0) << c.what;
    }
}

TEST_F(Human_Save, A_Suit_Is_Worn_On_Its_Link_And_Follows_The_Body) {
    CHuman* h = Human("Wearer", Vector3D(3, 4, 0));
    auto* suit = new Dynamic_Entity_class("box.tkm", "Suit", world.get(), 0, nullptr, nullptr,
                                          nullptr, 10, 0);
    Carry(*h, *suit);
    h->PutOnArmour(suit, true);
    EXPECT_EQ(h->armour, suit);
    EXPECT_TRUE(h->state & HUMAN_ARMOURED);
    EXPECT_EQ(suit->Parent(), h);
    EXPECT_EQ(h->Model()->FindNode("Armor link", false)->index, suit->Link_Index());
    EXPECT_TRUE(Carried_By(*h).empty());
    EXPECT_TRUE(suit->fields.flags & ENTITY_NO_REATTACH);
    EXPECT_FALSE(suit->fields.flags & ENTITY_PASSIVE);
    // The suit follows the body through the human's link step.
    h->fields.position = Vector3D(6, 1, 0);
    h->Execute(1.0f / 30.0f);
    EXPECT_EQ(suit->fields.position, h->fields.position);

    // Off into the inventory.
    h->TakeOffArmour(true);
    EXPECT_EQ(h->armour, nullptr);
    EXPECT_FALSE(h->state & HUMAN_ARMOURED);
    EXPECT_EQ(suit->Parent(), nullptr);
    EXPECT_EQ(Carried_By(*h), std::vector<Model_Entity_class*>{suit});

    // Worn again and destroyed: forgotten.
    h->PutOnArmour(suit, true);
    EXPECT_TRUE(Carried_By(*h).empty());
    delete suit;
    EXPECT_EQ(h->armour, nullptr);
    EXPECT_FALSE(h->state & HUMAN_ARMOURED);

    // A helmet on its link.
    auto* helmet = new Dynamic_Entity_class("box.tkm", "helmet", world.get(), 0, nullptr, nullptr,
                                            nullptr, 10, 0);
    h->PutOnHelmet(helmet);
    EXPECT_EQ(h->helmet, helmet);
    EXPECT_EQ(h->Model()->FindNode("Helmet link", false)->index, helmet->Link_Index());
}

TEST_F(Human_Save, The_Best_Armour_Is_Worn_On_The_First_Frame) {
    CHuman* h = Human("Soldier");
    // Each item its own model file, with the protection as its body's hit points.
    const auto item = [&](const char* name, int32_t protection, bool suit) {
        const std::string file = std::string(name) + ".tkm";
        writers::Tkm_Model m = writers::Box_Prop();
        m.body_desc = writers::Physical_Body_Desc(5.0f, {1, 1, 1}, protection);
        root.Write_File("data/models/" + file, writers::Tkm_Bytes(m));
        auto* e = new Dynamic_Entity_class(file.c_str(), name, world.get(), 0, nullptr, nullptr,
                                           nullptr, 10, 0);
        CBodyDesc* body = e->Model()->GetBodyDesc();
        EXPECT_NE(body, nullptr) << name;
        if (body && suit)
            body->hull_flags |= HUMAN_SUIT_BODY_FLAG;
        Carry(*h, *e);
        return e;
    };
    item("light_suit", 50, true);
    Model_Entity_class* heavy = item("heavy_suit", 200, true);
    item("helmet_small", 10, false);
    Model_Entity_class* big = item("helmet_big", 30, false);
    item("hat", 90, false); // not a helmet by its name
    h->Execute(1.0f / 30.0f);
    EXPECT_EQ(h->armour, heavy);
    EXPECT_EQ(h->helmet, big);
    // Only the first frame equips.
    h->TakeOffArmour(false);
    h->Execute(1.0f / 30.0f);
    EXPECT_EQ(h->armour, nullptr);
}

TEST_F(Human_Save, Armour_And_Weapon_Are_Worn_And_Held_Again_After_A_Load) {
    const Vector3D at(4, 0, 0);
    CHuman* h = new Saved_Person("human.tkm", "Walker", world.get(), 0, &at, nullptr);
    auto* suit = new Dynamic_Entity_class("box.tkm", "Suit", world.get(), 0, nullptr, nullptr,
                                          nullptr, 10, 0);
    h->PutOnArmour(suit, true);
    Give_Weapon(*h);
    h->DrawWeapon("Pistol");
    Frames(*h, 12);
    ASSERT_TRUE(h->state & HUMAN_ARMOURED);
    const Bytes first = savefix::Save_Bytes(root, *kernel);

    Restart();
    std::vector<Model_Entity_class*> top;
    {
        // Read the records alone: before the re-attachment the armour bit is not set.
        FileClass file("save.bin", FILE_READ, first.data(), int(first.size()));
        uint32_t count = 0;
        ASSERT_TRUE(file.Read_UInt32(count));
        for (uint32_t i = 0; i < count; ++i)
            top.push_back(LoadEntity(file));
    }
    CHuman* loaded = Find_Human(*kernel, "Walker");
    ASSERT_NE(loaded, nullptr);
    EXPECT_FALSE(loaded->state & HUMAN_ARMOURED);
    ASSERT_NE(loaded->armour, nullptr);
    ASSERT_NE(loaded->weapon, nullptr);
    loaded->OnGameLoaded();
    EXPECT_TRUE(loaded->state & HUMAN_ARMOURED);
    EXPECT_EQ(loaded->armour->Parent(), loaded);
    EXPECT_EQ(loaded->Model()->FindNode("Armor link", false)->index, loaded->armour->Link_Index());
    EXPECT_EQ(loaded->weapon->Parent(), loaded);
    EXPECT_EQ(loaded->Model()->FindNode("Pistol link", false)->index, loaded->weapon->Link_Index());
    // Once per load: a second call changes nothing.
    loaded->OnGameLoaded();
    EXPECT_EQ(loaded->armour->Parent(), loaded);
}
