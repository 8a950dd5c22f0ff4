// The barter window over real inventories: buying from a seller with and without the money,
// exchanging items (tentative until the window closes), money cards merging at once, moves
// undone before closing, Escape closing like the close button, the buttons each column offers,
// scrolling, the pause rules of single and network play, and the window's draw calls.
#include "../items/inventory_fixture.h"
#include "hud_fixture.h"

#include "core/settings.h"
#include "entity/entity_replication.h"
#include "hud/barter_button.h"
#include "hud/barter_window.h"
#include "kernel/message.h"
#include "platform/input_action_table.h"
#include "render/texture_manager.h"
#include "ui/widgets.h"

#include <string>
#include <vector>

namespace {

// Drives the barter window over the real inventories of two holders in a test world. A test fills
// the holders, opens a window, calls the cell and button callbacks directly, and reads the
// inventories, item flags and widget texts. The window shows the tentative state kept by its rules
// object, while the inventories change at close, except for money, which moves at the press. Only
// one window can be current, so each test closes its window before it opens another or ends.
class Barter_Window_Test : public invfix::Inventory_Test {
  protected:
    void SetUp() override {
        Inventory_Test::SetUp();
        // The settings are global, so the old values are kept for TearDown before the tests' own
        // go in: single play, and the screen size named in the golden file of the draw test.
        saved_multiplayer = Settings().Multiplayer;
        saved_width = Settings().ScreenWidth;
        saved_height = Settings().ScreenHeight;
        Settings().Multiplayer = 0;
        Settings().ScreenWidth = 640;
        Settings().ScreenHeight = 480;
        own = Holder("own");
        partner = Holder("partner");
    }
    // A new world with two empty holders.
    void Fresh() {
        // Calls the base fixture's steps by name. Going through this class's own SetUp would save
        // the tests' 640 by 480 as the values to restore. Entities and items from before the call
        // belong to the old world, so they have to be created again.
        Inventory_Test::TearDown();
        Inventory_Test::SetUp();
        own = Holder("own");
        partner = Holder("partner");
    }
    void TearDown() override {
        Settings().Multiplayer = saved_multiplayer;
        Settings().ScreenWidth = saved_width;
        Settings().ScreenHeight = saved_height;
        Inventory_Test::TearDown();
    }
    // An item of the crate model put into the holder's inventory.
    Dynamic_Entity_class* Put(Model_Entity_class* holder, const char* name, float price = 0) {
        Dynamic_Entity_class* item = Item(name);
        // For an item named CreditCard the price is the money on it: 250 here makes the holder's
        // GetMoney return 250.
        item->price = price;
        EXPECT_TRUE(Inventory_Of(holder).Add(item, true));
        return item;
    }
    CBarterDialogWindow* Open(bool seller, bool take_only = false) {
        // The window comes back as a raw pointer, and the tests finish with it by closing it, not
        // by deleting it.
        return new CBarterDialogWindow(Inventory_Of(own), Inventory_Of(partner), nullptr, seller,
                                       nullptr, take_only);
    }
    static void Click_Cell(CBarterDialogWindow& w, int column, int row) {
        // A failed ASSERT leaves only this helper, and the calling test goes on. Column 0 is the
        // player's own side and column 1 the partner's; rows count from the top visible cell.
        ASSERT_NE(w.cells[column][row], nullptr);
        CBarterDialogWindow::OnCellClicked(w.cells[column][row], &w, 1);
        // One frame runs after the click, so that the checks that follow see the window after it
        // has dealt with the new selection.
        w.Execute(0.02f);
    }
    static void Press(CBarterDialogWindow& w, CBarterButton* button) {
        ASSERT_NE(button, nullptr);
        CBarterDialogWindow::OnButton(button, &w, true);
        // A press that closed the window gets no further frame, so callers can use this for the
        // close button as well.
        if (!w.closed)
            w.Execute(0.02f);
    }
    static bool Escape(CBarterDialogWindow& w) {
        uint8_t payload[32];
        // The action goes without the release bit, so this is the key going down. The arguments
        // have to follow the order of the "df" format: the action first, then the amount.
        const Message_Arg args[] = {Message_Arg(uint32_t(input_action::INTERFACE_ESC)),
                                    Message_Arg(1.0f)};
        EXPECT_NE(Pack_Message_Into(payload, sizeof payload, "df", args, 2), 0u);
        // Hands the message straight to the window and returns its answer; false means that the
        // window did not keep the key for itself.
        return w.Message(MESSAGE_IMMEDIATE | MESSAGE_CHANNEL_INPUT, INPUT_KIND_DIGITAL_ACTION, 0,
                         payload);
    }
    std::vector<std::string> Names(Model_Entity_class* holder) {
        std::vector<std::string> out;
        CInventory& inv = Inventory_Of(holder);
        // Slots that yield no real item are skipped, so the list can be shorter than Count. The
        // names keep slot order, and the tests compare that order too.
        for (int i = 0; i < inv.Count(); ++i)
            if (Model_Entity_class* item = inv.Real_At(i))
                out.push_back(item->Name().Text());
        return out;
    }

