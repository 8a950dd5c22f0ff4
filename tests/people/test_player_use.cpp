// The player using the world: the use search in front of the player in a fixture room (a floor
// at z = 0), doors with and without their keys and the doors closer, loose items taken into
// the carried inventory and shown in the pick-up strip, dropping them again, the rules of
// taking items as a table, and trade with people by seller, behaviour state and phrase.
#include "people_fixture.h"

#include "../space/cast_fixture.h"
#include "items/doors_closer.h"
#include "items/inventory.h"
#include "items/item_tables.h"
#include "kernel/message.h"
#include "model/actions.h"
#include "people/npc.h"
#include "people/people_services.h"
#include "people/player.h"
#include "people/robot_walker.h"
#include "platform/input_action_table.h"
#include "render/picture.h"
#include "writers/demo_city_props.h"
#include "writers/demo_items.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each test puts one player into a small room, drives it with input messages or direct calls, and
// checks what happens to doors, the carried inventory, the pick-up ring and the messages sent. The
// fixture copies the global hook tables before a test and puts them back afterwards, so a test may
// replace hooks freely. Those hooks are lambdas without captures, so they report through statics
// or through the log that g_trade points to. Entities are built with a pointer to the area, which
// is therefore deleted last.
const Box3D EVERYWHERE{{-1000, -1000, -1000}, {1000, 1000, 1000}};

// Records the ids that the player's "used" message names.
class Used_Listener : public ExecuteObject {
  public:
    Used_Listener() : ExecuteObject(50, "used listener") {}
    // Returns false on every path, whether or not an id was recorded.
    bool Message(uint32_t code, uint32_t, uint32_t, const uint8_t* payload) override {
        if ((code & MESSAGE_CHANNEL_MASK) != MESSAGE_CHANNEL_GAME)
            return false;
        Replication_Message m;
        // The order of the tests matters: the number and fields mean something only after a
        // successful parse, and the first field is read only when there is one.
        if (Parse_Replication(payload, Message_Length(payload), m) &&
            m.number == PLAYER_MESSAGE_USED && !m.fields.empty())
            used.push_back(m.fields[0].integer);
        return false;
    }
    // Ids stay in order of arrival and repeats are kept, so a door opened and then closed shows up
    // as its id twice.
    std::vector<uint32_t> used;
};

// A brain that shows a behaviour state of a given kind.
class State_Brain : public HumanController {
  public:
    // Only the number is set; the tests choose the player's reaction to a person by it.
    explicit State_Brain(int32_t kind) { shown.number = kind; }
    // Points into this brain, so the state is valid only as long as the brain lives.
    const Npc_Behaviour_State* Behaviour_State() const override { return &shown; }
    Npc_Behaviour_State shown;
};

// Calls are logged as short texts in order, so one vector comparison checks which hooks ran, with
// what arguments and in what sequence.
struct Trade_Log {
    std::vector<std::string> calls;
};
// The way from a captureless hook to the running test's log. It is set in SetUp and null again
// after TearDown, so a logging hook may run only between the two.
Trade_Log* g_trade = nullptr;

