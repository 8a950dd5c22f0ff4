// The physical entity in the entity factory and in saved games: the factory makes it by class
// bit and item type; a small scene (a parent with a physical child on its link part, referrers,
// a physical item in a part's inventory, a thrown body and a sleeping crate whose launchers are
// save ids) written and read into a fresh kernel, world and model library gives the same
// fields, resolves the launchers, hangs the child again, keeps the crate asleep, and writes the
// same bytes again. Short and damaged physical records fail the whole load and leave nothing.
#include "physics_fixture.h"

#include "core/byte_access.h"
#include "entity/entity_factory.h"
#include "entity/entity_replication.h"
#include "entity/entity_save.h"
#include "entity/save_fixture.h"
#include "piece_models.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

using namespace physfix;

namespace {

using savefix::Bytes;

std::string Name_Of(const Model_Entity_class* e) {
    return e ? e->Name().Text() : "";
}

// Entity flags that a load sets or that the frame state changes.
constexpr uint32_t TRANSIENT_ENTITY_FLAGS = ENTITY_LOADED | ENTITY_MOVED | ENTITY_MOVED_LATELY;

// An entity as a saved game should give it back, with the links between entities by name.
struct Picture {
    std::string name, parent, launcher;
    uint32_t class_bits = 0, entity_flags = 0;
    Vector3D position;
    Matrix3D orientation;
    bool asleep = false, physical = false;
    uint16_t link = 0;
    std::vector<std::string> referrers, items;
    // The physical fields.
    uint8_t level = 0, immersion = 0;
    uint32_t physics_flags = 0;
    Vector3D velocity, angular_velocity;
    float forward_speed = 0, water_level = 0;
    bool history = false;
    TransformHistory saved_history;

    bool operator==(const Picture& o) const {
        const auto same = [](const auto& a, const auto& b) {
            return std::memcmp(&a, &b, sizeof a) == 0;
        };
        return name == o.name && parent == o.parent && launcher == o.launcher &&
               class_bits == o.class_bits && entity_flags == o.entity_flags &&
               same(position, o.position) && same(orientation, o.orientation) &&
               asleep == o.asleep && physical == o.physical && link == o.link &&
               referrers == o.referrers && items == o.items && level == o.level &&
               immersion == o.immersion && physics_flags == o.physics_flags &&
               same(velocity, o.velocity) && same(angular_velocity, o.angular_velocity) &&
               forward_speed == o.forward_speed && same(water_level, o.water_level) &&
               history == o.history && (!history || same(saved_history, o.saved_history));
    }
};

std::ostream& operator<<(std::ostream& out, const Picture& p) {
    return out << p.name << " (parent '" << p.parent << "', launcher '" << p.launcher << "', level "
               << int(p.level) << ", flags 0x" << std::hex << p.physics_flags << std::dec
               << ", asleep " << p.asleep << ", " << p.referrers.size() << " referrers, "
               << p.items.size() << " items)";
}

Picture Picture_Of(Model_Entity_class& e) {
    Picture p;
    p.name = e.Name().Text();
    p.parent = Name_Of(e.Parent());
    p.class_bits = e.Type_Bits();
    p.entity_flags = e.fields.flags & ~TRANSIENT_ENTITY_FLAGS;
    p.position = e.fields.position;
    p.orientation = e.fields.orientation;
    p.asleep = e.Has_Flags(EXEC_SLEEPING);
    p.link = e.Link_Index();
    for (const Model_Entity_class* r : e.Referrers())
        p.referrers.push_back(Name_Of(r));
    if (CModel* m = e.Model())
        for (int i = 0; i < m->Node_Count(); ++i)
            for (const Model_Entity_class* item : Part_Inventory_Items(e, uint16_t(i)))
                p.items.push_back(std::to_string(i) + ":" + Name_Of(item));
    auto* body = dynamic_cast<Dynamic_Entity_class*>(&e);
    if (!body)
        return p;
    p.physical = true;
    p.launcher = Name_Of(body->launcher);
    p.level = body->Physics_Level();
    p.immersion = body->immersion;
    p.physics_flags = body->Physics_Flags();
    p.velocity = body->Velocity();
    p.angular_velocity = body->Angular_Velocity();
    p.forward_speed = body->forward_speed;
    p.water_level = body->water_level;
    p.history = body->transform_history != nullptr;
    if (p.history)
        p.saved_history = *body->transform_history;
    return p;
}

class PhysicalSave : public Physics_Test {
  protected:
    void SetUp() override {
        Physics_Test::SetUp();
        root.Write_File("data/models/man.tkm", writers::Tkm_Bytes(writers::Human_Model()));
        root.Write_File("data/models/man.act", writers::Human_Actions());
        root.Write_File("data/models/box.tkm", writers::Tkm_Bytes(writers::Box_Prop()));
        installed.emplace();
    }
    void TearDown() override {
        Physics_Test::TearDown();
        installed.reset();
    }

