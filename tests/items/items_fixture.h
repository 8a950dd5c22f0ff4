// Shared set-up of the item tests: the physical entity's data folder and world (physfix), the
// small item classes in the entity factory, the clip model ("clip.tkm": a box whose body
// record is a type-69 descriptor with the cartridges, second value and ammunition type given),
// a door model with an ACTIONS script that has the state "door_open" and the action
// "open_or_close_door" (which clears it), and the text tables made at run time.
#pragma once

#include "../physics/physics_fixture.h"

#include "entity/entity_replication.h"
#include "items/item_tables.h"
#include "items/small_items.h"
#include "support/test_support.h"

#include <cstring>
#include <string>

namespace itemfix {

// A type-69 body descriptor record: the physical one of the writer with its type code made 69
// and the type-69 section appended (second value, cartridges, ammunition type, 0.8, 100).
inline std::string Clip_Body_Desc(int32_t cartridges, int32_t second_value, uint32_t ammo_type) {
    std::string d = writers::Physical_Body_Desc(0.5f, {0.1f, 0.1f, 0.1f}, 50);
    const uint32_t type = BODY_TYPE_69;
    std::memcpy(&d[4], &type, 4);
    const auto put = [&](uint32_t v) { d.append(reinterpret_cast<const char*>(&v), 4); };
    const auto put_f = [&](float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        put(v);
    };
    put(uint32_t(second_value)), put(uint32_t(cartridges)), put(1);
    put(ammo_type), put(1);
    put_f(0.8f), put(100), put(0);
    return d;
}

inline writers::Tkm_Model Clip_Model(int32_t cartridges, int32_t second_value, uint32_t ammo_type) {
    writers::Tkm_Model m = writers::Box_Prop();
    m.nodes[0].name = "clip";
    m.body_desc = Clip_Body_Desc(cartridges, second_value, ammo_type);
    return m;
}

inline const char* Door_Actions() {
    return "ACTIONS\n[States]\nName = door_open\n[Actions]\nName = open_or_close_door\n"
           "ClearState = door_open\n";
}

class Items_Test : public physfix::Physics_Test {
  protected:
    void SetUp() override {
        Physics_Test::SetUp();
        root.Write_File("data/models/clip.tkm", writers::Tkm_Bytes(Clip_Model(12, 3, 1)));
        root.Write_File("data/models/door.tkm", writers::Tkm_Bytes(writers::Box_Prop()));
        root.Write_File("data/models/door.act", std::string(Door_Actions()));
        saved_replication = Replication_Services();
        Install_Item_Classes();
    }
    void TearDown() override {
        Physics_Test::TearDown();
        Replication_Services() = saved_replication;
        Items_Table().Clear();
    }
    Entity_Replication_Services saved_replication;
};

} // namespace itemfix
