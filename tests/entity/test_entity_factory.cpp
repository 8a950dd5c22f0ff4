// The entity factory: the class chosen by the highest known bit of the class mask and, for the
// physical entity, by item type; the defaults of the create info; the info handed to the
// model entity; and a class without a line, or one whose construction fails, makes nothing.
#include "entity/entity_factory.h"

#include "core/error.h"
#include "core/log.h"
#include "entity/model_entity.h"
#include "kernel/base_server.h"
#include "space/world_space.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>

namespace {

// The line that made the last entity.
std::string made_by;

template <int Line> ExecuteObject* Test_Maker(uint32_t item_type, const Entity_Create_Info& info) {
    made_by = std::to_string(Line) + "/" + std::to_string(item_type);
    return new Model_Entity_class(nullptr, info.name.Text(), info.space, info.kernel_flags,
                                  info.position, info.orientation, info.model, info.priority, 0);
}

ExecuteObject* Failing_Maker(uint32_t, const Entity_Create_Info&) {
    Throw_Text("no room for it");
}

class EntityFactory : public ::testing::Test {
  protected:
    void SetUp() override {
        Log_Set_Stdout(false);
        world = std::make_unique<World_Space_class>("world", nullptr);
        kernel = std::make_unique<Base_server>("kernel");
        Set_Current_Kernel(kernel.get());
        made_by.clear();
    }
    void TearDown() override {
        for (const auto& line : added)
            Register_Entity_Class(line.first.first, line.first.second, line.second);
        kernel.reset();
        Set_Current_Kernel(nullptr);
        world.reset();
        Log_Set_Stdout(true);
    }
    // Puts a line for this test only (the previous one comes back afterwards).
    void Add(uint32_t bit, uint32_t item_type, Entity_Class_Maker maker) {
        Entity_Class_Maker previous = Register_Entity_Class(bit, item_type, maker);
        added.emplace(std::make_pair(bit, item_type), previous);
    }