    void Restart() {
        savefix::End_World(library, world, kernel);
        savefix::Start_World(library, world, kernel);
    }

    Model_Entity_class* Model_Entity(const char* model_file, const char* name, Vector3D at = {},
                                     float turn = 0) {
        const Matrix3D orientation = Matrix3D::Rotation_Z(turn);
        return new Model_Entity_class(model_file, name, world.get(), 0, &at, &orientation, nullptr,
                                      10, 0);
    }
    Dynamic_Entity_class* Body(const char* name, Vector3D at = {}, float turn = 0) {
        const Matrix3D orientation = Matrix3D::Rotation_Z(turn);
        return new Dynamic_Entity_class("crate.tkm", name, world.get(), 0, &at, &orientation,
                                        nullptr, 10, 0);
    }

    // The scene, created in the order a load makes it again (the awake entities first, each
    // holder's items right after it, then the sleeping ones), so that the ids agree.
    void Build_Scene() {
        Model_Entity_class* parent = Model_Entity("man.tkm", "parent", {1, 2, 3}, 0.5f);
        Dynamic_Entity_class* thrown = Body("thrown", {-4, 0, 1}, 1.0f);
        Model_Entity_class* holder = Model_Entity("box.tkm", "holder", {7, 7, 0});
        Dynamic_Entity_class* coin = Body("coin", {7, 7, 0});
        Dynamic_Entity_class* child = Body("child");
        Dynamic_Entity_class* sleeper = Body("sleeper", {0, 30, 0.5f}, -2.0f);
        parent->AddReferrer(thrown);
        thrown->AddReferrer(sleeper); // saved later: resolved once every record is read
        thrown->Physics_Level() = PHYSICS_LEVEL_SIMPLE;
        thrown->Physics_Flags() = PHYSICS_WARM | PHYSICS_TOUCHED | PHYSICS_SLEEP_COUNTDOWN;
        thrown->Velocity() = Vector3D(1.5f, -2, 3.25f);
        thrown->Angular_Velocity() = Vector3D(0, 0.5f, -4);
        thrown->forward_speed = 2.75f;
        thrown->water_level = 0.5f;
        thrown->immersion = 2;
        thrown->transform_history = new TransformHistory;
        thrown->transform_history->accumulated_time = 0.125f;
        thrown->transform_history->snapshot_time = 0.0625f;
        thrown->transform_history->position_a = Vector3D(-4, 0, 1);
        thrown->transform_history->orientation_a = Matrix3D::Rotation_Z(1.0f);
        thrown->transform_history->position_b = Vector3D(-4, 0, 2);
        thrown->transform_history->orientation_b = Matrix3D::Rotation_X(0.25f);
        thrown->Set_Launcher(sleeper); // a save id of a record that comes later
        ASSERT_TRUE(Add_To_Part_Inventory(*holder, 0, *coin));
        ASSERT_TRUE(child->AttachTo(parent, 1, true));
        sleeper->Set_Launcher(parent);
        sleeper->Physics_Flags() = PHYSICS_CONSTRUCTION_FLAGS & ~PHYSICS_SKIP_FORCES;
        sleeper->Sleep();
    }

    std::vector<Picture> Pictures() { return savefix::Pictures_By_Name(*kernel, Picture_Of); }
    Bytes Save() { return savefix::Save_Bytes(root, *kernel); }
    Dynamic_Entity_class* Find_Body(const char* name) {
        return Dynamic_Entity_class::From_Execute(savefix::Find_Object(*kernel, name));
    }

