// Shared set-up of the physical entity tests: a data folder with the crate model and the
// three-material table, the game's model library over it, a current kernel and a world space,
// and a body class that counts the steps it is asked to run.
#pragma once

#include "core/log.h"
#include "core/settings.h"
#include "entity/entity_replication.h"
#include "kernel/base_server.h"
#include "model/body_desc.h"
#include "model/damage.h"
#include "model/model.h"
#include "model/model_library.h"
#include "physics/dynamic_entity.h"
#include "space/world_space.h"
#include "support/test_support.h"
#include "sys/random.h"
#include "writers/model_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace physfix {

// A body whose steps only count their calls.
class Probe_Body : public Dynamic_Entity_class {
  public:
    Probe_Body(const char* name, Space_class* space, const Vector3D* position = nullptr,
               const char* model_file = "crate.tkm")
        : Dynamic_Entity_class(model_file, name, space, 0, position, nullptr, nullptr, 10, 0) {}
    void PhysicsStep(float dt) override { ++steps[0]; }
    void SimpleStep(float dt) override { ++steps[1]; }
    void MinimalStep(float dt) override { ++steps[2]; }
    bool CanSleep() override { return can_sleep; }
    int Steps() const { return steps[0] + steps[1] + steps[2]; }
    int steps[3] = {0, 0, 0};
    bool can_sleep = true;
};

inline bool Near(const Vector3D& a, const Vector3D& b, float eps = 1e-4f) {
    return std::fabs(a.x - b.x) < eps && std::fabs(a.y - b.y) < eps && std::fabs(a.z - b.z) < eps;
}

// Install_Physical_Entities for the life of the object: every hook it fills is put back when
// the object goes (after the kernel that deletes the entities, where a fixture keeps both).
class Installed_Physical_Entities {
  public:
    Installed_Physical_Entities() { Install_Physical_Entities(); }
    ~Installed_Physical_Entities() {
        Replication_Services() = replication;
        Damage_Hooks() = damage;
        Model_Entity_class::Behaviour_Services() = behaviour;
    }
    Installed_Physical_Entities(const Installed_Physical_Entities&) = delete;
    Installed_Physical_Entities& operator=(const Installed_Physical_Entities&) = delete;

  private:
    // Taken before the constructor's body installs.
    Entity_Replication_Services replication = Replication_Services();
    Model_Damage_Hooks damage = Damage_Hooks();
    Model_Entity_class::Behaviour_Hooks behaviour = Model_Entity_class::Behaviour_Services();
};

// A network message the kernel handed to the transport.
struct Sent_Message {
    uint32_t code, sender, target;
    std::vector<uint8_t> payload;
};

class Physics_Test : public ::testing::Test {
  protected:
    void SetUp() override {
        Log_Set_Stdout(false);
        Log_Set_File(root.Host("test.log").c_str());
        root.Write_File("data/models/zero_model.tkm", writers::Tkm_Bytes(writers::Box_Prop()));
        root.Write_File("data/models/crate.tkm", writers::Tkm_Bytes(writers::Crate_Model()));
        root.Write_File("data/materials.std", writers::Three_Materials_Text());
        saved_multiplayer = Settings().Multiplayer;
        Settings().Multiplayer = 0;
        saved_services = Dynamic_Services();
        Random_Seed(777);
        library = std::make_unique<CGameModelLibrary>();
        Game_Model_Library() = library.get();
        world = std::make_unique<World_Space_class>("world", nullptr);
        kernel = std::make_unique<Base_server>("kernel");
        Set_Current_Kernel(kernel.get());
        sent.clear();
        kernel->Hooks().network_send = [](uint32_t code, uint32_t sender, uint32_t target,
                                          const uint8_t* payload, uint32_t length) {
            sent.push_back({code, sender, target, std::vector<uint8_t>(payload, payload + length)});
        };
    }
    void TearDown() override {
        kernel.reset(); // deletes the entities still registered
        Set_Current_Kernel(nullptr);
        world.reset();
        Game_Model_Library() = nullptr;
        library.reset();
        Dynamic_Services() = saved_services;
        Settings().Multiplayer = saved_multiplayer;
        Log_Set_File(nullptr);
        Log_Set_Stdout(true);
    }
    // A body of the crate model at a position, registered with the kernel.
    Probe_Body* Crate(const char* name = "crate", Vector3D at = Vector3D(0, 0, 5)) {
        return new Probe_Body(name, world.get(), &at);
    }
    // A kernel step: deferred deletions, then Execute of every awake object.
    void Step(float dt) { kernel->Execute(dt); }
    bool Asleep(const ExecuteObject* e) const { return e->Has_Flags(EXEC_SLEEPING); }

    test::Temp_Data_Root root;
    std::unique_ptr<CGameModelLibrary> library;
    std::unique_ptr<World_Space_class> world;
    std::unique_ptr<Base_server> kernel;
    Dynamic_Entity_Services saved_services;
    uint8_t saved_multiplayer = 0;
    static inline std::vector<Sent_Message> sent;
};

} // namespace physfix
