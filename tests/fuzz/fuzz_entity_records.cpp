// Fuzz target of a saved game's entity list (Load_Entities): the count and the records read
// into a fresh kernel the way a saved game is loaded, with the fixture human (actions, link
// parts) and box in the model library. What was read is then used: the kernel runs a step,
// the entities are saved again, and those bytes must load into another fresh kernel.
#include "fuzz_kernel.h"
#include "fuzz_support.h"
#include "fuzz_target.h"

#include "core/error.h"
#include "core/file.h"
#include "entity/entity_save.h"
#include "entity/model_entity.h"
#include "kernel/base_server.h"
#include "model/actions.h"
#include "model/body_desc.h"
#include "model/model_library.h"
#include "physics/dynamic_entity.h"
#include "space/world_space.h"
#include "writers/model_writer.h"

#include <memory>
#include <string>
#include <vector>

namespace {

// The models, the world and the one kernel every input is read into (a kernel's id table is
// large: made once); the kernel is empty between inputs. Made on first use, destroyed at exit.
struct Fuzz_World {
    CGameModelLibrary library;
    World_Space_class world{"world", nullptr};
    Base_server kernel{"fuzz"};

    Fuzz_World() {
        auto write = [](const char* name, const std::vector<uint8_t>& bytes) {
            fuzz::Write_Data_File(name, bytes.data(), bytes.size());
        };
        write("data/models/man.tkm", writers::Tkm_Bytes(writers::Human_Model()));
        write("data/models/box.tkm", writers::Tkm_Bytes(writers::Box_Prop()));
        write("data/models/zero_model.tkm", writers::Tkm_Bytes(writers::Box_Prop()));
        write("data/models/crate.tkm", writers::Tkm_Bytes(writers::Crate_Model()));
        const std::string script = writers::Human_Actions();
        fuzz::Write_Data_File("data/models/man.act",
                              reinterpret_cast<const uint8_t*>(script.data()), script.size());
        Game_Model_Library() = &library;
        Set_Current_Kernel(&kernel);
        // Records of physical entities load through the factory's physical line.
        Install_Physical_Entities();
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

Model_Entity_class* Make(const char* model_file, const char* name, Vector3D at) {
    return new Model_Entity_class(model_file, name, &World().world, 0, &at, nullptr, nullptr, 10,
                                  -1);
}

} // namespace

std::vector<fuzz::Seed> fuzz::Seeds() {
    World();
    std::vector<fuzz::Seed> seeds;
    for (int variant = 0; variant < 3; ++variant) {
        Model_Entity_class* parent = Make("man.tkm", "parent", {1, 2, 3});
        Model_Entity_class* other = Make("box.tkm", "other", {4, 0, 0});
        parent->AddReferrer(other);
        if (variant >= 1) {
            Model_Entity_class* child = Make("box.tkm", "child", {});
            child->AttachTo(parent, 2, true);
            Model_Entity_class* item = Make("box.tkm", "item", {});
            Add_To_Part_Inventory(*other, 0, *item);
            other->AddReferrer(parent);
            parent->Actions()->SetState("walking", true);
        }
        if (variant == 2) {
            const Vector3D at(6, 0, 0);
            auto* crate = new Dynamic_Entity_class("crate.tkm", "crate", &World().world, 0, &at,
                                                   nullptr, nullptr, 10, -1);
            crate->AddReferrer(parent);
            crate->Sleep();
            other->Sleep();
            other->Model()->GetNodeHull(0)->hit_points = 7;
        }
        seeds.push_back({"scene " + std::to_string(variant),
                         fuzz::Saved_Entities("fuzz_entity_records", World().kernel)});
        World().Clear();
    }
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz_World& fixture = World();
    fuzz::Load_Run_Save_Load("fuzz_entity_records", fixture.kernel, data, size);
    fixture.Clear();
    return 0;
}