    std::optional<Installed_Physical_Entities> installed;
};

// The physical entity's lines: item type 1 and every item type without a line of its own.
TEST_F(PhysicalSave, FactoryMakesPhysicalEntitiesByClassBitAndItemType) {
    struct Case {
        uint32_t mask, item_type;
        enum { MODEL, PHYSICAL, NONE } made;
    } cases[] = {
        {CLASS_MODEL_ENTITY | CLASS_DYNAMIC_ENTITY, ITEM_TYPE_PLAIN, Case::PHYSICAL},
        {CLASS_DYNAMIC_ENTITY, 0, Case::PHYSICAL},
        {CLASS_MODEL_ENTITY | CLASS_DYNAMIC_ENTITY, 7, Case::PHYSICAL},
        {CLASS_MODEL_ENTITY | CLASS_DYNAMIC_ENTITY, 2, Case::PHYSICAL}, // no clip line yet
        {CLASS_DYNAMIC_ENTITY | CLASS_HUMAN, 1, Case::MODEL}, // the body bit alone is no class
        {CLASS_MODEL_ENTITY, ITEM_TYPE_PLAIN, Case::MODEL},
        {0, ITEM_TYPE_PLAIN, Case::MODEL},
        {CLASS_DYNAMIC_ENTITY | CLASS_NPC_HUMAN, ITEM_TYPE_PLAIN, Case::NONE}, // the highest wins
    };
    const Vector3D at(3, -4, 5);
    const Matrix3D turn = Matrix3D::Rotation_Z(0.75f);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mask 0x" << std::hex << c.mask << std::dec
                                        << ", item type " << c.item_type);
        Entity_Create_Info info(c.mask);
        info.model_file = String_class("crate.tkm");
        info.name = String_class("made");
        info.kernel_flags = EXEC_SLEEPING;
        info.position = &at;
        info.orientation = &turn;
        info.priority = 33;
        ExecuteObject* object = CreateEntity(c.mask, c.item_type, info);
        if (c.made == Case::NONE) {
            EXPECT_EQ(nullptr, object);
            continue;
        }
        Model_Entity_class* e = Model_Entity_class::From_Execute(object);
        ASSERT_TRUE(e);
        Dynamic_Entity_class* body = Dynamic_Entity_class::From_Execute(object);
        EXPECT_EQ(c.made == Case::PHYSICAL, body != nullptr);
        EXPECT_STREQ("made", e->Name().Text());
        EXPECT_EQ(33, e->Priority());
        EXPECT_TRUE(e->Has_Flags(EXEC_SLEEPING));
        ASSERT_TRUE(e->Model());
        EXPECT_TRUE(e->Model()->Body_Desc()) << "the crate model by its file name";
        EXPECT_TRUE(Near(e->fields.position, at));
        EXPECT_TRUE(Near(e->fields.orientation.Column(0), turn.Column(0)));
        if (body) {
            EXPECT_EQ(PHYSICS_CONSTRUCTION_FLAGS, body->Physics_Flags());
            EXPECT_EQ(ITEM_TYPE_PLAIN, Replication_Services().item_type(*body));
        } else {
            EXPECT_EQ(0u, Replication_Services().item_type(*e));
        }
        delete object;
    }
}