    Model_Entity_class* own = nullptr;
    Model_Entity_class* partner = nullptr;
    uint8_t saved_multiplayer = 0;
    int saved_width = 0, saved_height = 0;
};

using Names_List = std::vector<std::string>;

TEST_F(Barter_Window_Test, BuyingTakesThePriceOnlyWithEnoughMoneyAndCommitsAtClose) {
    struct Case {
        float money;
        bool bought;
    } cases[] = {{250, false}, {300, true}, {1000, true}};
    // The three amounts lie around the price of 300: 250 is refused, 300 is just enough and leaves
    // 0, and 1000 leaves 700.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.money);
        Fresh();
        Put(own, "CreditCard", c.money);
        Dynamic_Entity_class* medkit = Put(partner, "Medkit", 300);
        CBarterDialogWindow& w = *Open(true);
        w.Execute(0.02f);
        EXPECT_EQ(w.partner_title_text, "Seller's trade goods");
        Click_Cell(w, 1, 0);
        EXPECT_FALSE(w.own_active);
        ASSERT_NE(w.price_value, nullptr);
        EXPECT_EQ(w.price_value->Lines().front(), "$300");
        Press(w, w.buy);
        // The price leaves the card at the press, ahead of the goods: 1000 has become 700 while
        // the medkit still lies with the partner.
        EXPECT_EQ(Inventory_Of(own).GetMoney(), c.bought ? c.money - 300 : c.money);
        // Nothing changes hands before the close.
        EXPECT_TRUE(Inventory_Of(partner).Contains(medkit));
        ASSERT_NE(w.money, nullptr);
        EXPECT_EQ(w.money->Lines().front(),
                  "Money: $" + std::to_string(int(c.bought ? c.money - 300 : c.money)));
        Press(w, w.close_button);
        EXPECT_TRUE(w.closed);
        EXPECT_EQ(Inventory_Of(own).Contains(medkit), c.bought);
        EXPECT_EQ(Inventory_Of(partner).Contains(medkit), !c.bought);
        // A seller's goods are no theft.
        EXPECT_FALSE(medkit->fields.flags & BARTER_GUARDED);
        EXPECT_EQ(bool(medkit->fields.flags & BARTER_CARRIED), c.bought);
        // Closing also gives up the place of the current window, which lets the next round open
        // its own.
        EXPECT_EQ(Barter_Window(), nullptr);
    }
}

