// Fuzz target of the NPC human's saved record (HumanEntity::LoadGameEntity after the human
// body's and the physical entity's): the input is a saved entity list (Save_Entities) loaded
// into an empty world whose factory makes NPC humans. A load that fails must leave no entity
// behind; a load that goes through is used: the NPCs run a frame, the world is saved again and
// that list must load. A robot walker given a brain after it was made (the final mission's
// guard) saves that brain's record, which its load must find again.
#include "fuzz_kernel.h"
#include "fuzz_support.h"
#include "fuzz_target.h"

#include "core/error.h"
#include "core/file.h"
#include "entity/entity_save.h"
#include "kernel/base_server.h"
#include "model/model_library.h"
#include "people/npc.h"
#include "people/robot_walker.h"
#include "space/world_space.h"
#include "writers/human_writer.h"
#include "writers/model_writer.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// A robot's brain of four bytes of its own.
struct Fuzz_Brain final : HumanController {
    void Save(FileClass& file) override { file.Write_UInt32(BRAIN_WORD); }
    void Load(FileClass& file) override {
        uint32_t word = 0;
        if (!file.Read_UInt32(word))
            Throw_Format("Saved game: the robot's brain is cut short");
    }
    static constexpr uint32_t BRAIN_WORD = 0x0b7a1200;
};

void Give_Robot_Brain(HumanEntity& robot, float, float, float, float) {
    if (!robot.Controller())
        robot.Set_Controller(new Fuzz_Brain);
}

struct Fuzz_World {
    CGameModelLibrary library;
    World_Space_class world{"world", nullptr};
    Base_server kernel{"fuzz"};

    Fuzz_World() {
        for (const writers::Human_File& f : writers::Human_Files())
            fuzz::Write_Data_File(f.path.c_str(), f.bytes.data(), f.bytes.size());
        const std::vector<uint8_t> box = writers::Tkm_Bytes(writers::Box_Prop());
        fuzz::Write_Data_File("data/models/box.tkm", box.data(), box.size());
        fuzz::Write_Data_File("data/models/zero_model.tkm", box.data(), box.size());
        Game_Model_Library() = &library;
        Set_Current_Kernel(&kernel);
        Install_Physical_Entities();
        Install_Npc_Class();
        Install_Robot_Class();
        Npc_Services().make_robot_guard = Give_Robot_Brain;
    }
    ~Fuzz_World() {
        Clear();
        Set_Current_Kernel(nullptr);
        Game_Model_Library() = nullptr;
    }
    void Clear() { fuzz::Clear_Kernel(kernel); }
};

Fuzz_World& World() {
    static Fuzz_World world;
    return world;
}

} // namespace

std::vector<fuzz::Seed> fuzz::Seeds() {
    World();
    std::vector<fuzz::Seed> seeds;
    for (int variant = 0; variant < 2; ++variant) {
        const Vector3D at(1, 2, 0);
        auto* npc =
            new HumanEntity("human.tkm", "Passer", &World().world, 0, &at, nullptr, 2, false, true);
        HumanActionRequest r;
        r.type = HUMAN_REQUEST_DRAW_WEAPON;
        r.name = "Pistol";
        npc->RequestAction(r);
        npc->characteristics.name = "Bandit";
        if (variant == 1) {
            npc->rise = std::make_unique<HumanRiseRecord>();
            npc->rise->duration = 0.4f;
            std::strcpy(npc->rise->action, "rise_right");
            const Vector3D box_at(3, 0, 0);
            npc->kept_entity = new Model_Entity_class("box.tkm", "kept", &World().world, 0, &box_at,
                                                      nullptr, nullptr, 10, -1);
            npc->kept_entity->Set_Flags(EXEC_WATCHED);
        }
        seeds.push_back({"person " + std::to_string(variant),
                         fuzz::Saved_Entities("fuzz_npc", World().kernel)});
        World().Clear();
    }
    const Vector3D at(4, 0, 0);
    auto* robot = new CRobot("human.tkm", "Guard", &World().world, 0, &at, nullptr, 1);
    Give_Robot_Brain(*robot, 0, 5, 75, 75);
    seeds.push_back({"robot guard", fuzz::Saved_Entities("fuzz_npc", World().kernel)});
    World().Clear();
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz_World& fixture = World();
    fuzz::Load_Run_Save_Load("fuzz_npc", fixture.kernel, data, size);
    fixture.Clear();
    return 0;
}