TEST_F(PhysicalSave, SceneComesBackInAFreshWorldAndSavesTheSameBytesAgain) {
    Build_Scene();
    const std::vector<Picture> before = Pictures();
    const Bytes first = Save();
    EXPECT_EQ(5u, Get<uint32_t>(first.data())) << "the item is written inside its holder";

    Restart();
    ASSERT_EQ(5u, savefix::Load_Bytes(first).size());
    const std::vector<Picture> after = Pictures();
    ASSERT_EQ(before.size(), after.size());
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(before[i], after[i]);

    Dynamic_Entity_class* sleeper = Find_Body("sleeper");
    Dynamic_Entity_class* thrown = Find_Body("thrown");
    Dynamic_Entity_class* child = Find_Body("child");
    Dynamic_Entity_class* coin = Find_Body("coin");
    ASSERT_TRUE(sleeper && thrown && child && coin);
    EXPECT_EQ(sleeper, thrown->launcher) << "resolved after the later record was read";
    EXPECT_TRUE(sleeper->Has_Flags(EXEC_WATCHED)) << "the launcher is watched";
    ASSERT_TRUE(child->Parent());
    EXPECT_EQ(child, child->Parent()->Model()->Node(1)->attached_entity);
    EXPECT_TRUE(coin->inventory);

    // Saving the loaded game and loading that in a fresh world gives the same bytes.
    const Bytes second = Save();
    EXPECT_EQ(first.size(), second.size());
    Restart();
    savefix::Load_Bytes(second);
    EXPECT_EQ(second, Save());

    // The sleeping crate stays asleep and where it was while the kernel runs.
    sleeper = Find_Body("sleeper");
    ASSERT_TRUE(sleeper);
    const Picture asleep = Picture_Of(*sleeper);
    for (int i = 0; i < 10; ++i)
        Step(0.02f);
    EXPECT_TRUE(Asleep(sleeper));
    EXPECT_EQ(asleep, Picture_Of(*sleeper));
}

// A launcher whose save id names no record of the load (it was left out of the saved game)
// is none.
TEST_F(PhysicalSave, LauncherOfNoRecordIsNone) {
    Dynamic_Entity_class* thrown = Body("thrown");
    Dynamic_Entity_class* launcher = Body("launcher");
    thrown->Set_Launcher(launcher);
    launcher->fields.flags |= ENTITY_NOT_SAVED;
    const Bytes bytes = Save();
    Restart();
    ASSERT_EQ(1u, savefix::Load_Bytes(bytes).size());
    ASSERT_TRUE(Find_Body("thrown"));
    EXPECT_EQ(nullptr, Find_Body("thrown")->launcher);
}

// A part cut off is debris (Install_Physical_Entities): a saved game holds no record of the
// piece, whose header leaves it to be replaced by a load like the rest of the running game, and
// in a fresh world its owner comes back without the part and nothing comes back for the piece.
// A body hung on the piece is saved as a body of its own and comes back hanging on nothing.
TEST_F(PhysicalSave, APieceCutOffIsLeftOutAndItsOwnerComesBackWithoutThePart) {
    root.Write_File("data/models/hooked.tkm", writers::Tkm_Bytes(piecefix::Hooked_Model()));
    const Vector3D at(30, 62, 2);
    auto* owner = new Dynamic_Entity_class("hooked.tkm", "armed", world.get(), 0, &at, nullptr,
                                           nullptr, 10, 0);
    Dynamic_Entity_class* hung = Body("hung", {31.2f, 62, 2});
    ASSERT_TRUE(hung->AttachTo(owner, 3, true));
    Model_Entity_class* piece = Model_Entity_class::From_Part_Owner(
        Model_DetachPart(*owner->Model(), 2, owner->As_Part_Owner(), 1.0f, true, 0, nullptr));
    ASSERT_TRUE(piece);
    ASSERT_EQ(piece, savefix::Find_Object(*kernel, "Arm of armed"));
    ASSERT_EQ(hung->Parent(), piece);
    Entity_Save_Header header;
    piece->GetSaveHeader(header);
    EXPECT_EQ(header.save, 0) << "left out";
    EXPECT_EQ(header.save_copy, 1) << "replaced by a load";

    const Bytes bytes = Save();
    EXPECT_EQ(2u, Get<uint32_t>(bytes.data())) << "the owner and the hung body";
    Restart();
    ASSERT_EQ(2u, savefix::Load_Bytes(bytes).size());
    EXPECT_EQ(nullptr, savefix::Find_Object(*kernel, "Arm of armed"));
    Dynamic_Entity_class* loaded = Find_Body("armed");
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->Model()->Node(0)) << "the body";
    EXPECT_FALSE(loaded->Model()->Node(2)) << "without the arm";
    Dynamic_Entity_class* loaded_hung = Find_Body("hung");
    ASSERT_TRUE(loaded_hung);
    EXPECT_EQ(nullptr, loaded_hung->Parent());
}

