// Shared set-up of the item tests: the physical entity's data folder and world (physfix), the
// small item classes in the entity factory, the clip model ("clip.tkm": a box whose body
// record is a type-69 descriptor with the cartridges, second value and ammunition type given),
// a door model with an ACTIONS script that has the state "door_open" and the action
// "open_or_close_door" (which clears it), and the text tables made at run time.
#pragma once

#include "../physics/physics_fixture.h"

#include "entity/entity_replication.h"
#include "entity/save_fixture.h"
#include "items/item_tables.h"
#include "items/small_items.h"
#include "support/test_support.h"
#include "writers/demo_items.h"

#include <cstring>
#include <string>

namespace itemfix {

// The clip model's body record and model (writers/demo_items.h).
using writers::Clip_Body_Desc;
using writers::Clip_Model;

// The text of the failed load of saved bytes with one byte changed, counted from the end (1:
// the last), or with the bytes cut before it when value is -1 ("" when the load did not fail).
inline std::string Damaged_Load_Text(std::vector<uint8_t> bytes, size_t from_end, int value) {
    if (value < 0)
        bytes.resize(bytes.size() - from_end);
    else
        bytes[bytes.size() - from_end] = uint8_t(value);
    return savefix::Failed_Load_Text(bytes);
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