class Player_Use_Test : public peoplefix::People_Test {
  protected:
    void SetUp() override {
        People_Test::SetUp();
        Install_Inventories();
        std::string error;
        ASSERT_TRUE(writers::Write_Demo_Items(error)) << error;
        root.Write_File("data/models/door.tkm", writers::Tkm_Bytes(writers::Door_Model()));
        root.Write_File("data/models/door.act", writers::Demo_House_Door_Actions());
        // The whole floor is one polygon of 40 by 20 units. Things the tests put at negative x lie
        // off it, far from the player at x = 5.
        room.polygons.Add_Polygon({{0, 0, 0}, {40, 0, 0}, {40, 20, 0}, {0, 20, 0}});
        room.Finish(EVERYWHERE);
        ASSERT_TRUE(room.loaded);
        area = cast_test::Make_Area(storage, 1, room, {});
        // These tables are global and are copied whole before any test replaces a hook in them.
        saved_hooks = Player_Services();
        saved_trade = Player_Trade_Services();
        saved_entity = Entity_Services();
        // The key table is global too. It is emptied before and after each test so that a key
        // loaded by one test can't lock the door of another.
        Door_Keys_Table().Clear();
        listener = new Used_Listener; // the kernel deletes it
        g_trade = &trade;
    }
    void TearDown() override {
        delete player;
        player = nullptr;
        Player_Services() = saved_hooks;
        Player_Trade_Services() = saved_trade;
        Entity_Services() = saved_entity;
        Door_Keys_Table().Clear();
        g_trade = nullptr;
        People_Test::TearDown();
        // The area goes after the player and the base fixture's teardown, because entities were
        // constructed with a pointer to it.
        delete area;
    }
    // The player at (5, 10) facing +x, its feet on the floor.
    CHand& Make_Player() {
        const Vector3D at(5, 10, 0.85f);
        // Stored in the fixture, which deletes it in TearDown. Call this once per test: a second
        // call would overwrite the only pointer the fixture has to the first player.
        player = new CHand("human.tkm", PLAYER_NAME, area, 0, &at, nullptr, nullptr, 10, 0, true);
        player->fields.flags |= ENTITY_OWNED_HERE;
        return *player;
    }
    // The house door standing `ahead` units in front of the player (its frame a 2 m box).
    Dynamic_Entity_class* Door(float ahead = 1.5f) {
        // The default puts the door at x = 5 + 1.5 = 6.5; a negative distance puts it behind the
        // player.
        const Vector3D at(5 + ahead, 10, 0);
        return new Dynamic_Entity_class("door.tkm", "house door", area, 0, &at, nullptr, nullptr,
                                        10, 0);
    }
    // A box lying on the floor at (x, 10).
    Dynamic_Entity_class* Loose_Box(float x, const char* name = "Box") {
        const Vector3D at(x, 10, 0.5f);
        return new Dynamic_Entity_class("box.tkm", name, area, 0, &at, nullptr, nullptr, 10, 0);
    }
    // Sends the action as an input message instead of calling Use, so the player's own mapping
    // from action to deed is tested as well.
    void Press(uint32_t action) {
        uint8_t payload[16];
        const Message_Arg args[] = {Message_Arg(action), Message_Arg(1.0f)};
        // A zero length means packing failed. The assertion then leaves only this helper: no
        // message is sent, and the calling test carries on with the failure recorded.
        ASSERT_NE(Pack_Message_Into(payload, sizeof payload, "df", args, 2), 0u);
        player->Message(MESSAGE_CHANNEL_INPUT, INPUT_KIND_DIGITAL_ACTION, player->Id(), payload);
    }
    // The look turned down by the pitch (radians).
    void Look_Down(float pitch) {
        // The pitch and the matrix describe the same look and must be set together, with opposite
        // signs: 0.9 gives a look_pitch of -0.9 and a rotation of +0.9.
        player->look_pitch = -pitch;
        player->look = Matrix3D::Rotation_Y(pitch);
    }

    // The storage and the room are members, so they outlive the area built from them, which
    // TearDown deletes.
    cast_test::Test_Storage storage;
    cast_test::Geometry_Block room;
    Area_Space_class* area = nullptr;
    CHand* player = nullptr;
    Used_Listener* listener = nullptr;
    Player_Hooks saved_hooks;
    Player_Trade_Hooks saved_trade;
    Model_Entity_Services saved_entity;
    Trade_Log trade;
};

TEST_F(Player_Use_Test, UsingTheDoorOpensItHandsItToTheClosersListAndUsingItAgainClosesIt) {
    CHand& p = Make_Player();
    auto* closer = new CDoorsCloser; // the kernel deletes it
    Dynamic_Entity_class* door = Door();
    ASSERT_NE(door->Actions(), nullptr);
    EXPECT_FALSE(door->Actions()->GetState("door_open"));

    Press(input_action::USE);
    EXPECT_TRUE(door->Actions()->GetState("door_open"));
    ASSERT_EQ(closer->Records().size(), 1u);
    EXPECT_EQ(closer->Records()[0].door, door);
    // The braces build a list holding this one id; parentheses would build a vector with that many
    // zeros.
    EXPECT_EQ(listener->used, std::vector<uint32_t>{door->Id()});

    // The same call serves for opening and closing: the door is open now, so this use closes it.
    p.Use(true);
    EXPECT_FALSE(door->Actions()->GetState("door_open"));
    EXPECT_EQ(listener->used, (std::vector<uint32_t>{door->Id(), door->Id()}));
}