// Every damage of a physical record fails the whole load with a text that names the entity,
// and every entity the load made is gone again.
TEST_F(PhysicalSave, DamagedPhysicalRecordsFailTheLoadAndLeaveNothing) {
    Dynamic_Entity_class* crate = Body("crate", {0, 0, 2});
    crate->transform_history = new TransformHistory;
    crate->Set_Launcher(Model_Entity("box.tkm", "after"));
    Body("plain"); // no history: its state is shorter by the history's 104 bytes
    const Bytes good = Save();
    ASSERT_EQ(3u, Get<uint32_t>(good.data()));
    EXPECT_EQ(CLASS_MODEL_ENTITY | CLASS_DYNAMIC_ENTITY, Get<uint32_t>(good.data() + 8) & 0x6u);
    EXPECT_EQ(ITEM_TYPE_PLAIN, Get<uint32_t>(good.data() + 12)) << "the header's item type";
    // The records: the crate's ends where the second signature begins.
    const uint32_t signature = ENTITY_RECORD_SIGNATURE;
    const auto* mark = reinterpret_cast<const uint8_t*>(&signature);
    const size_t second =
        size_t(std::search(good.begin() + 8, good.end(), mark, mark + 4) - good.begin());
    const size_t third = size_t(
        std::search(good.begin() + long(second) + 4, good.end(), mark, mark + 4) - good.begin());
    ASSERT_LT(third, good.size());
    // The crate's state: 1 + 4 + 24 + 4, the history, then 4 + 4 + 4 + 1 + 1.
    const size_t state = second - (33 + 104 + 14);
    ASSERT_EQ(PHYSICS_SAVE_END, good[second - 1]);
    ASSERT_EQ(ENTITY_RECORD_END_MARK, good[state - 1]);
    ASSERT_EQ(PHYSICS_LEVEL_FULL, good[state]);
    ASSERT_EQ(PHYSICS_SAVE_END, good.back());
    const size_t plain_state = good.size() - (33 + 14);
    Restart();

    const auto patched = [&](size_t at, auto value) {
        Bytes b = good;
        std::memcpy(b.data() + at, &value, sizeof value);
        return b;
    };
    struct Case {
        const char* what;
        Bytes bytes;
        const char* text; // a part of the failure's text
    } cases[] = {
        {"end byte", patched(second - 1, uint8_t(ENTITY_RECORD_END_MARK)), "bad physical state"},
        {"level 0", patched(state, uint8_t(0)), "bad physical state"},
        {"level 4", patched(state, uint8_t(4)), "bad physical state"},
        {"the model's end mark", patched(state - 1, uint8_t(PHYSICS_SAVE_END)),
         "end with its mark 0x95"},
        {"a history that is not there", patched(plain_state + 29, uint32_t(1)),
         "cut short in its physical state"},
        {"a history lost", patched(state + 29, uint32_t(0)), "Saved game"},
        {"a model entity's class", patched(8, uint32_t(CLASS_MODEL_ENTITY)), "Saved game"},
    };
    const int objects = savefix::Object_Count(*kernel);
    for (const Case& c : cases) {
        const std::string text = savefix::Failed_Load_Text(c.bytes);
        EXPECT_NE(std::string::npos, text.find(c.text)) << c.what << ": " << text;
        EXPECT_NE(std::string::npos, text.find("Saved game")) << c.what;
        EXPECT_EQ(objects, savefix::Object_Count(*kernel)) << c.what;
    }
    for (size_t cut = 0; cut < good.size(); ++cut) {
        const std::string text =
            savefix::Failed_Load_Text(Bytes(good.begin(), good.begin() + long(cut)));
        EXPECT_NE(std::string::npos, text.find("Saved game")) << "cut at " << cut;
        EXPECT_EQ(objects, savefix::Object_Count(*kernel)) << "cut at " << cut;
    }
    // The undamaged file still loads, the launcher resolved.
    EXPECT_EQ(3u, savefix::Load_Bytes(good).size());
    ASSERT_TRUE(Find_Body("crate"));
    EXPECT_EQ("after", Name_Of(Find_Body("crate")->launcher));
}

} // namespace
