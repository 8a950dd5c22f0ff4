// Shared set-up of the people tests: a data folder with the writers' jointed human (model,
// script, textures, sounds), a box model for held things, the game's model library over it, a
// current kernel and a world space with the inventories installed; a test weapon that records
// what the human asks of it.
#pragma once

#include "core/log.h"
#include "core/settings.h"
#include "entity/entity_save.h"
#include "items/inventory.h"
#include "kernel/base_server.h"
#include "model/actions.h"
#include "model/damage.h"
#include "model/model.h"
#include "model/model_library.h"
#include "people/human.h"
#include "space/world_space.h"
#include "support/test_support.h"
#include "sys/random.h"
#include "writers/human_writer.h"
#include "writers/model_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace peoplefix {

// A weapon that records the calls of its holder ("start 0", "shot", ...).
class Test_Weapon : public Dynamic_Entity_class, public Human_Weapon {
  public:
    // SetUp writes box.tkm and installs the model library, so a weapon can only be made once SetUp
    // has run.
    explicit Test_Weapon(Space_class* space, const char* name = writers::HUMAN_FIXTURE_WEAPON)
        : Dynamic_Entity_class("box.tkm", name, space, 0, nullptr, nullptr, nullptr, 10, 0) {}
    // The mode goes into the text, so StopFire(1) is found in calls as "stop 1".
    void StartFire(int mode) override { calls.push_back("start " + std::to_string(mode)); }
    void StopFire(int mode) override { calls.push_back("stop " + std::to_string(mode)); }
    void Reload(CHuman&) override { calls.push_back("reload"); }
    // Each shot adds an entry to calls, but shot_direction keeps the last direction only.
    void ShotEffect(CHuman&, const Vector3D&, const Vector3D& direction) override {
        calls.push_back("shot");
        shot_direction = direction;
    }
    // Held means having a parent entity, so the answer follows attaching and detaching without a
    // flag of its own.
    bool HasHolder() const override { return Parent() != nullptr; }
    float Range(int) const override { return range; }
    int Capacity(int) const override { return 1; }
    int SingleShot(int) const override { return 1; }
    std::vector<std::string> calls;
    Vector3D shot_direction;
    float range = 50.0f;
};

// Hooks, settings, the library pointer and the current kernel are process-wide. SetUp keeps the
// old hooks and setting before changing them, and TearDown puts them back so that no test sees
// another's. A derived fixture calls this SetUp first and this TearDown last.
class People_Test : public ::testing::Test {
  protected:
    void SetUp() override {
        Log_Set_Stdout(false);
        Log_Set_File(root.Host("test.log").c_str());
        for (const writers::Human_File& f : writers::Human_Files())
            root.Write_File(f.path, f.bytes);
        root.Write_File("data/models/zero_model.tkm", writers::Tkm_Bytes(writers::Box_Prop()));
        root.Write_File("data/models/box.tkm", writers::Tkm_Bytes(writers::Box_Prop()));
        root.Write_File("data/models/low_rlauncher.tkm", writers::Tkm_Bytes(writers::Box_Prop()));
        saved_multiplayer = Settings().Multiplayer;
        Settings().Multiplayer = 0;
        saved_hooks = Human_Services();
        Random_Seed(4321);
        // The first human fills the action table and later ones keep its indexes, so a table left
        // by an earlier test would carry another model's indexes into this one.
        CHumanActionTable::Reset_All();
        library = std::make_unique<CGameModelLibrary>();
        Game_Model_Library() = library.get();
        world = std::make_unique<World_Space_class>("world", nullptr);
        kernel = std::make_unique<Base_server>("kernel");
        Set_Current_Kernel(kernel.get());
        // These copies must be taken before Install_Inventories, or TearDown would restore the
        // installed hooks instead of the earlier ones.
        saved_save_hooks = Entity_Inventory_Services();
        saved_entity_services = Entity_Services();
        saved_rebind = Damage_Hooks().rebind_inventory;
        Install_Inventories();
    }
    void TearDown() override {
        // The kernel goes while it is still the current one and while the world and the library
        // exist. The library's global pointer is cleared before the library is freed, so it never
        // dangles.
        kernel.reset();
        Set_Current_Kernel(nullptr);
        world.reset();
        Game_Model_Library() = nullptr;
        library.reset();
        Human_Services() = saved_hooks;
        Entity_Inventory_Services() = saved_save_hooks;
        Entity_Services() = saved_entity_services;
        Damage_Hooks().rebind_inventory = saved_rebind;
        CHumanActionTable::Reset_All();
        Settings().Multiplayer = saved_multiplayer;
        Log_Set_File(nullptr);
        Log_Set_Stdout(true);
    }
    CHuman* Human(const char* name = "Walker", Vector3D at = Vector3D(0, 0, 0)) {
        // The address of the parameter `at` is valid only during this constructor call.
        return new CHuman("human.tkm", name, world.get(), 0, &at, nullptr, nullptr, 10, 0);
    }
    // A weapon the human carries.
    Test_Weapon* Give_Weapon(CHuman& h, const char* name = writers::HUMAN_FIXTURE_WEAPON) {
        auto* w = new Test_Weapon(world.get(), name);
        // A failed assertion inside Carry returns from Carry alone, so the weapon is handed back
        // even then.
        Carry(h, *w);
        return w;
    }
    // The item goes into the human's inventory (made on first use).
    static void Carry(CHuman& h, Model_Entity_class& item) {
        CInventory* own = Make_Part_Inventory(h, 0);
        // ASSERT_NE returns without a value, which is why Carry must be void.
        ASSERT_NE(own, nullptr);
        EXPECT_TRUE(own->Add(&item, true));
    }
    static std::vector<Model_Entity_class*> Carried_By(const CHuman& h) {
        std::vector<Model_Entity_class*> out;
        // Unlike Carry, this makes no inventory: a human without one gives an empty list.
        if (CInventory* own = h.Inventory())
            for (int i = 0; i < own->Count(); ++i)
                out.push_back(own->Real_At(i));
        return out;
    }
    // Frames of 1/30 s of the human alone.
    static void Frames(CHuman& h, int n) {
        // The kernel does not step here, so work left to it, such as removing a weapon marked
        // deleted, stays pending. Frames(h, 15) is half a second.
        for (int i = 0; i < n; ++i)
            h.Execute(1.0f / 30.0f);
    }
    static std::string Running(const CHuman& h) {
        // A body without actions reads the same as one with none running: an empty string.
        return h.Actions() ? h.Actions()->GetRunningActionNames() : "";
    }

    // Members are destroyed in reverse order, so the data folder outlives the library, world and
    // kernel.
    test::Temp_Data_Root root;
    std::unique_ptr<CGameModelLibrary> library;
    std::unique_ptr<World_Space_class> world;
    std::unique_ptr<Base_server> kernel;
    Human_Services_Hooks saved_hooks;
    Entity_Inventory_Hooks saved_save_hooks;
    Model_Entity_Services saved_entity_services;
    // Only this one damage hook is kept and restored; decltype takes its type without calling
    // Damage_Hooks.
    decltype(Damage_Hooks().rebind_inventory) saved_rebind = nullptr;
    uint8_t saved_multiplayer = 0;
};

} // namespace peoplefix
