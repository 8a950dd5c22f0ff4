// The model entity on its own: what construction sets up (flags, pose, model ownership, skins,
// the ladder mark), the steps of Execute, the range test, the oriented box, waking, parking,
// and what destruction leaves behind (the placement key, the caller's model).
#include "entity_fixture.h"

#include "model/actions.h"
#include "model/body_desc.h"
#include "model/light_element.h"
#include "world/light_source.h"
#include "world/placed_entities.h"

#include <cstring>
#include <string>

using namespace entfix;

namespace {

class ModelEntity : public Entity_Test {};

TEST_F(ModelEntity, ConstructionFlagsAndDefaults) {
    CModel* model = Keep(Make_Model());
    auto* e =
        new Model_Entity_class(nullptr, "crate", world.get(), 0, nullptr, nullptr, model, 5, 0);
    // The construction value without the moved bit (the first placement clears it), the model
    // not owned (the caller's), moved lately and the link update done once.
    const uint32_t expected =
        (ENTITY_CONSTRUCTION_FLAGS | ENTITY_MOVED_LATELY | ENTITY_LINK_UPDATED);
    EXPECT_EQ(e->fields.flags, expected);
    EXPECT_EQ(e->Type_Bits() & CLASS_MODEL_ENTITY, CLASS_MODEL_ENTITY);
    EXPECT_EQ(e->class_bits, e->Type_Bits());
    EXPECT_EQ(Model_Entity_class::From_Execute(e), e);
    EXPECT_EQ(e->Model_Fields(), &e->fields);
    EXPECT_TRUE(Near(e->fields.position, Vector3D(0, ENTITY_NO_POSITION_Y, 0)));
    EXPECT_EQ(e->Link_Index(), ENTITY_NO_LINK);
    EXPECT_EQ(e->Parent(), nullptr);
    EXPECT_EQ(e->Link_Time(), 0.0f);
    EXPECT_EQ(e->Link_Distance(), FLT_MAX);
    EXPECT_EQ(e->model_flags & ENTITY_MODEL_RELIGHT, ENTITY_MODEL_RELIGHT);
    uint8_t r, g, b;
    e->GetColor(r, g, b);
    EXPECT_EQ(r + g + b, 3 * 255);
    EXPECT_EQ(e->Draw_Order(), EXEC_DEFAULT_DRAW_ORDER);
    EXPECT_EQ(model->owner, static_cast<void*>(e));
    // Placed at its position with the model's radius.
    EXPECT_EQ(e->Sphere().radius, 1.0f);
    e->SetColor(10, 20, 30);
    e->GetColor(r, g, b);
    EXPECT_EQ(r, 10);
    EXPECT_EQ(b, 30);
    EXPECT_TRUE(e->fields.flags & ENTITY_TINTED);
    delete e;
}

// The world position is the given position plus the orientation applied to the model's pivot.
TEST_F(ModelEntity, PositionCarriesThePivotOffset) {
    CModel* model = Keep(Make_Model());
    model->centre_offset = std::make_shared<Vector3D>(1.0f, 0.0f, 0.0f);
    const Vector3D at(5, 6, 7);
    const Matrix3D turn = Matrix3D::Rotation_Z(MATH_PI / 2);
    auto* e = new Model_Entity_class(nullptr, "pivot", world.get(), 0, &at, &turn, model, 5, 0);
    Vector3D pivot(1, 0, 0);
    pivot.Rotate(turn);
    EXPECT_TRUE(Near(e->fields.position, at + pivot));
    EXPECT_TRUE(Near(e->Sphere().center, at + pivot));
    EXPECT_TRUE(e->fields.orientation == turn);
    delete e;
}

TEST_F(ModelEntity, LadderMarkFromNameOrModelFile) {
    struct Case {
        const char* name;
        const char* file;
        bool ladder;
    } cases[] = {
        {"ladder 1", nullptr, true},     // the name alone
        {"stair", "s_ladder.tkm", true}, // the file name alone
        {"stair", "stairs.tkm", false},  // neither
        {"old_ladder", "box.tkm", true}, // in the middle of the name
    };
    CModel* model = Keep(Make_Model());
    for (const Case& c : cases) {
        auto* e =
            new Model_Entity_class(c.file, c.name, world.get(), 0, nullptr, nullptr, model, 5, 0);
        EXPECT_EQ((e->fields.flags & ENTITY_LADDER) != 0, c.ladder) << c.name << " " << c.file;
        delete e;
    }
}

// With a file name the entity shows its own copy and deletes it; without one it shows the
// caller's model and leaves it alive, no longer pointing at the entity.
TEST_F(ModelEntity, ModelOwnershipFollowsTheFileName) {
    CModel* model = Keep(Make_Model());
    const int before = CModel::Live_Count();
    auto* own =
        new Model_Entity_class("box.tkm", "own", world.get(), 0, nullptr, nullptr, model, 5, 0);
    EXPECT_NE(own->Model(), model);
    EXPECT_TRUE(own->fields.flags & ENTITY_OWNS_MODEL);
    EXPECT_EQ(CModel::Live_Count(), before + 1);
    delete own;
    EXPECT_EQ(CModel::Live_Count(), before);

    auto* borrowed =
        new Model_Entity_class(nullptr, "borrowed", world.get(), 0, nullptr, nullptr, model, 5, 0);
    EXPECT_EQ(borrowed->Model(), model);
    EXPECT_FALSE(borrowed->fields.flags & ENTITY_OWNS_MODEL);
    delete borrowed;
    EXPECT_EQ(CModel::Live_Count(), before);
    EXPECT_EQ(model->owner, nullptr);
    EXPECT_EQ(model->dynamic_light_owner, nullptr);
}

TEST_F(ModelEntity, SkinChoice) {
    CModel* model = Keep(Make_Model());
    model->skins = std::make_shared<std::vector<std::unique_ptr<Model_Skin>>>();
    for (float w : {0.0f, 0.0f, 1.0f}) {
        auto skin = std::make_unique<Model_Skin>();
        skin->weight = w;
        model->skins->push_back(std::move(skin));
    }
    struct Case {
        int asked;
        int chosen;
    } cases[] = {
        {1, 1},          // a valid index is kept
        {2, 2},  {3, 0}, // one past the last
        {99, 0},         // far past the last
        {-1, 2},         // by weight: only the last skin weighs anything
    };
    for (const Case& c : cases) {
        auto* e = new Model_Entity_class("skinned.tkm", "s", world.get(), 0, nullptr, nullptr,
                                         model, 5, c.asked);
        EXPECT_EQ(e->skin, c.chosen) << c.asked;
        EXPECT_EQ(e->Model()->textures, &(*model->skins)[size_t(c.chosen)]->textures);
        delete e;
    }
}

TEST_F(ModelEntity, PriceIsAWholeNumberUpToTheSettingOrTheItemRecord) {
    CModel* model = Keep(Make_Model());
    const float saved = Settings().MaxItemPrice;
    Settings().MaxItemPrice = 100.0f;
    for (int i = 0; i < 20; ++i) {
        auto* e =
            new Model_Entity_class(nullptr, "thing", world.get(), 0, nullptr, nullptr, model, 5, 0);
        EXPECT_GE(e->price, 0.0f);
        EXPECT_LE(e->price, 100.0f);
        EXPECT_EQ(e->price, std::floor(e->price));
        delete e;
    }
    static String_class description("a gun");
    Entity_Services().find_item_record = [](const CModel&, const char* name,
                                            Model_Entity_Item_Record& out) {
        if (std::strcmp(name, "Pistol") != 0)
            return false;
        out.mission_price = 12.5f;
        out.description = &description;
        return true;
    };
    auto* item =
        new Model_Entity_class(nullptr, "Pistol", world.get(), 0, nullptr, nullptr, model, 5, 0);
    EXPECT_EQ(item->price, 12.5f);
    EXPECT_EQ(item->item_description, &description);
    delete item;
    Settings().MaxItemPrice = saved;
}

// Execute: the fresh bit goes, a move is remembered as moved lately, the moved bit is cleared.
TEST_F(ModelEntity, ExecuteClearsFreshAndMoved) {
    CModel* model = Keep(Make_Model());
    auto* e = new Model_Entity_class(nullptr, "e", world.get(), 0, nullptr, nullptr, model, 5, 0);
    e->fields.flags &= ~ENTITY_MOVED_LATELY;
    e->Execute(0.1f);
    EXPECT_FALSE(e->fields.flags & ENTITY_FRESH);
    EXPECT_FALSE(e->fields.flags & ENTITY_MOVED_LATELY); // it did not move
    e->fields.flags |= ENTITY_MOVED;
    e->fields.position = Vector3D(3, 4, 5);
    e->Execute(0.1f);
    EXPECT_TRUE(e->fields.flags & ENTITY_MOVED_LATELY);
    EXPECT_FALSE(e->fields.flags & ENTITY_MOVED);
    EXPECT_TRUE(Near(e->Sphere().center, Vector3D(3, 4, 5))); // placed by the link update
    delete e;
}

// The linked entity is dropped when its time runs out or it is farther than its distance.
TEST_F(ModelEntity, LinkedEntityLimits) {
    CModel* model = Keep(Make_Model());
    const Vector3D origin(0, 0, 0), far_away(10, 0, 0);
    struct Case {
        float time, distance;
        Vector3D other_at;
        int steps_kept; // steps of 0.5 s after which the link is still there
    } cases[] = {
        {1.2f, FLT_MAX, origin, 2},    // 1.2 -> 0.7 -> 0.2 -> gone
        {FLT_MAX, 20.0f, far_away, 5}, // within the distance: kept
        {FLT_MAX, 5.0f, far_away, 0},  // too far at once
    };
    for (const Case& c : cases) {
        auto* a =
            new Model_Entity_class(nullptr, "a", world.get(), 0, &origin, nullptr, model, 5, 0);
        auto* b =
            new Model_Entity_class(nullptr, "b", world.get(), 0, &c.other_at, nullptr, model, 5, 0);
        a->SetLinkedEntity(b, c.time, c.distance);
        EXPECT_TRUE(b->Has_Flags(EXEC_WATCHED));
        int kept = 0;
        for (int i = 0; i < 5; ++i) {
            a->Execute(0.5f);
            if (a->Linked_Entity() != b)
                break;
            ++kept;
        }
        EXPECT_EQ(kept, c.steps_kept) << c.time << " " << c.distance;
        if (kept < 5) {
            EXPECT_EQ(a->Link_Time(), 0.0f);
            EXPECT_EQ(a->Link_Distance(), 0.0f);
        }
        delete b;
        delete a;
    }
}

// Fading marks: each Execute takes (50 - floor) x dt x 0.5 off; the fading bit goes once no
// mark is left above the floor.
TEST_F(ModelEntity, FadingMarksStepAndStop) {
    CModel* model = Keep(Make_Model());
    static std::vector<float> seen;
    static int calls_left;
    seen.clear();
    calls_left = 2;
    Entity_Services().mark_floor = 30.0f;
    Entity_Services().fade_marks = [](CModel&, float step, float floor) {
        seen.push_back(step);
        seen.push_back(floor);
        return --calls_left > 0;
    };
    auto* e = new Model_Entity_class(nullptr, "e", world.get(), 0, nullptr, nullptr, model, 5, 0);
    e->model_flags |= ENTITY_MODEL_MARKS_FADING;
    e->Execute(0.2f);
    EXPECT_TRUE(e->model_flags & ENTITY_MODEL_MARKS_FADING);
    e->Execute(0.2f);
    EXPECT_FALSE(e->model_flags & ENTITY_MODEL_MARKS_FADING);
    e->Execute(0.2f); // nothing fades any more
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_FLOAT_EQ(seen[0], (50.0f - 30.0f) * 0.2f * 0.5f);
    EXPECT_EQ(seen[1], 30.0f);
    delete e;
}

TEST_F(ModelEntity, RangeTest) {
    CModel* plain = Keep(Make_Model());
    CModel* always = Keep(Make_Model());
    always->flags |= MODEL_ALWAYS_IN_RANGE;
    Entity_Services().range_margin = 2.0f; // radius 1 + margin 2: in range up to 3 units
    struct Case {
        CModel* model;
        float distance;
        bool in_range;
    } cases[] = {
        {plain, 2.9f, true},
        {plain, 3.0f, true},
        {plain, 3.1f, false},
        {always, 1e6f, true},
    };
    for (const Case& c : cases) {
        auto* e =
            new Model_Entity_class(nullptr, "r", world.get(), 0, nullptr, nullptr, c.model, 5, 0);
        EXPECT_EQ(e->Is_In_Range(c.distance * c.distance), c.in_range) << c.distance;
        delete e;
    }
}

TEST_F(ModelEntity, OrientedBoxFollowsThePose) {
    CModel* model = Keep(Make_Model()); // box (-1, -2, -3) .. (1, 2, 3)
    model->bounds = Box3D{{0, 0, 0}, {2, 4, 6}};
    const Vector3D at(10, 0, 0);
    const Matrix3D turn = Matrix3D::Rotation_Z(MATH_PI / 2);
    auto* e = new Model_Entity_class(nullptr, "b", world.get(), 0, &at, &turn, model, 5, 0);
    const OrientedBox3D box = e->GetOrientedBox();
    EXPECT_TRUE(Near(box.half_extents, Vector3D(1, 2, 3)));
    // The box centre (1, 2, 3) in model space, carried to the world.
    EXPECT_TRUE(Near(box.center, To_World(*e, Vector3D(1, 2, 3))));
    // The box's first axis is the entity's x axis in the world.
    Vector3D x_axis(1, 0, 0);
    x_axis.Rotate(turn);
    EXPECT_TRUE(Near(box.axes.Row(0), x_axis));
    delete e;
}

TEST_F(ModelEntity, MissionHoldKeepsItAsleep) {
    CModel* model = Keep(Make_Model());
    auto* e =
        new Model_Entity_class(nullptr, "held", world.get(), 0, nullptr, nullptr, model, 5, 0);
    e->Sleep();
    e->mission_hold = 1;
    e->Wake();
    EXPECT_TRUE(e->Has_Flags(EXEC_SLEEPING));
    e->mission_hold = 0;
    e->Wake();
    EXPECT_FALSE(e->Has_Flags(EXEC_SLEEPING));
    delete e;
}

TEST_F(ModelEntity, ParkingPutsItToSleep) {
    CModel* model = Keep(Make_Model());
    struct Case {
        int code;
        bool sleeps;
    } cases[] = {{SPACE_EVENT_PARKED, true},
                 {SPACE_EVENT_UNPARKED, false},
                 {SPACE_EVENT_LEFT_TO_OUTSIDE, true},
                 {SPACE_EVENT_TAKEN_BY_CELL, false}};
    for (const Case& c : cases) {
        auto* e =
            new Model_Entity_class(nullptr, "p", world.get(), 0, nullptr, nullptr, model, 5, 0);
        e->On_Space_Event(c.code);
        EXPECT_EQ(e->Has_Flags(EXEC_SLEEPING), c.sleeps) << c.code;
        delete e;
    }
}

TEST_F(ModelEntity, StoredDropsTheAttachedEffect) {
    struct Effect : Entity_Attached_Effect {
        bool* gone;
        explicit Effect(bool* g) : gone(g) {}
        ~Effect() override { *gone = true; }
    };
    CModel* model = Keep(Make_Model());
    auto* e =
        new Model_Entity_class(nullptr, "item", world.get(), 0, nullptr, nullptr, model, 5, 0);
    bool gone = false;
    e->attached_effect.reset(new Effect(&gone));
    e->SetStored(true);
    EXPECT_TRUE(gone);
    EXPECT_TRUE(e->model_flags & ENTITY_MODEL_STORED);
    e->SetStored(false);
    EXPECT_FALSE(e->model_flags & ENTITY_MODEL_STORED);
    bool second_gone = false;
    e->attached_effect.reset(new Effect(&second_gone));
    delete e; // the destructor deletes it too
    EXPECT_TRUE(second_gone);
}

// A placed entity's key leaves the placed-entity map when it is destroyed; key 0 (placement id
// 0 outdoors) is a key like any other.
TEST_F(ModelEntity, PlacementKeyLeavesTheMap) {
    CModel* model = Keep(Make_Model());
    Placed_Entity_Map().clear();
    for (uint32_t key : {0u, 7u, 0x40005u}) {
        auto* e = new Model_Entity_class(nullptr, "placed", world.get(), 0, nullptr, nullptr, model,
                                         5, 0);
        e->Set_Placement_Key(key);
        Placed_Entity_Map()[key].entity = e;
        Placed_Entity_Map()[key + 1].entity = nullptr; // another placement's entry stays
        e->Delete_Placed_Entity();
        EXPECT_TRUE(Placed_Entity_Map().count(key)) << "deletion is deferred to the next step";
        Step(0.0f);
        EXPECT_FALSE(Placed_Entity_Map().count(key)) << key;
        EXPECT_TRUE(Placed_Entity_Map().count(key + 1));
    }
    Placed_Entity_Map().clear();
}

// The kernel runs an awake entity every step; its own disappear record goes with it.
TEST_F(ModelEntity, KernelRunsItAndForgetsItsFading) {
    CModel* model = Keep(Make_Model());
    auto* e = new Counting_Entity("k", world.get(), model);
    Step(0.1f);
    EXPECT_EQ(e->executed, 1);
    kernel->Add_To_Disappear_List(e, 1.0f, -1.0f);
    ASSERT_EQ(kernel->Disappear_List().Count(), 1);
    delete e;
    EXPECT_EQ(kernel->Disappear_List().Count(), 0);
}

} // namespace