TEST_F(Barter_Window_Test, AnExchangeSwapsTheItemsAtCloseAndMarksThem) {
    Dynamic_Entity_class* wrench = Put(own, "Wrench");
    Dynamic_Entity_class* lamp = Put(partner, "Lamp");
    CBarterDialogWindow& w = *Open(false);
    w.Execute(0.02f);
    // A crate is neither a person nor the player's car: taking from it is stealing.
    EXPECT_EQ(w.partner_title_text, "Stealing");
    EXPECT_TRUE(w.own_active);
    EXPECT_FALSE(w.give->hidden);
    Press(w, w.give);
    // These counts are the tentative view: no own group is left, and the partner's side shows the
    // lamp and the wrench.
    EXPECT_EQ(w.rules->own_count, 0);
    EXPECT_EQ(w.rules->partner_count, 2);
    // The lamp was there first and keeps row 0; the wrench just given comes after it.
    Click_Cell(w, 1, 0);
    EXPECT_FALSE(w.take->hidden);
    Press(w, w.take);
    EXPECT_EQ(Names(own), Names_List{"Wrench"}) << "tentative until the close";
    Press(w, w.close_button);
    EXPECT_EQ(Names(own), Names_List{"Lamp"});
    EXPECT_EQ(Names(partner), Names_List{"Wrench"});
    EXPECT_TRUE(lamp->fields.flags & BARTER_CARRIED);
    EXPECT_TRUE(lamp->fields.flags & BARTER_GUARDED);
    EXPECT_TRUE(wrench->fields.flags & BARTER_GIVEN_SET);
    EXPECT_FALSE(wrench->fields.flags & BARTER_GIVEN_CLEARED);
}

TEST_F(Barter_Window_Test, MovesUndoneBeforeClosingLeaveBothUnchangedByButtonOrEscape) {
    for (bool escape : {false, true}) {
        SCOPED_TRACE(escape);
        Fresh();
        Put(own, "Wrench");
        Put(own, "Wrench");
        Dynamic_Entity_class* held_back = Put(partner, "Lamp");
        // The flag hides the lamp from the window but not from the inventory, so Names still lists
        // it after the close.
        held_back->fields.flags |= BARTER_NOT_FOR_BARTER;
        Put(partner, "Rope");
        CBarterDialogWindow& w = *Open(false);
        w.Execute(0.02f);
        EXPECT_EQ(w.rules->partner_count, 1) << "the held-back lamp is not shown";
        ASSERT_NE(w.captions[0][0], nullptr);
        // Two equal wrenches share one cell, whose caption carries the count.
        EXPECT_EQ(w.captions[0][0]->Lines().front(), "2 x Wrench");
        Press(w, w.give);
        // Row 0 holds the rope and row 1 the wrench just given, so Take brings back that wrench
        // and undoes the move.
        Click_Cell(w, 1, 1);
        Press(w, w.take);
        if (escape)
            EXPECT_FALSE(Escape(w)) << "the key goes on to others";
        else
            Press(w, w.close_button);
        EXPECT_TRUE(w.closed);
        EXPECT_EQ(Names(own), (Names_List{"Wrench", "Wrench"}));
        EXPECT_EQ(Names(partner), (Names_List{"Lamp", "Rope"}));
        EXPECT_FALSE(held_back->fields.flags & BARTER_NOT_FOR_BARTER) << "cleared at close";
    }
}

TEST_F(Barter_Window_Test, GivingTheOwnCardToAPartnerWithOneMergesTheMoneyAtOnce) {
    Put(own, "CreditCard", 100);
    Put(partner, "CreditCard", 40);
    CBarterDialogWindow& w = *Open(false);
    w.Execute(0.02f);
    Press(w, w.give);
    // 100 and 40 are already one sum after the press, with the window still open. The same check
    // after the close shows that closing does not add the money again.
    EXPECT_EQ(Inventory_Of(partner).GetMoney(), 140);
    EXPECT_EQ(Inventory_Of(own).FindCreditCard(), nullptr);
    EXPECT_EQ(w.money->Lines().front(), "Money: $0");
    Press(w, w.close_button);
    EXPECT_EQ(Inventory_Of(partner).GetMoney(), 140);
    // The player's card is gone altogether, not left behind with a price of 0.
    EXPECT_TRUE(Names(own).empty());
}

TEST_F(Barter_Window_Test, EachColumnOffersItsButtons) {
    Put(own, "Wrench");
    Put(partner, "Lamp");
    struct Case {
        bool seller, take_only, own_column;
        bool buy, give, take;
    } cases[] = {
        {true, false, true, false, false, false}, {true, false, false, true, false, false},
        {false, true, true, false, false, false}, {false, true, false, false, false, true},
        {false, false, true, false, true, false}, {false, false, false, false, false, true},
    };
    // With a seller only the partner's column has a button, Buy; with take_only that column has
    // Take and the own one nothing; otherwise the own column offers Give and the partner's Take.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.seller << c.take_only << c.own_column);
        CBarterDialogWindow& w = *Open(c.seller, c.take_only);
        // The cells are filled as soon as the window is built, so the click needs no frame before
        // it.
        Click_Cell(w, c.own_column ? 0 : 1, 0);
        EXPECT_EQ(!w.buy->hidden, c.buy);
        EXPECT_EQ(!w.give->hidden, c.give);
        EXPECT_EQ(!w.take->hidden, c.take);
        EXPECT_TRUE(w.spare->hidden);
        // No button is pressed in these rounds, so the wrench and the lamp are still in place for
        // the next window.
        w.Close();
    }
}

