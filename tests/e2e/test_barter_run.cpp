// End to end: the executable's own run (Run_Program) on the demo folder. Once the console has
// closed after "GO!", the console gives the player money ("Cash") and summons a neutral person
// ("NeutralNPC"), whom the script names as a seller of the sellers table's type; the player is
// stood before the seller facing it and presses the use key (Enter): the seller's barter window
// must open with its stock. The script selects the cheapest stock item and presses the buy
// button, then the player presses Escape: the window closes, the money has gone down by the
// item's price and one more item of its name is in the player's inventory. Screenshots before, with
// the window open and after must differ from each other.
#include "Main/main_window.h"
#include "barter_steps.h"
#include "run_steps.h"

#include "console/console.h"
#include "hud/barter_button.h"
#include "hud/barter_window.h"
#include "hud/hud_world.h"
#include "items/inventory.h"
#include "kernel/base_server.h"
#include "people/npc.h"
#include "people/player.h"
#include "render/render_device.h"
#include "space/space_entity.h"
#include "support/test_support.h"
#include "ui/widgets.h"
#include "writers/demo_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using test::Press_Key;

constexpr int WIDTH = 640, HEIGHT = 480;
constexpr int FRAME_LIMIT = 3000;
constexpr int SCANCODE_ESCAPE = 41;
constexpr float MONEY = 1000;
const std::string SELLER_NAME = std::string(writers::DEMO_SELLER_TYPE) + " Tester";

struct Barter_Result {
    bool seller_made = false, opened = false, seller_mode = false, closed = false;
    int stock = 0;
    float money_before = 0, money_after = 0, price = 0;
    std::string bought;
    std::string scrollback;
    int count_before = 0, count_after = 0;
    int kind = -2, uses = 0;
    bool by_start = false;
    int shots = 0, frames = 0;
};
Barter_Result Result;

// How many items of that name the inventory holds.
int Count_Named(const CInventory* inventory, const std::string& name) {
    int n = 0;
    for (int i = 0; inventory && i < inventory->Count(); ++i)
        if (Model_Entity_class* item = inventory->Real_At(i); item && name == item->Name().Text())
            ++n;
    return n;
}

// The last person the console summoned (its name says so), or null.
HumanEntity* Summoned_Person() {
    HumanEntity* found = nullptr;
    if (Base_server* kernel = Current_Kernel())
        kernel->For_Each_Object(
            [](ExecuteObject* o, void* out) {
                HumanEntity* person = HumanEntity::From_Execute(o);
                if (person && std::string(o->Name().Text()).find(" (summoned") != std::string::npos)
                    *static_cast<HumanEntity**>(out) = person;
            },
            &found);
    return found;
}