namespace {

// A light that tells when it is deleted.
struct Test_Light : Light_class {
    explicit Test_Light(bool* g) : Light_class(Vector3D(), 1.0f, nullptr, 1, 1, 1), gone(g) {}
    ~Test_Light() override { *gone = true; }
    bool* gone;
};

// The entity keeps its model's list of dynamic-light nodes and deletes the lights it hung on
// them when it dies, whether the model is its own copy or the caller's.
TEST_F(ModelEntity, DynamicLightsGoWithTheEntity) {
    for (const char* file : {"lamp.tkm", static_cast<const char*>(nullptr)}) {
        CModel* model = Keep(Make_Model());
        model->AddNode(new CModelNode(), 0);
        model->SetNodeElement(1, new CDynamicLightSource(255, 255, 255, 10), false);
        auto* e =
            new Model_Entity_class(file, "lamp", world.get(), 0, nullptr, nullptr, model, 5, 0);
        EXPECT_EQ(e->Model()->dynamic_light_owner, e);
        EXPECT_EQ(e->nodes, std::vector<uint16_t>{1});
        bool gone = false;
        ASSERT_TRUE(e->Model()->AttachDynamicLight(1, new Test_Light(&gone)));
        delete e;
        EXPECT_TRUE(gone) << (file ? file : "borrowed model");
        if (!file) {
            EXPECT_EQ(model->Node(1)->GetDynamicLight(), nullptr);
            EXPECT_EQ(model->dynamic_light_owner, nullptr);
        }
    }
}

} // namespace