    std::unique_ptr<World_Space_class> world;
    std::unique_ptr<Base_server> kernel;
    std::map<std::pair<uint32_t, uint32_t>, Entity_Class_Maker> added;
};

TEST_F(EntityFactory, HighestKnownBitAndItemTypeChooseTheLine) {
    Add(CLASS_DYNAMIC_ENTITY, ENTITY_ANY_ITEM_TYPE, Test_Maker<4>);
    Add(CLASS_DYNAMIC_ENTITY, 2, Test_Maker<42>);
    Add(CLASS_NPC_HUMAN, 7, Test_Maker<16>); // item types mean nothing to other classes
    Add(CLASS_PLAYER, ENTITY_ANY_ITEM_TYPE, Test_Maker<2048>);
    struct Case {
        uint32_t mask, item_type;
        const char* line; // "" for the model entity's own line
    } cases[] = {
        {0, 0, ""},
        {CLASS_MODEL_ENTITY, 5, ""},
        {CLASS_MODEL_ENTITY | CLASS_HUMAN, 0, ""}, // the human body bit alone is no class
        {CLASS_MODEL_ENTITY | 0x1000, 0, ""},      // nor is a bit the factory does not know
        {CLASS_MODEL_ENTITY | CLASS_DYNAMIC_ENTITY, 1, "4/1"},
        {CLASS_MODEL_ENTITY | CLASS_DYNAMIC_ENTITY, 7, "4/7"}, // no line of its own
        {CLASS_MODEL_ENTITY | CLASS_DYNAMIC_ENTITY, 2, "42/2"},
        {CLASS_MODEL_ENTITY | CLASS_NPC_HUMAN, 3, "16/3"}, // bits 2 and 16: the highest wins
        {CLASS_DYNAMIC_ENTITY | CLASS_HUMAN | CLASS_NPC_HUMAN | CLASS_PLAYER, 0, "2048/0"},
    };
    for (const Case& c : cases) {
        made_by.clear();
        Entity_Create_Info info(c.mask);
        info.name = String_class("made");
        ExecuteObject* object = CreateEntity(c.mask, c.item_type, info);
        ASSERT_TRUE(object) << c.mask;
        EXPECT_EQ(c.line, made_by) << "mask 0x" << std::hex << c.mask;
        EXPECT_TRUE(Model_Entity_class::From_Execute(object));
        delete object;
    }
}

// A class without a line makes nothing (a robot walker, a car before their classes exist),
// and so does a line whose construction throws.
TEST_F(EntityFactory, NoLineOrFailedConstructionMakesNothing) {
    const Entity_Create_Info info(CLASS_CAR);
    EXPECT_EQ(nullptr, CreateEntity(CLASS_MODEL_ENTITY | CLASS_CAR, 0, info));
    EXPECT_EQ(nullptr, CreateEntity(CLASS_MODEL_ENTITY | CLASS_ROBOT, 0, info));
    Add(CLASS_CAR, ENTITY_ANY_ITEM_TYPE, Failing_Maker);
    EXPECT_EQ(nullptr, CreateEntity(CLASS_MODEL_ENTITY | CLASS_CAR, 0, info));
    // Taking a line away: the dynamic entity has none by itself.
    Add(CLASS_DYNAMIC_ENTITY, 1, Test_Maker<4>);
    Register_Entity_Class(CLASS_DYNAMIC_ENTITY, 1, nullptr);
    EXPECT_EQ(nullptr, CreateEntity(CLASS_DYNAMIC_ENTITY, 1, info));
}

TEST_F(EntityFactory, CreateInfoDefaults) {
    const Entity_Create_Info plain(CLASS_MODEL_ENTITY | CLASS_NPC_HUMAN);
    EXPECT_EQ(10, plain.priority);
    EXPECT_EQ(-1, plain.skin);
    EXPECT_EQ(-1, plain.class_value_a);
    EXPECT_EQ(0, plain.class_value_b);
    EXPECT_EQ(0, plain.class_byte_a);
    EXPECT_EQ(0, plain.class_byte_b);
    EXPECT_EQ(1, plain.class_byte_c);
    EXPECT_EQ(nullptr, plain.position);
    EXPECT_EQ(nullptr, plain.orientation);
    EXPECT_EQ(nullptr, plain.model);
    EXPECT_TRUE(plain.model_file.Is_Empty() && plain.name.Is_Empty());
    EXPECT_EQ(1000, Entity_Create_Info(CLASS_MODEL_ENTITY | CLASS_PLAYER).priority);
    EXPECT_EQ(10, Entity_Create_Info(CLASS_PLAYER | 0x1000).priority);
}

// The model entity's line hands over the name, space, kernel flags, place, model and priority.
TEST_F(EntityFactory, ModelEntityTakesTheInfo) {
    CModel model;
    model.radius = 1.0f;
    const Vector3D at(3, -4, 5);
    const Matrix3D turn = Matrix3D::Rotation_Z(0.75f);
    Entity_Create_Info info(CLASS_MODEL_ENTITY);
    info.name = String_class("lamp");
    info.kernel_flags = EXEC_SLEEPING;
    info.position = &at;
    info.orientation = &turn;
    info.model = &model;
    info.priority = 33;
    ExecuteObject* object = CreateEntity(CLASS_MODEL_ENTITY, 0, info);
    Model_Entity_class* e = Model_Entity_class::From_Execute(object);
    ASSERT_TRUE(e);
    EXPECT_STREQ("lamp", e->Name().Text());
    EXPECT_EQ(33, e->Priority());
    EXPECT_TRUE(e->Has_Flags(EXEC_SLEEPING));
    EXPECT_EQ(&model, e->Model());
    EXPECT_EQ(at.x, e->fields.position.x);
    EXPECT_EQ(at.z, e->fields.position.z);
    EXPECT_EQ(0, std::memcmp(&turn, &e->fields.orientation, sizeof turn));
    EXPECT_EQ(kernel->First_Sleeping(), object);
    delete object;
}

} // namespace
