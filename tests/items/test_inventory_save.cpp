// An inventory in a saved game: its items are written inside the holder's record in entry
// order (deferred entries made first, so none is lost), come back carried by the holder's
// part with every item's own state, and saving again gives the same bytes.
#include "inventory_fixture.h"

#include <string>
#include <vector>

using namespace invfix;

namespace {

// What a loaded inventory should hold again, entry by entry.
std::vector<std::string> Contents(const CInventory& inv) {
    std::vector<std::string> out;
    for (int i = 0; i < inv.Count(); ++i) {
        const Model_Entity_class* item = inv.Real_At(i);
        if (!item) {
            out.push_back("deferred " + std::string(inv.Deferred_At(i)->name.Text()));
            continue;
        }
        std::string s = item->Name().Text();
        if (auto* clip = dynamic_cast<const AmmoClipItem*>(item))
            s +=
                " clip " + std::to_string(clip->cartridges) + "/" + std::to_string(clip->ammo_type);
        if (auto* lock = dynamic_cast<const PicklockItem*>(item))
            s += " lock " + std::to_string(lock->kind) + "/" + std::to_string(lock->level);
        if (item == inv.FindCreditCard())
            s += " money " + std::to_string(int(inv.GetMoney()));
        if (item->inventory != &inv || !(item->fields.flags & ENTITY_PASSIVE) ||
            !item->Has_Flags(EXEC_SLEEPING))
            s += " (not carried)";
        out.push_back(s);
    }
    return out;
}

class Inventory_Save : public Inventory_Test {
  protected:
    void Restart() {
        savefix::End_World(library, world, kernel);
        savefix::Start_World(library, world, kernel);
    }
    savefix::Bytes Save() { return savefix::Save_Bytes(root, *kernel); }
    CInventory* Loaded_Inventory(const char* holder_name) {
        Model_Entity_class* holder =
            Model_Entity_class::From_Execute(savefix::Find_Object(*kernel, holder_name));
        return holder ? Part_Inventory(*holder, 0) : nullptr;
    }
};

} // namespace

TEST_F(Inventory_Save, AnInventoryWithItemsComesBackWholeAndSavesTheSameBytes) {
    Model_Entity_class* holder = Holder("holder", {1, 2, 0});
    CInventory& inv = Inventory_Of(holder);
    const Vector3D at(0, 0, 0);
    auto* clip =
        new AmmoClipItem("clip.tkm", "Pistol clip", world.get(), 0, &at, nullptr, nullptr, 10, 0);
    clip->cartridges = 5; // half used
    auto* lock = new PicklockItem("crate.tkm", "Electrical picklock, level 2", world.get(), 0, &at,
                                  nullptr, nullptr, 10, 0);
    lock->Set(PICKLOCK_ELECTRICAL, 2);
    Dynamic_Entity_class* card = Item("CreditCard");
    ASSERT_TRUE(inv.Add(clip, true));
    ASSERT_TRUE(inv.Add(card, true));
    inv.SetMoney(320);
    inv.AddDeferred(ITEM_DEVICE, "Mechanical picklock, level 5", "crate.tkm", 0);
    ASSERT_TRUE(inv.Add(lock, true));
    Item("on the floor");

    const savefix::Bytes first = Save();
    const float mass = inv.Total_Mass();
    EXPECT_FLOAT_EQ(mass, Mass(clip) + Mass(card) + 2 * Mass(lock));
    const std::vector<std::string> expected = {"Pistol clip clip 5/1", "CreditCard money 320",
                                               "Mechanical picklock, level 5 lock 1/5",
                                               "Electrical picklock, level 2 lock 2/2"};
    EXPECT_EQ(Contents(inv), expected) << "the deferred entry was made for the saved game";

    Restart();
    const std::vector<Model_Entity_class*> top = savefix::Load_Bytes(first);
    EXPECT_EQ(top.size(), 2u) << "the items are inside their holder's record";
    CInventory* loaded = Loaded_Inventory("holder");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(Contents(*loaded), expected);
    EXPECT_FLOAT_EQ(loaded->Total_Mass(), mass);
    EXPECT_FLOAT_EQ(loaded->GetMoney(), 320.0f);

    // Saved again from the loaded game, loaded into a fresh world and saved once more: the
    // same bytes (a fresh entity's spatial flags differ from a loaded one's, so the first
    // save is not compared).
    const savefix::Bytes second = Save();
    EXPECT_EQ(second.size(), first.size());
    Restart();
    savefix::Load_Bytes(second);
    ASSERT_TRUE(Loaded_Inventory("holder"));
    EXPECT_EQ(Contents(*Loaded_Inventory("holder")), expected);
    EXPECT_EQ(Save(), second) << "saving again gives the same bytes";
}
