// Shared set-up of the inventory tests: the item fixture with the inventories installed (and
// every hook they fill put back afterwards), holders and items of the crate model, and the
// network messages an inventory sent, parsed.
#pragma once

#include "items_fixture.h"

#include "entity/entity_save.h"
#include "entity/save_fixture.h"
#include "items/inventory.h"
#include "kernel/message.h"
#include "model/damage.h"

#include <string>
#include <vector>

namespace invfix {

// A kind-2 message sent to other players: number, sender and the integer fields after the
// number.
struct Sent {
    uint8_t number;
    uint32_t sender;
    std::vector<uint32_t> values;
    bool operator==(const Sent& o) const {
        return number == o.number && sender == o.sender && values == o.values;
    }
};

class Inventory_Test : public itemfix::Items_Test {
  protected:
    void SetUp() override {
        Items_Test::SetUp();
        saved_save_hooks = Entity_Inventory_Services();
        saved_entity_services = Entity_Services();
        saved_rebind = Damage_Hooks().rebind_inventory;
        saved_take_first_item = Model_Entity_class::Behaviour_Services().take_first_item;
        Install_Inventories();
    }
    void TearDown() override {
        Items_Test::TearDown(); // the kernel deletes the entities with the hooks in place
        Entity_Inventory_Services() = saved_save_hooks;
        Entity_Services() = saved_entity_services;
        Damage_Hooks().rebind_inventory = saved_rebind;
        Model_Entity_class::Behaviour_Services().take_first_item = saved_take_first_item;
    }
    // A holder of the crate model (its own model instance) with an inventory on part 0.
    Model_Entity_class* Holder(const char* name = "holder", Vector3D at = {0, 0, 0}) {
        auto* holder =
            new Model_Entity_class("crate.tkm", name, world.get(), 0, &at, nullptr, nullptr, 10, 0);
        EXPECT_TRUE(Make_Part_Inventory(*holder, 0));
        return holder;
    }
    CInventory& Inventory_Of(Model_Entity_class* holder) { return *Part_Inventory(*holder, 0); }
    // A physical item of a model in the world.
    Dynamic_Entity_class* Item(const char* name, const char* model_file = "crate.tkm",
                               Vector3D at = {0, 0, 5}) {
        return new Dynamic_Entity_class(model_file, name, world.get(), 0, &at, nullptr, nullptr, 10,
                                        0);
    }
    static float Mass(const Model_Entity_class* item) { return item->Model()->Body_Desc()->mass; }
    // The kind-2 messages sent to other players since the last call.
    static std::vector<Sent> Take_Sent() {
        std::vector<Sent> out;
        for (const physfix::Sent_Message& m : sent) {
            Replication_Message parsed;
            if (!Parse_Replication(m.payload.data(), uint32_t(m.payload.size()), parsed))
                continue;
            Sent s{parsed.number, m.sender, {}};
            for (const Replication_Value& v : parsed.fields)
                if (v.letter == 'd' || v.letter == 'b' || v.letter == 'w')
                    s.values.push_back(v.integer);
            out.push_back(s);
        }
        sent.clear();
        return out;
    }

    Entity_Inventory_Hooks saved_save_hooks;
    Model_Entity_Services saved_entity_services;
    void (*saved_rebind)(void*, uint16_t, CModel*) = nullptr;
    Model_Entity_class* (*saved_take_first_item)(Model_Entity_class&, uint16_t) = nullptr;
};

inline std::ostream& operator<<(std::ostream& out, const Sent& s) {
    out << "message " << unsigned(s.number) << " from " << s.sender << " (";
    for (uint32_t v : s.values)
        out << v << " ";
    return out << ")";
}

} // namespace invfix
