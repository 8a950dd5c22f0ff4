// Shared set-up of the weapon tests: the item fixture with the weapon classes installed, the
// demo's firearm models written at run time ("pistol.tkm" with its ACTIONS script, a model
// "gun.tkm" of given weapon values, "plain_gun.tkm" without weapon parameters), a stand-in
// inventory of a list of items, a human that records the events it gets, and the weapon
// services that log what the weapon asks of humans.
#pragma once

#include "items_fixture.h"

#include "entity/entity_factory.h"
#include "items/item_factory.h"
#include "items/weapon.h"
#include "writers/demo_items.h"

#include <algorithm>
#include <string>
#include <vector>

namespace weaponfix {

// A stand-in inventory: its owner and items in order.
struct Test_Inventory {
    Model_Entity_class* owner = nullptr;
    std::vector<Model_Entity_class*> items;
    void Add(Model_Entity_class* item) {
        items.push_back(item);
        item->inventory = this;
    }
};

// A human that records the events it gets (type bits chosen by the test).
class Test_Human : public Dynamic_Entity_class {
  public:
    Test_Human(const char* name, Space_class* space, uint16_t class_bits)
        : Dynamic_Entity_class("crate.tkm", name, space, 0, nullptr, nullptr, nullptr, 10, 0) {
        Set_Type_Bits(uint16_t(Type_Bits() | class_bits));
    }
    void OnEvent(const char* event) override { events.push_back(event); }
    std::vector<std::string> events;
};

// A weapon whose ballistics only record what they are asked.
class Probe_Weapon : public CWeapon {
  public:
    using CWeapon::CWeapon;
    int FireProjectiles(int pellets, const Vector3D&, const Vector3D&, bool shot, float range,
                        Model_Entity_class*, float damage_per_pellet, float spread,
                        float effect_value, int shot_type, bool) override {
        fired.push_back({pellets, damage_per_pellet, range, spread, effect_value, shot_type, shot});
        return pellets;
    }
    struct Fire {
        int pellets;
        float damage, range, spread, value;
        int shot_type;
        bool shot;
    };
    std::vector<Fire> fired;
};

// What the weapon asked of humans, one line each ("<call> <human>[ alt]").
inline std::vector<std::string>& Calls() {
    static std::vector<std::string> calls;
    return calls;
}
inline Model_Entity_class*& Current_Weapon() {
    static Model_Entity_class* weapon = nullptr;
    return weapon;
}

inline const char* Call_Name(Weapon_Human_Call call) {
    static const char* const NAMES[] = {"finish_reload", "shot_fired",   "raise",
                                        "hand_start",    "hand_stop",    "hand_shot",
                                        "human_shot",    "human_reload", "launch"};
    return NAMES[call];
}

class Weapon_Test : public itemfix::Items_Test {
  protected:
    void SetUp() override {
        Items_Test::SetUp();
        root.Write_File(
            "data/models/pistol.tkm",
            writers::Tkm_Bytes(writers::Weapon_Model("pistol", Pistol_Values(), {0.2f, 0, 0.05f})));
        root.Write_File("data/models/pistol.act", writers::Firearm_Actions("pistol", 0.0625f));
        root.Write_File("data/models/plain_gun.tkm", writers::Tkm_Bytes(writers::Box_Prop()));
        Install_Weapons();
        Calls().clear();
        Current_Weapon() = nullptr;
        Weapon_Services_Hooks& s = Weapon_Services();
        s.inventory_items = [](void* inventory, uint32_t, std::vector<Model_Entity_class*>& out) {
            auto* i = static_cast<Test_Inventory*>(inventory);
            out.insert(out.end(), i->items.begin(), i->items.end());
        };
        s.discard_item = [](void* inventory, Model_Entity_class& item) {
            auto& items = static_cast<Test_Inventory*>(inventory)->items;
            items.erase(std::find(items.begin(), items.end(), &item));
            item.inventory = nullptr;
            delete &item;
        };
        s.inventory_owner = [](void* inventory) {
            return static_cast<Test_Inventory*>(inventory)->owner;
        };
        s.current_weapon = [](Model_Entity_class&) { return Current_Weapon(); };
        s.human_call = [](Model_Entity_class& human, Weapon_Human_Call call, CWeapon& weapon,
                          bool alternate) {
            Calls().push_back(std::string(Call_Name(call)) + " " + human.Name().Text() +
                              (alternate ? " alt" : ""));
            // The humans' shot methods fire the weapon from where it is, along x.
            if (call == WEAPON_HUMAN_FIRE_SHOT || call == WEAPON_HAND_FIRE_SHOT)
                weapon.ShotEffect(&human, weapon.fields.position, Vector3D(1, 0, 0), true, false,
                                  alternate);
        };
    }
    void TearDown() override {
        Weapon_Services() = Weapon_Services_Hooks();
        Item_Factory() = Item_Factory_Hooks();
        Register_Entity_Class(CLASS_DYNAMIC_ENTITY, ITEM_TYPE_WEAPON, nullptr);
        Items_Test::TearDown();
    }
    static writers::Weapon_Desc_Values Pistol_Values() {
        writers::Weapon_Desc_Values v;
        v.damage = 60, v.range[0] = 80, v.capacity[0] = 12, v.spread[0] = 1.5f;
        v.single_shot[0] = 1, v.rate[0] = 4;
        v.capacity[1] = 3, v.rate[1] = 2;
        return v;
    }
    // A model of the values ("gun.tkm" unless named; the library keeps a model once loaded).
    void Write_Gun(const writers::Weapon_Desc_Values& values, bool scripted = false,
                   const char* file = "gun.tkm") {
        std::string path = std::string("data/models/") + file;
        root.Write_File(path,
                        writers::Tkm_Bytes(writers::Weapon_Model("gun", values, {0.2f, 0, 0})));
        if (scripted)
            root.Write_File(path.replace(path.size() - 3, 3, "act"),
                            writers::Firearm_Actions("pistol", 0.0625f));
    }
    // A repeating pistol of the rate with 100 cartridges, carried by an NPC (inventory).
    Probe_Weapon* Npc_Gun(float rate, Test_Inventory& inventory) {
        writers::Weapon_Desc_Values v = Pistol_Values();
        v.rate[0] = rate, v.single_shot[0] = 10, v.capacity[0] = 100;
        Write_Gun(v);
        inventory.owner = &Human("npc", CLASS_HUMAN | CLASS_NPC_HUMAN);
        Probe_Weapon* w = Weapon("Pistol", "gun.tkm");
        inventory.Add(w);
        return w;
    }
    // A human owned by the kernel.
    Test_Human& Human(const char* name, uint16_t class_bits) {
        return *new Test_Human(name, world.get(), class_bits);
    }
    Probe_Weapon* Weapon(const char* name, const char* model = "pistol.tkm") {
        const Vector3D at(0, 0, 1);
        auto* w = new Probe_Weapon(model, name, world.get(), 0, &at, nullptr, nullptr, 10, 0);
        w->SetKind(name);
        return w;
    }
    AmmoClipItem* Clip(uint32_t cartridges, uint32_t type) {
        auto* c =
            new AmmoClipItem("clip.tkm", "clip", world.get(), 0, nullptr, nullptr, nullptr, 10, 0);
        c->cartridges = cartridges;
        c->ammo_type = type;
        return c;
    }
};

} // namespace weaponfix
