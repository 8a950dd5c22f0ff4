// A loopback session test whose replicated entity is a model entity of one crate model with hit
// points: the copies that the players make are crates too. Every network and entity service
// is put back after the test.
#pragma once

#include "process_fixture.h"
#include "replication_fixture.h"
#include "replication_net_fixture.h"

#include <memory>

namespace repfix {

class Crate_Session_Test : public ::testing::Test {
  protected:
    void SetUp() override {
        Log_Set_Stdout(false);
        saved_hooks = Network_Game_Hooks();
        saved_services = Replication_Services();
        saved_entity_services = Entity_Services();
        world = std::make_unique<World_Space_class>("world", nullptr);
        model = Make_Hull_Model();
        crate_model = model.get();
        Install_Entity_Replication();
        Replication_Services().make_entity = Make_Crate;
    }
    void TearDown() override {
        session.Clear();
        world.reset();
        crate_model = nullptr;
        model.reset();
        Network_Game_Hooks() = saved_hooks;
        Replication_Services() = saved_services;
        Entity_Services() = saved_entity_services;
    }

    // The host's crate at (1, 2, 3), turned 0.3 about y, replicated and owned there.
    Model_Entity_class* Make_Host_Crate(netfix::Player& host) {
        Model_Entity_class* crate = nullptr;
        host.In([&] {
            const Vector3D at(1, 2, 3);
            const Matrix3D turn = Matrix3D::From_Euler(0, 0.3f, 0);
            crate = new Model_Entity_class(crate_model->name.Text(), "crate 1", world.get(), 0, &at,
                                           &turn, crate_model, 10, 0);
            crate->fields.flags |= ENTITY_REPLICATED;
        });
        return crate;
    }

    // Reads `size` bytes that the test's other process sends over fd, stepping the session
    // between polls; false past the wait limit or when the other end closed first.
    bool Receive(int fd, void* data, size_t size) {
        return procfix::Receive(
            fd, data, size, [&] { session.Step_All(); }, netfix::WAIT_LIMIT_MS);
    }
    // Steps until the other process sends `step` (the byte that tells the step it reached).
    bool Await(int fd, char step) {
        char got = 0;
        return Receive(fd, &got, 1) && got == step;
    }

    static inline CModel* crate_model = nullptr;

    netfix::Loopback_Players session;
    std::unique_ptr<World_Space_class> world;
    std::unique_ptr<CModel> model;

  private:
    // The factory of the copies: a model entity of the crate.
    static ExecuteObject* Make_Crate(const Replicated_Entity_Info& info) {
        const Vector3D at = info.position;
        const Matrix3D turn = info.orientation;
        return new Model_Entity_class(info.model_file.c_str(), info.name.c_str(), info.space,
                                      info.kernel_flags, &at, &turn, crate_model, 10, info.skin);
    }

    Net_Game_Hooks saved_hooks;
    Entity_Replication_Services saved_services;
    Model_Entity_Services saved_entity_services;
};

} // namespace repfix