TEST_F(Player_Use_Test, ALockedDoorOpensOnlyForTheCarrierOfItsKey) {
    // The coordinates are those of Door() at its default distance, (6.5, 10, 0), and the key is
    // named like the item made below. Moving the door or renaming the item breaks the match.
    root.Write_File("data/DoorKeys.dat",
                    std::string("DOORKEYS\nKey = Red key\nX = 6.5\nY = 10\nZ = 0\n"));
    // The path differs from the written one in case and slash, so the load also relies on the file
    // lookup treating both as the same file.
    ASSERT_TRUE(Door_Keys_Table().Load("Data\\DoorKeys.dat"));
    CHand& p = Make_Player();
    Dynamic_Entity_class* door = Door();
    p.Use(true);
    EXPECT_FALSE(door->Actions()->GetState("door_open")) << "no key carried";
    // The use still names the door to the world.
    EXPECT_EQ(listener->used, std::vector<uint32_t>{door->Id()});

    // The key is made far from the player and handed over directly, so the use search plays no
    // part. The add is forced because this box is given no item picture of its own.
    Dynamic_Entity_class* key = Loose_Box(-20, "Red key");
    ASSERT_EQ(p.AddItem(key, true, true), key);
    ASSERT_EQ(p.door_keys.size(), 1u);
    p.Use(true);
    EXPECT_TRUE(door->Actions()->GetState("door_open"));
}

TEST_F(Player_Use_Test, ASearchThatMeetsNothingUsableDoesNothing) {
    CHand& p = Make_Player();
    // A box without an item record of its own is no usable thing (the body's probe meets it);
    // a door behind the player is not in front of it.
    Door(-3.0f);
    Loose_Box(6.5f);
    p.Use(true);
    EXPECT_TRUE(listener->used.empty());
    EXPECT_EQ(p.used_entity, nullptr);
}

TEST_F(Player_Use_Test, AnOpenMessageWindowTakesTheUsersUseButNotAForcedOne) {
    // Static because the hook can't capture a local, and reset because a static keeps its value if
    // the test runs again in the same process.
    static int closed = 0;
    closed = 0;
    // Reports a closed window on the first call only. The first use is spent on that; the second
    // gets false and goes on to the door. The final count of 2 shows that both uses asked.
    Player_Services().close_message_windows = [] { return ++closed == 1; };
    CHand& p = Make_Player();
    Dynamic_Entity_class* door = Door();
    p.Use(false);
    EXPECT_FALSE(door->Actions()->GetState("door_open")) << "the window was open: closed only";
    p.Use(false);
    EXPECT_TRUE(door->Actions()->GetState("door_open"));
    EXPECT_EQ(closed, 2);
}

TEST_F(Player_Use_Test, ALooseItemLookedAtIsTakenShownInTheStripAndDroppedAgain) {
    // Only the addresses matter: an item whose picture differs from the items table's own counts
    // as having its own record.
    static Picture table_picture, own_picture;
    Entity_Services().items_picture = [] { return &table_picture; };
    CHand& p = Make_Player();
    // Starts at -1 so that slot 0 can only come from the hook having run.
    static int shown_slot = -1;
    Player_Services().pickup_shown = [](CHand&, Model_Entity_class&, int slot) {
        shown_slot = slot;
    };
    Dynamic_Entity_class* box = Loose_Box(6.2f);
    box->SetItemPicture(&own_picture);
    ASSERT_TRUE(box->fields.flags & PLAYER_LOOSE_ITEM);
    // About 52 degrees down, towards the box on the floor 1.2 units ahead.
    Look_Down(0.9f);
    p.Use(true);
    ASSERT_TRUE(p.Carried()->Contains(box));
    EXPECT_EQ(shown_slot, 0);
    EXPECT_EQ(p.pickup_ring[0], box);
    EXPECT_FALSE(box->fields.flags & PLAYER_LOOSE_ITEM);
    EXPECT_TRUE(box->model_flags & ENTITY_MODEL_STORED);
    EXPECT_EQ(listener->used, std::vector<uint32_t>{box->Id()});

    // DROP throws the selected item out along the look; the strip forgets it.
    CInventory* carried = p.Carried();
    // DROP acts on the selection, and a new player already carries other things, such as its
    // credit card, so the box must be selected first.
    carried->selection = carried->IndexOf(box);
    Press(input_action::DROP);
    EXPECT_FALSE(carried->Contains(box));
    EXPECT_EQ(p.pickup_ring[0], nullptr);
    EXPECT_TRUE(box->fields.flags & PLAYER_LOOSE_ITEM);
    EXPECT_FALSE(box->model_flags & ENTITY_MODEL_STORED);
    // The player still faces +x, so a throw along the look has a positive x part even though the
    // look points down.
    EXPECT_GT(box->Velocity().x, 0.0f);
}