namespace {

// Records where the entity puts the voices playing on its parts.
struct Recording_Sound_Device : Action_Sound_Device {
    struct Placed {
        void* voice;
        Vector3D position, velocity;
        Space_class* space;
    };
    std::vector<Placed> placed;
    void* Create_Voice(uint32_t, uint32_t, float, float) override { return nullptr; }
    void Set_Position(void* voice, const Vector3D& position, const Vector3D& velocity,
                      Space_class* space) override {
        placed.push_back({voice, position, velocity, space});
    }
    void Set_End_Callback(void*, float, void (*)(void*), void*) override {}
    void Release_Voice(void*) override {}
};

TEST_F(ModelEntity, RootBodyFlagsSetModelFlags) {
    struct Case {
        uint32_t body_flags;
        uint32_t model_flags;
    } cases[] = {
        {0, 0},
        {ROOT_BODY_VOICES, ENTITY_MODEL_VOICES},
        {ROOT_BODY_STORED, ENTITY_MODEL_STORED},
        {ROOT_BODY_VOICES | ROOT_BODY_STORED, ENTITY_MODEL_VOICES | ENTITY_MODEL_STORED},
    };
    for (const Case& c : cases) {
        CModel* model = Keep(Make_Model());
        auto* body = new CBodyDesc();
        body->hull_flags = c.body_flags;
        model->SetBodyDesc(body, true);
        auto* e =
            new Model_Entity_class(nullptr, "b", world.get(), 0, nullptr, nullptr, model, 5, 0);
        EXPECT_EQ(e->model_flags & (ENTITY_MODEL_VOICES | ENTITY_MODEL_STORED), c.model_flags)
            << c.body_flags;
        delete e;
    }
}

// A moved entity whose parts carry voices takes them along: to the part's world position
// with the entity's velocity, in its space; parts without a body keep their voices where they
// are, and an entity that did not move moves none.
TEST_F(ModelEntity, VoicesOnPartsFollowAMove) {
    Recording_Sound_Device device;
    Action_Sound_Device* saved = Set_Action_Sound_Device(&device);
    const Vector3D part_at(0, 2, 0);
    CModel* model = Keep(Make_Model(Matrix3D::Identity(), part_at, {{}}));
    auto* body = new CBodyDesc();
    body->hull_flags = ROOT_BODY_VOICES;
    model->SetBodyDesc(body, true);
    model->SetNodeHull(0, new CBodyDesc(), true);
    int voice_a = 0, voice_b = 0;
    model->SetNodeVoice(0, &voice_a);
    model->SetNodeVoice(1, &voice_b); // the link part has no body
    const Vector3D at(1, 1, 1);
    const Matrix3D turn = Matrix3D::Rotation_Z(MATH_PI / 2);
    auto* e = new Model_Entity_class(nullptr, "radio", world.get(), 0, &at, &turn, model, 5, 0);
    e->Execute(0.1f); // not moved
    EXPECT_TRUE(device.placed.empty());
    e->fields.velocity = Vector3D(3, 0, 0);
    e->fields.flags |= ENTITY_MOVED;
    e->Execute(0.1f);
    ASSERT_EQ(device.placed.size(), 1u);
    EXPECT_EQ(device.placed[0].voice, &voice_a);
    EXPECT_TRUE(Near(device.placed[0].position, To_World(*e, part_at)));
    EXPECT_TRUE(Near(device.placed[0].velocity, Vector3D(3, 0, 0)));
    EXPECT_EQ(device.placed[0].space, world.get());
    delete e;
    Set_Action_Sound_Device(saved);
}

} // namespace

