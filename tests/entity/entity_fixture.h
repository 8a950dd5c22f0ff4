// Shared set-up of the model entity tests: a current kernel, a world space, hand-built models
// (a body with link parts), and an entity class that counts its Execute calls.
#pragma once

#include "core/log.h"
#include "core/settings.h"
#include "entity/model_entity.h"
#include "kernel/base_server.h"
#include "model/model.h"
#include "model/model_element.h"
#include "space/world_space.h"
#include "support/test_support.h"
#include "sys/random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace entfix {

// An entity that counts the Execute calls that reach it (kernel or parent).
class Counting_Entity : public Model_Entity_class {
  public:
    Counting_Entity(const char* name, Space_class* space, CModel* model,
                    const Vector3D* position = nullptr, const Matrix3D* orientation = nullptr)
        : Model_Entity_class(nullptr, name, space, 0, position, orientation, model, 10, 0) {}
    void Execute(float time_step) override {
        ++executed;
        steps.push_back(time_step);
        Model_Entity_class::Execute(time_step);
    }
    int executed = 0;
    std::vector<float> steps;
};

// A model: node 0 a geometry body whose model-space transform is (body_rotation,
// body_position); then one link node per entry of `links` (attachment rotation and point),
// each hung under node 0. Radius 1.
struct Link_Spec {
    Matrix3D rotation = Matrix3D::Identity();
    Vector3D point;
};
inline std::unique_ptr<CModel> Make_Model(const Matrix3D& body_rotation = Matrix3D::Identity(),
                                          const Vector3D& body_position = Vector3D(),
                                          const std::vector<Link_Spec>& links = {}) {
    auto m = std::make_unique<CModel>();
    m->AddNode(new CModelNode(), 0);
    m->SetNodeElement(0, new CGeomObject(), false);
    m->SetNodeTransform(0, &body_rotation, &body_position);
    for (const Link_Spec& l : links) {
        CModelNode* node = m->AddNode(new CModelNode(), 0);
        auto* link = new CLink();
        link->attachment_rotation = l.rotation;
        link->attachment_position = l.point;
        m->SetNodeElement(node->index, link, false);
        m->SetNodeParent(node->index, 0);
    }
    m->radius = 1.0f;
    m->bounds = Box3D{{-1, -2, -3}, {1, 2, 3}};
    return m;
}

// A model with light parts: dynamic light nodes at their positions.
struct Light_Part {
    Vector3D at;
    uint32_t flags;
    uint8_t group;
    float intensity = 1.0f;
};
inline CModel* Light_Model(CModel* m, const std::vector<Light_Part>& parts) {
    m->flags |= MODEL_LIGHT_PARTS;
    for (const Light_Part& p : parts) {
        CModelNode* node = m->AddNode(new CModelNode(NODE_KIND_DYNAMIC_LIGHT), NODE_VISIBLE);
        auto* light = new CDynamicLightSource(200, 150, 100, 8);
        light->light_flags = p.flags;
        light->light_group = p.group;
        light->cone_angle = 1.0f;
        light->intensity = p.intensity;
        light->width = 2, light->height = 1;
        const uint16_t index = node->index;
        m->SetNodeElement(index, light, false);
        const Matrix3D identity = Matrix3D::Identity();
        m->SetNodeTransform(index, &identity, &p.at);
    }
    return m;
}

inline bool Near(const Vector3D& a, const Vector3D& b, float eps = 1e-4f) {
    return std::fabs(a.x - b.x) < eps && std::fabs(a.y - b.y) < eps && std::fabs(a.z - b.z) < eps;
}

// Local point to world by an entity's pose.
inline Vector3D To_World(const Model_Entity_class& e, Vector3D local) {
    local.Rotate(e.fields.orientation);
    return local + e.fields.position;
}

class Entity_Test : public ::testing::Test {
  protected:
    void SetUp() override {
        Log_Set_Stdout(false);
        saved_services = Entity_Services();
        saved_multiplayer = Settings().Multiplayer;
        Settings().Multiplayer = 0;
        Random_Seed(777);
        world = std::make_unique<World_Space_class>("world", nullptr);
        kernel = std::make_unique<Base_server>("kernel");
        Set_Current_Kernel(kernel.get());
    }
    void TearDown() override {
        kernel.reset(); // deletes the entities still registered
        Set_Current_Kernel(nullptr);
        world.reset();
        models.clear();
        Entity_Services() = saved_services;
        Settings().Multiplayer = saved_multiplayer;
    }
    // Models live until the kernel has deleted the entities that show them.
    CModel* Keep(std::unique_ptr<CModel> model) {
        models.push_back(std::move(model));
        return models.back().get();
    }
    // A kernel step: deferred deletions, then Execute of every awake object.
    void Step(float dt) { kernel->Execute(dt); }

    std::vector<std::unique_ptr<CModel>> models;
    std::unique_ptr<World_Space_class> world;
    std::unique_ptr<Base_server> kernel;
    Model_Entity_Services saved_services;
    uint8_t saved_multiplayer = 0;
};

} // namespace entfix