// The game's people services (Install_People_Services): an item that another inventory takes
// from the player's own is the player's drop (the strip forgets it, it lies loose again); the
// humans draw at the human detail of the options; the binoculars read the Shift key.
TEST_F(Player_Use_Test, TheGamesPeopleServicesDropTheHandedItemAndGiveTheHumanDetail) {
    // Install_People_Services writes to tables that the fixture does not save, so this test keeps
    // these and the detail setting itself and restores them at the end.
    const Inventory_Hooks kept_inventory = Inventory_Services();
    const Npc_Services_Hooks kept_npc = Npc_Services();
    const Robot_Services_Hooks kept_robot = Robot_Services();
    const float kept_detail = Settings().HumanLODMultiplier;
    Install_People_Services();
    static Picture table_picture, own_picture;
    Entity_Services().items_picture = [] { return &table_picture; };
    CHand& p = Make_Player();
    Dynamic_Entity_class* box = Loose_Box(6.2f);
    box->SetItemPicture(&own_picture);
    Look_Down(0.9f);
    p.Use(true);
    ASSERT_TRUE(p.Carried()->Contains(box));
    ASSERT_EQ(p.pickup_ring[0], box);
    // At x = 3 the chest is behind the player and out of the way of the box.
    Dynamic_Entity_class* chest = Loose_Box(3.0f, "Chest");
    CInventory* stash = Make_Part_Inventory(*chest, 0);
    ASSERT_NE(stash, nullptr);
    // The receiving inventory does the transfer and the test never tells the player to drop
    // anything, so the changes checked below must come from the installed services.
    ASSERT_TRUE(stash->Transfer(*p.Carried(), box, true));
    EXPECT_TRUE(stash->Contains(box));
    EXPECT_FALSE(p.Carried()->Contains(box));
    EXPECT_EQ(p.pickup_ring[0], nullptr);
    EXPECT_TRUE(box->fields.flags & PLAYER_LOOSE_ITEM);

    // Changed after the installation, so the test passes only if the hook reads the setting at
    // each call instead of a value kept from installation.
    Settings().HumanLODMultiplier = 2.5f;
    ASSERT_NE(Human_Services().detail_multiplier, nullptr);
    EXPECT_EQ(Human_Services().detail_multiplier(), 2.5f);
    EXPECT_NE(Player_Services().shift_held, nullptr);
    Settings().HumanLODMultiplier = kept_detail;
    Inventory_Services() = kept_inventory;
    Npc_Services() = kept_npc;
    Robot_Services() = kept_robot;
}

TEST_F(Player_Use_Test, ThePickupStripKeepsTheLastTwentyItemsInARing) {
    CHand& p = Make_Player();
    std::vector<Dynamic_Entity_class*> boxes;
    // Two more items than slots: with 20 slots, boxes 20 and 21 overwrite slots 0 and 1, slot 2
    // still holds box 2, and the next write goes to slot 2.
    for (int i = 0; i < PLAYER_PICKUP_SLOTS + 2; ++i) {
        boxes.push_back(Loose_Box(-10.0f - float(i)));
        p.ShowPickup(boxes.back());
    }
    EXPECT_EQ(p.pickup_ring[0], boxes[PLAYER_PICKUP_SLOTS]);
    EXPECT_EQ(p.pickup_ring[1], boxes[PLAYER_PICKUP_SLOTS + 1]);
    EXPECT_EQ(p.pickup_ring[2], boxes[2]);
    EXPECT_EQ(p.pickup_next, 2);
}