TEST_F(Barter_Window_Test, TheOwnColumnScrollsOnlyPastFourGroupsAndKeepsTheSelectedItem) {
    const char* names[] = {"A", "B", "C", "D", "E"};
    // Five different names give five groups, one more than the four rows of a column.
    for (const char* name : names)
        Put(own, name);
    CBarterDialogWindow& w = *Open(false);
    w.Execute(0.02f);
    Click_Cell(w, 0, 3);
    EXPECT_EQ(w.rules->shown[size_t(w.Selected_Index())]->name, "D");
    Press(w, w.own_down);
    EXPECT_EQ(w.scroll[0], 1);
    // The selection follows the item, not the row: D was at scroll 0 plus row 3 and is now at
    // scroll 1 plus row 2, the same index 3.
    EXPECT_EQ(w.selected_cell, 2);
    EXPECT_EQ(w.rules->shown[size_t(w.Selected_Index())]->name, "D");
    // Five groups less four rows allow a scroll of 1 at most, so the second press changes nothing.
    Press(w, w.own_down);
    EXPECT_EQ(w.scroll[0], 1) << "five groups scroll once";
    Press(w, w.own_up);
    EXPECT_EQ(w.scroll[0], 0);
    // Giving the last row's item away brings the scroll back.
    w.Close();
}