namespace {

// Only the player carries its items along in its Execute.
TEST_F(ModelEntity, OnlyThePlayerCarriesItsItems) {
    static std::vector<Model_Entity_class*> carried;
    carried.clear();
    Entity_Services().carry_inventory_items = [](Model_Entity_class& p) { carried.push_back(&p); };
    CModel* model = Keep(Make_Model());
    struct Case {
        uint16_t extra_type_bits;
        bool carries;
    } cases[] = {
        {0, false}, {CLASS_HUMAN, false}, {CLASS_PLAYER, true}, {CLASS_HUMAN | CLASS_PLAYER, true}};
    for (const Case& c : cases) {
        carried.clear();
        auto* e =
            new Model_Entity_class(nullptr, "h", world.get(), 0, nullptr, nullptr, model, 5, 0);
        e->Set_Type_Bits(uint16_t(e->Type_Bits() | c.extra_type_bits));
        e->Execute(0.1f);
        EXPECT_EQ(carried.size(), c.carries ? 1u : 0u) << c.extra_type_bits;
        delete e;
    }
}

// The item picture of the entity name, else the items table's own picture (and no result).
TEST_F(ModelEntity, ItemPictureByName) {
    static int own_picture, pistol_picture;
    auto* table = reinterpret_cast<Picture*>(&own_picture);
    auto* pistol = reinterpret_cast<Picture*>(&pistol_picture);
    Entity_Services().items_picture = [] { return reinterpret_cast<Picture*>(&own_picture); };
    Entity_Services().item_picture_of = [](const char* name) {
        return std::strcmp(name, "Pistol") == 0 ? reinterpret_cast<Picture*>(&pistol_picture)
                                                : nullptr;
    };
    CModel* model = Keep(Make_Model());
    struct Case {
        const char* name;
        Picture* result;
        Picture* stored;
    } cases[] = {{"Pistol", pistol, pistol}, {"Rock", nullptr, table}};
    for (const Case& c : cases) {
        auto* e =
            new Model_Entity_class(nullptr, c.name, world.get(), 0, nullptr, nullptr, model, 5, 0);
        EXPECT_EQ(e->Item_Picture(), table) << "made with the table's picture";
        EXPECT_EQ(e->LookupItemPicture(), c.result) << c.name;
        EXPECT_EQ(e->Item_Picture(), c.stored) << c.name;
        delete e;
    }
}

} // namespace