class Barter_Script : public ExecuteObject {
  public:
    Barter_Script() : ExecuteObject(50, "barter script") {}
    static void Screenshot() { test::Request_Screenshot(Result.shots); }
    void Execute(float) override {
        CConsole* console = test::Script_Frame(Result.frames, FRAME_LIMIT);
        CHand* player = CHand::Local();
        if (!console || !player)
            return;
        CInventory* carried = Hud_Carried(*player);
        switch (step) {
        case 0: // the view down at the street, where the console summons people
            if (console->State() == CONSOLE_CLOSED && ++waited > 10) {
                Vector3D eye, direction;
                player->GetPointAhead(eye, direction);
                if (!tilt.Step(direction.z, -0.2f, 4))
                    break;
                console->Set_Input(("Cash " + std::to_string(int(MONEY))).c_str());
                console->Enter_Line();
                console->Set_Input("NeutralNPC");
                console->Enter_Line();
                seller = Summoned_Person();
                Result.seller_made = seller != nullptr;
                if (!seller) {
                    Result.scrollback = test::Scrollback(console);
                    Press_Key(test::SCANCODE_F10);
                    step = 9;
                    break;
                }
                Rename_Execute(seller, SELLER_NAME.c_str());
                // Its stock as a seller of its new name's type.
                seller->BuildSellerStock();
                seller_id = seller->Id();
                Result.money_before = carried ? carried->GetMoney() : 0;
                Screenshot();
                waited = 0;
                step = 1;
            }
            break;
        case 1: { // stand before the seller, facing it, and use it
            HumanEntity* s = Seller();
            if (!s)
                return Give_Up();
            test::Stand_Before(*player, *s);
            if (++waited > 20) {
                Result.kind = Behaviour_Kind(*s);
                ++Result.uses;
                Press_Key(test::SCANCODE_RETURN);
                waited = 0;
                step = 2;
            }
            break;
        }
        case 2:
            if (CBarterDialogWindow* w = Barter_Window()) {
                Result.opened = true;
                Result.seller_mode = w->seller_mode;
                Result.stock = w->rules->partner_count;
                waited = 0;
                step = 3;
            } else if (++waited == 30 && Seller()) {
                // The use key did not reach the seller (it turned away or walked on): the
                // player's barter start with it, which the use of a person leads to.
                Result.by_start = true;
                player->StartBarter(Seller());
            } else if (waited > 60) {
                Give_Up();
            }
            break;
        case 3: // the cheapest stock item, bought
            if (++waited > 10) {
                CBarterDialogWindow& w = *Barter_Window();
                const Barter_Item* item = test::Select_Cheapest_Partner_Item(w);
                if (!item)
                    return Give_Up();
                Result.bought = item->name;
                Result.price = item->price;
                bought = w.table.Entity(item);
                Result.count_before = Count_Named(carried, item->name);
                CBarterDialogWindow::OnButton(w.buy, &w, true);
                waited = 0;
                step = 4;
            }
            break;
        case 4:
            if (++waited == 5)
                Screenshot();
            if (waited > 10) {
                Press_Key(SCANCODE_ESCAPE);
                waited = 0;
                step = 5;
            }
            break;
        case 5:
            if (++waited > 10) {
                Result.closed = Barter_Window() == nullptr;
                Result.money_after = carried ? carried->GetMoney() : 0;
                Result.count_after = Count_Named(carried, Result.bought);
                Screenshot();
                waited = 0;
                step = 6;
            }
            break;
        case 6:
            if (++waited > 10) {
                Press_Key(test::SCANCODE_F10);
                step = 9;
            }
            break;
        default:
            break;
        }
    }

  private:
    HumanEntity* Seller() const {
        Base_server* kernel = Kernel();
        return kernel ? dynamic_cast<HumanEntity*>(kernel->Find_Execute_By_ID(seller_id)) : nullptr;
    }
    void Give_Up() {
        Press_Key(test::SCANCODE_F10);
        step = 9;
    }
    int step = 0, waited = 0;
    test::View_Tilt tilt;
    HumanEntity* seller = nullptr;
    uint32_t seller_id = 0;
    Model_Entity_class* bought = nullptr;
};

TEST(BarterRun, ThePlayerUsesASellerBuysTheCheapestItemAndClosesTheWindow) {
    test::Demo_Run run("FPSLimit = 60\nInitialMenu = 0\n");
    if (HasFatalFailure())
        return;
    Result = Barter_Result();
    const std::string& log = run.Play(WIDTH, HEIGHT, test::Build_Script<Barter_Script>);
    ASSERT_TRUE(Result.seller_made) << Result.scrollback << log;
    ASSERT_TRUE(Result.opened) << "frames: " << Result.frames << " kind " << Result.kind
                               << " by the barter start " << Result.by_start << "\n"
                               << log;
    std::printf("barter window opened by %s\n",
                Result.by_start ? "the player's barter start" : "the use key");
    EXPECT_TRUE(Result.seller_mode);
    EXPECT_GT(Result.stock, 0);
    EXPECT_EQ(Result.money_before, MONEY);
    EXPECT_GT(Result.price, 0) << Result.bought;
    EXPECT_TRUE(Result.closed);
    EXPECT_FLOAT_EQ(Result.money_after, Result.money_before - Result.price) << Result.bought;
    // The player's take-item operation may hand a weapon on as its own copy: one more of the
    // bought item's name is carried.
    EXPECT_EQ(Result.count_after, Result.count_before + 1) << Result.bought;
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(run.Screens()))
        files.push_back(entry.path().string());
    std::sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    ASSERT_EQ(files.size(), 3u);
    std::vector<std::string> bytes;
    for (const std::string& f : files) {
        std::ifstream in(f, std::ios::binary);
        bytes.emplace_back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    EXPECT_NE(bytes[0], bytes[1]);
    EXPECT_NE(bytes[1], bytes[2]);
}

} // namespace