TEST_F(Player_Use_Test, TakingItemsFollowsTheirRecordSizeAndFlags) {
    // The items table's own picture marks an item without a record of its own.
    static Picture table_picture, own_picture;
    Entity_Services().items_picture = [] { return &table_picture; };
    CHand& p = Make_Player();
    struct Case {
        const char* what;
        bool own_record;
        bool forced;
        bool not_taken_flag;
        bool large;
        bool view_weapon;
        bool taken;
    };
    // Read together, the rows give the rules. Unforced, an item needs its own record or the view
    // weapon flag, and the not-taken mark refuses it. Forcing overrides the mark and a missing
    // record, but a large item without a record is still refused.
    const Case cases[] = {
        {"a recorded item", true, false, false, false, false, true},
        {"an unrecorded item", false, false, false, false, false, false},
        {"an unrecorded small item, forced", false, true, false, false, false, true},
        {"an unrecorded large item, forced", false, true, false, true, false, false},
        {"a recorded large item", true, false, false, true, false, true},
        {"a marked item", true, false, true, false, false, false},
        {"a marked item, forced", true, true, true, false, false, true},
        {"an unrecorded view weapon", false, false, false, true, true, true},
    };
    for (const Case& c : cases) {
        const Vector3D at(-20, 10, 1);
        // The model decides the size: the box is the large item, the pistol the small one.
        auto* item = new Dynamic_Entity_class(c.large ? "box.tkm" : "Data\\Models\\pistol.tkm",
                                              "Thing", area, 0, &at, nullptr, nullptr, 10, 0);
        item->SetItemPicture(c.own_record ? &own_picture : &table_picture);
        if (c.not_taken_flag)
            item->model_flags |= PLAYER_NOT_TAKEN_MODEL_FLAG;
        if (c.view_weapon)
            item->fields.flags |= PLAYER_VIEW_WEAPON;
        Model_Entity_class* taken = p.AddItem(item, c.forced, true);
        // AddItem returns the item itself when it was taken, so comparing pointers tells taking
        // from refusal.
        EXPECT_EQ(taken == item, c.taken) << c.what;
        EXPECT_EQ(p.Carried()->Contains(item), c.taken) << c.what;
        // A refused item went into no inventory, so the test still has to delete it.
        if (!c.taken)
            delete item;
    }
}

TEST_F(Player_Use_Test, AnItemTheItemsTableListsByItsModelsPathIsKnownByTheLoadedModelsName) {
    // A loaded model keeps only its file name ("pistol.tkm") while the table lists the path.
    ASSERT_TRUE(Items_Table().Load("Data\\Items.dat"));
    Install_Item_Table_Services();
    CHand& p = Make_Player();
    struct Case {
        const char* name;
        bool taken;
    };
    // All three use the pistol model and no forcing. Only the one named Pistol is taken, so the
    // model alone is not enough: the name must fit too.
    for (const Case c : {Case{"Pistol", true}, Case{"Shotgun", false}, Case{"Thing", false}}) {
        const Vector3D at(-20, 10, 1);
        auto* item = new Dynamic_Entity_class("Data\\Models\\pistol.tkm", c.name, area, 0, &at,
                                              nullptr, nullptr, 10, 0);
        EXPECT_EQ(p.AddItem(item, false, true) == item, c.taken) << c.name;
        if (!c.taken)
            delete item;
    }
    // The table is global and the fixture does not clear it.
    Items_Table().Clear();
}

TEST_F(Player_Use_Test, TheLocalPlayerIsMadeStandingOnTheFloorBelowItsStartPoint) {
    GameSettings& s = Settings();
    const float saved[3] = {s.PlayerX, s.PlayerY, s.PlayerZ};
    s.PlayerX = 5, s.PlayerY = 10, s.PlayerZ = 0.5f; // the floor lies at z = 0
    // Kept in the fixture's pointer so that TearDown deletes this player as well.
    player = Make_Local_Player(area);
    // Restored before the first assertion, so a failure can't leave the changed start point to
    // later tests.
    s.PlayerX = saved[0], s.PlayerY = saved[1], s.PlayerZ = saved[2];
    ASSERT_NE(player, nullptr);
    // Its position stands -HandFootOffset above its feet, and it stays there.
    EXPECT_NEAR(player->fields.position.z, -s.HandFootOffset, 1e-4f);
    // Ten steps make a third of a second, enough to show a player that sinks, falls or is pushed
    // up from its starting height.
    for (int i = 0; i < 10; ++i)
        player->Execute(1.0f / 30.0f);
    EXPECT_TRUE(player->on_floor);
    EXPECT_NEAR(player->fields.position.z, -s.HandFootOffset, 1e-3f);
}

TEST_F(Player_Use_Test, ASecondCreditCardAddsItsMoneyToTheFirst) {
    CHand& p = Make_Player();
    const float before = p.GetMoney();
    // A new player already carries a card; the card added below is merged into this one.
    Model_Entity_class* held_card = p.Carried()->FindCreditCard();
    ASSERT_NE(held_card, nullptr);
    auto* card = new Dynamic_Entity_class("box.tkm", INVENTORY_MONEY_ITEM, area, 0, nullptr,
                                          nullptr, nullptr, 10, 0);
    card->price = 250;
    // The result is the card already held, not the one passed in: only the money moves over, here
    // 250, and the new card stays out of the inventory.
    EXPECT_EQ(p.AddItem(card, true, true), held_card);
    EXPECT_FLOAT_EQ(p.GetMoney(), before + 250);
    EXPECT_FALSE(p.Carried()->Contains(card));
}