TEST_F(Barter_Window_Test, OnlyASinglePlayGameIsPausedAndOnlyWhatTheWindowPausedWakes) {
    struct Case {
        const char* what;
        bool network, paused_before;
        bool paused_while_open, paused_after;
    } cases[] = {
        {"single play", false, false, true, false},
        {"network game", true, false, false, false},
        {"already paused by another window", false, true, true, true},
        {"network game paused by another window", true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set before the window is opened, because the pause is already checked right after that.
        Settings().Multiplayer = c.network ? 1 : 0;
        ExecuteObject walker(0, "walker");
        // Marks the object as one that a pause puts to sleep, so its sleep flag shows whether the
        // pause reached the kernel's objects and not just the kernel.
        walker.Set_Type_Bits(EXEC_TYPE_PAUSABLE);
        // Stands for a pause made by somebody else. The window must not lift it at close, so the
        // last two cases end paused.
        if (c.paused_before)
            kernel->Sleep_All();
        CBarterDialogWindow& w = *Open(false);
        EXPECT_EQ(kernel->Paused(), c.paused_while_open);
        w.Close();
        EXPECT_EQ(kernel->Paused(), c.paused_after);
        EXPECT_EQ(walker.Has_Flags(EXEC_SLEEP_ALL), c.paused_after);
        // Lifts the pause left over from such a case, so that the next one starts with the kernel
        // awake.
        if (kernel->Paused())
            kernel->Wake_All();
    }
}

// An entity that keeps the theft notices it receives: the partner id of each.
class Listener : public Dynamic_Entity_class {
  public:
    Listener(Space_class* space, const Vector3D& at)
        : Dynamic_Entity_class("crate.tkm", "listener", space, 0, &at, nullptr, nullptr, 10, 0) {}
    bool Message(uint32_t code, uint32_t sender, uint32_t target, const uint8_t* payload) override {
        // Filled only when the code matches and the payload parses as a single "d" field. The
        // notice number is compared after that, and other messages leave the list as it is.
        Replication_Message m;
        // Delivered at once, the code cut to its low 16 bits.
        if (code == (BARTER_THEFT_NOTICE_CODE & 0xFFFF) && payload &&
            Parse_Replication_As(payload, Message_Reader(payload).Length(), "d", m) &&
            m.number == BARTER_THEFT_NOTICE && m.fields.size() == 1)
            notices.push_back(m.fields[0].integer);
        // Each message still goes to the base class, whose answer is returned, so listening does
        // not change how the entity behaves.
        return Dynamic_Entity_class::Message(code, sender, target, payload);
    }
    std::vector<uint32_t> notices;
};

TEST_F(Barter_Window_Test, TakingOutsideASellersTradeTellsTheEntitiesAroundWhoseGoodsTheyAre) {
    for (bool seller : {false, true}) {
        SCOPED_TRACE(seller);
        Fresh();
        // The listeners have to stand in the world before the window opens, since the notice goes
        // out at opening, before any item is taken. One is placed within its reach and the other,
        // at 500, beyond it.
        auto* near = new Listener(world.get(), {5, 0, 0});
        auto* far = new Listener(world.get(), {500, 0, 0});
        CBarterDialogWindow& w = *Open(seller);
        EXPECT_EQ(near->notices,
                  seller ? std::vector<uint32_t>{} : std::vector<uint32_t>{partner->Id()});
        EXPECT_TRUE(far->notices.empty());
        w.Close();
    }
}

TEST_F(Barter_Window_Test, TheSlotsOpenOneWindowAndKnowItsInventories) {
    Install_Barter_Window();
    Put(own, "Wrench");
    auto& hooks = Model_Entity_class::Behaviour_Services();
    ASSERT_TRUE(hooks.open_barter && hooks.barter_shows);
    CInventory& a = Inventory_Of(own);
    CInventory& b = Inventory_Of(partner);
    // The slot answers for an open window only, so it says no before the opening and again after
    // the close.
    EXPECT_FALSE(hooks.barter_shows(&a, &b));
    hooks.open_barter(*own, &a, &b);
    CBarterDialogWindow* w = Barter_Window();
    ASSERT_NE(w, nullptr);
    // The pair is given the other way round here: the order of the two inventories does not
    // matter.
    EXPECT_TRUE(hooks.barter_shows(&b, &a));
    hooks.open_barter(*own, &a, &b);
    EXPECT_EQ(Barter_Window(), w) << "one window at a time";
    w->Close();
    EXPECT_FALSE(hooks.barter_shows(&a, &b));
    // The slots are shared by all model entities and outlive this test, so they are emptied to
    // keep later tests from opening barter windows through them.
    hooks.barter_shows = nullptr;
    hooks.open_barter = nullptr;
}

TEST_F(Barter_Window_Test, DrawsTheShadedBackgroundAndTheFrameAsCommitted) {
    test::Temp_Data_Root& data = root;
    // The frame's three textures must exist as files in the temporary data root before the window
    // is drawn. Their contents are a fixed pattern, so the recorded text does not depend on real
    // artwork.
    for (const char* name : {"line.mt", "line ugol.mt", "line perpendikular.mt"})
        data.Write_File(
            std::string("Data/Textures/") + name,
            writers::Mt_File_Bytes(writers::Make_Mt_Texture(32, 32, 1, 0, hud_test::Grey)));
    TextureManager textures("Data\\Textures\\");
    // The window draws through two globals, the texture manager and the render device. Both are
    // pointed at local objects here, so the old values are kept to be put back.
    TextureManager* previous_textures = Current_Texture_Manager;
    Current_Texture_Manager = &textures;
    hud_test::Recording_Device device;
    RenderDevice* previous_device = Render_Device;
    Render_Device = &device;
    Put(own, "Wrench");
    CBarterDialogWindow& w = *Open(false);
    w.Execute(0.02f);
    w.Draw();
    // Compares the whole log as text, so a change in the order, texture, alpha or rectangle of a
    // single draw call makes the test fail.
    test::Expect_Text_Golden(test::Golden_Text_Path(__FILE__, "barter_window_640x480.txt"),
                             device.log);
    w.Close();
    // Put back after the close, so the window still finds the test's device and textures while it
    // closes, and before the locals are destroyed, so neither global is left pointing at a dead
    // object.
    Render_Device = previous_device;
    Current_Texture_Manager = previous_textures;
}

} // namespace
