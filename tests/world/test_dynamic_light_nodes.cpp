// The model's dynamic-light node operations with a stand-in owner: attaching a light to an
// instance's node, the owner's list, and the light going with its node.
#include "dynamic_light_fixture.h"

#include "model/model.h"
#include "space/space_entity.h"
#include "world/placed_entities.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace dlfix;

namespace {

struct Owner : Dynamic_Light_Node_Owner {
    std::vector<void*> destroyed;
    void Destroy_Dynamic_Light(void* light) override { destroyed.push_back(light); }
};

// Nodes 0 geometry, 1 dynamic light, 2 geometry, 3 dynamic light.
struct Lit_Model {
    CModel prototype;
    Lit_Model() {
        for (int i = 0; i < 4; ++i) {
            prototype.AddNode(new CModelNode(), 0);
            CModelElement* e =
                (i & 1) ? static_cast<CModelElement*>(new CDynamicLightSource(255, 200, 100, 20))
                        : new CGeomObject();
            prototype.SetNodeElement(uint16_t(i), e, false);
        }
    }
};

int Marker_A, Marker_B;

TEST(DynamicLightNodes, AttachGoesToTheInstancesOwnElement) {
    Lit_Model m;
    CModel instance(m.prototype, 0);
    Owner owner;
    instance.dynamic_light_owner = &owner;
    EXPECT_TRUE(instance.AttachDynamicLight(1, &Marker_A));
    EXPECT_TRUE(instance.AttachDynamicLight(1, &Marker_A));
    EXPECT_FALSE(instance.AttachDynamicLight(0, &Marker_B)); // a geometry node
    EXPECT_FALSE(instance.AttachDynamicLight(9, &Marker_B)); // no such node
    EXPECT_EQ(instance.Node(1)->GetDynamicLight(), &Marker_A);
    EXPECT_EQ(m.prototype.Node(1)->GetDynamicLight(), nullptr);
    EXPECT_EQ(instance.Node(0)->GetDynamicLight(), nullptr);
    EXPECT_EQ(owner.nodes, (std::vector<uint16_t>{1}));
    instance.GetDynamicLightNodes();
    EXPECT_EQ(owner.nodes, (std::vector<uint16_t>{1, 3}));
    instance.dynamic_light_owner = nullptr;
    instance.GetDynamicLightNodes(); // no owner: nothing to fill
    EXPECT_TRUE(instance.AttachDynamicLight(3, &Marker_B));
}

// Deleting a node, alone or with its parent's chain, takes its light away through the owner;
// removing the light without an owner only forgets it.
TEST(DynamicLightNodes, LightsGoWithTheirNodes) {
    Lit_Model m;
    CModel instance(m.prototype, 0);
    Owner owner;
    instance.dynamic_light_owner = &owner;
    instance.AttachDynamicLight(1, &Marker_A);
    instance.AttachDynamicLight(3, &Marker_B);
    instance.DeleteNode(1, false, false);
    EXPECT_EQ(owner.destroyed, (std::vector<void*>{&Marker_A}));
    EXPECT_EQ(owner.nodes, (std::vector<uint16_t>{3}));
    EXPECT_EQ(instance.Node(1), nullptr);
    instance.DeleteNode(2, false, false); // no light
    EXPECT_EQ(owner.destroyed.size(), 1u);

    instance.dynamic_light_owner = nullptr;
    instance.Node(3)->RemoveDynamicLight(instance);
    EXPECT_EQ(instance.Node(3)->GetDynamicLight(), nullptr);
    EXPECT_EQ(owner.destroyed.size(), 1u);
}

TEST(DynamicLightNodes, DeletedLightNodeLeavesNoRecords) {
    Settings_Guard settings;
    Lit_Floor f;
    Manager& mgr = f.m;
    Lamp& lamp = f.lamp;
    Test_Polygon* floor = f.floor.get();
    Lit_Model m;
    CModel instance(m.prototype, 0);
    Owner owner;
    instance.dynamic_light_owner = &owner;
    instance.AttachDynamicLight(1, static_cast<Light_class*>(lamp.light.get()));
    auto* element = static_cast<CDynamicLightSource*>(instance.Node(1)->element);
    mgr.manager.Update_Light(*element, 1);
    ASSERT_EQ(Polygon_Records(floor->polygon), 1);
    instance.DeleteNode(1, false, false);
    EXPECT_EQ(Polygon_Records(floor->polygon), 0);
    EXPECT_EQ(mgr.manager.Record_Count(), 0);
    EXPECT_EQ(owner.destroyed.size(), 1u);
}

} // namespace

namespace {

// A placed model entity as a cell's placement makes it: a spatial entity with its class bits
// and the model in its fields.
struct Model_Space_Entity : Space_Entity_class {
    Model_Entity_Fields fields;
    Model_Space_Entity(uint16_t class_bits_, CModel* model)
        : Space_Entity_class(nullptr, 0, SENT_INACTIVE) {
        class_bits = class_bits_;
        fields.model = model;
    }
    Model_Entity_Fields* Model_Fields() override { return &fields; }
};
struct Placed_Model : Placed_Entity {
    Model_Space_Entity entity;
    Placed_Model(uint16_t class_bits, CModel* model) : entity(class_bits, model) {}
    Space_Entity_class* Placed_Space_Entity() override { return &entity; }
    void Set_Placement_Key(uint32_t) override {}
    void Delete_Placed_Entity() override {}
};

// Each dynamic-light element of a placed model entity gets a full update from the manager; an
// entity outside the lit types, or no manager, gets none.
TEST(DynamicLightNodes, PlacedModelEntitiesHaveTheirLightsUpdated) {
    Settings_Guard settings;
    Install_Dynamic_Light_Step();
    ASSERT_NE(Register_Placed_Entity_Lights, nullptr);
    Lit_Model m;
    CModel instance(m.prototype, 0);
    Lit_Floor lit;
    // The instance's own element carries the lamp's light, as static lighting attaches it.
    ASSERT_TRUE(instance.AttachDynamicLight(1, static_cast<Light_class*>(lit.lamp.light.get())));
    auto* element = dynamic_cast<CDynamicLightSource*>(instance.Node(1)->element);
    ASSERT_NE(element, nullptr);
    element->range = 50;

    struct Case {
        uint16_t class_bits;
        bool lit;
    };
    for (Case c : {Case{0x1, false}, Case{CLASS_CAR, false}, Case{CLASS_MODEL_ENTITY, true},
                   Case{CLASS_PLAYER | CLASS_HUMAN | CLASS_MODEL_ENTITY, true}}) {
        SCOPED_TRACE(c.class_bits);
        Placed_Model placed(c.class_bits, &instance);
        Register_Placed_Entity_Lights(&placed);
        EXPECT_EQ(element->dynamic_records != nullptr, c.lit);
        lit.m.manager.Release_Light_Records(*element);
    }
}

} // namespace