TEST_F(Player_Use_Test, TradeWithAPersonGoesBySellerBehaviourStateAndPhrase) {
    Player_Trade_Hooks& t = Player_Trade_Services();
    t.seller_barter = [](CHuman&, CHand&) { g_trade->calls.push_back("seller"); };
    t.refill_stock = [](CHuman&) { g_trade->calls.push_back("refill"); };
    t.open_barter = [](CHand&, CInventory&, int mode) {
        g_trade->calls.push_back("barter " + std::to_string(mode));
    };
    // Only kind 3 has a phrase; null stands for none, which the row with kind 4 covers.
    t.phrase = [](CHuman&, int kind) -> const char* {
        return kind == 3 ? "Leave me alone." : nullptr;
    };
    t.show_phrase = [](const char* text) { g_trade->calls.push_back(std::string("say ") + text); };
    CHand& p = Make_Player();
    struct Case {
        const char* what;
        int32_t kind; // of the behaviour state; -1 no controller
        uint32_t state;
        bool window_open;
        std::vector<std::string> calls;
    };
    // Expected calls are in order. A living person's stock is refilled first, whatever follows,
    // and a trading person's again just before the barter opens. A dead person gets no call at
    // all.
    const Case cases[] = {
        {"a seller", -1, HUMAN_SELLER, false, {"refill", "seller"}},
        {"a seller while a barter window is open", -1, HUMAN_SELLER, true, {"refill"}},
        {"a person without a behaviour state", -1, 0, false, {"refill"}},
        {"a trading person", 1, 0, false, {"refill", "refill", "barter 1"}},
        {"a person with a phrase", 3, 0, false, {"refill", "say Leave me alone."}},
        {"a busy person with a phrase", 3, 0x40000000u, false, {"refill"}},
        {"a person without a phrase", 4, 0, false, {"refill"}},
        {"a dead person", 1, HUMAN_DEAD, false, {}},
    };
    for (const Case& c : cases) {
        trade.calls.clear();
        // An object with this name is enough to count as an open barter window. It is deleted
        // after each row so that the next one starts without it.
        ExecuteObject* window =
            c.window_open ? new ExecuteObject(0, PLAYER_BARTER_WINDOW) : nullptr;
        const Vector3D at(20, 10, 0);
        auto* person = new HumanEntity("human.tkm", "Person", area, 0, &at, nullptr, 0, false, true,
                                       c.kind >= 0 ? new State_Brain(c.kind) : nullptr);
        person->state |= c.state;
        p.StartBarter(person);
        EXPECT_EQ(trade.calls, c.calls) << c.what;
        delete person;
        delete window;
    }
}

TEST_F(Player_Use_Test, UsingAPersonInFrontStartsTradeUnlessItsStateTakesTheUse) {
    Player_Trade_Hooks& t = Player_Trade_Services();
    // Only these two hooks write to the log here, so a stock refill would leave no entry, unlike
    // in the table test above.
    t.open_barter = [](CHand&, CInventory&, int mode) {
        g_trade->calls.push_back("barter " + std::to_string(mode));
    };
    t.used_by_player = [](CHuman&, CHand&) { g_trade->calls.push_back("told"); };
    static Picture table_picture, own_picture;
    Entity_Services().items_picture = [] { return &table_picture; };
    CHand& p = Make_Player();
    // Kind 1 trades, while kind 6 takes the use itself: the person is told of it and no barter
    // opens.
    for (const int32_t kind : {1, 6}) {
        trade.calls.clear();
        const Vector3D at(6.5f, 10, 0.85f);
        auto* person = new HumanEntity("human.tkm", "Person", area, 0, &at, nullptr, 0, false, true,
                                       new State_Brain(kind));
        person->fields.flags |= ENTITY_OWNED_HERE;
        person->SetItemPicture(&own_picture); // usable: not the items table's own picture
        p.Use(true);
        EXPECT_EQ(trade.calls, std::vector<std::string>{kind == 1 ? "barter 1" : "told"}) << kind;
        // Removed before the next round, which puts its person on the same spot.
        delete person;
    }
}

} // namespace
