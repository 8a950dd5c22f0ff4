// Saved-game entity records: a small scene of entities (a parent with a child on a link part,
// referrers, an item carried in a part's inventory, a sleeping entity) written and read into a
// fresh kernel, world and model library gives the same fields, resolves every save id and
// hangs the child on its parent again; a second round writes the same bytes. Damaged and
// truncated records fail the whole load with a text naming the record and leave nothing
// behind; a saved value cannot change what the object owns or what the kernel keeps.
#include "core/error.h"
#include "core/file.h"
#include "core/log.h"
#include "core/settings.h"
#include "entity/entity_factory.h"
#include "entity/entity_save.h"
#include "entity/model_entity.h"
#include "kernel/base_server.h"
#include "model/actions.h"
#include "model/body_desc.h"
#include "model/model.h"
#include "model/model_library.h"
#include "space/world_space.h"
#include "support/test_support.h"
#include "sys/random.h"
#include "writers/model_writer.h"

#include "save_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using savefix::Bytes;

// An entity as a saved game should give it back: everything the record carries, with the
// links between entities by name.
struct Entity_Picture {
    std::string name, model_file;
    uint32_t class_bits = 0;
    Vector3D position;
    Matrix3D orientation;
    float price = 0;
    uint8_t tint[3] = {}, light[3] = {};
    uint16_t skin = 0;
    bool asleep = false, active = false;
    uint32_t entity_flags = 0, model_flags = 0;
    std::string parent;
    uint16_t link = 0;
    std::vector<std::string> referrers, items;
    int hull_hit_points = -1;
    std::vector<uint8_t> action_bits;
};

std::string Name_Of(const Model_Entity_class* e) {
    return e ? e->Name().Text() : "";
}

// Entity flags that a load sets or that the frame state changes.
constexpr uint32_t TRANSIENT_ENTITY_FLAGS = ENTITY_LOADED | ENTITY_MOVED | ENTITY_MOVED_LATELY;

Entity_Picture Picture_Of(Model_Entity_class& e) {
    Entity_Picture p;
    p.name = e.Name().Text();
    p.model_file = e.Secondary_Name() ? e.Secondary_Name()->Text() : "";
    p.class_bits = e.Type_Bits();
    p.position = e.fields.position;
    p.orientation = e.fields.orientation;
    p.price = e.price;
    std::memcpy(p.tint, e.tint, 3);
    std::memcpy(p.light, e.static_light, 3);
    p.skin = e.skin;
    p.asleep = e.Has_Flags(EXEC_SLEEPING);
    p.active = !(e.Space_Entity_class::flags & SENT_INACTIVE);
    p.entity_flags = e.fields.flags & ~TRANSIENT_ENTITY_FLAGS;
    p.model_flags = e.model_flags;
    p.parent = Name_Of(e.Parent());
    p.link = e.Link_Index();
    for (const Model_Entity_class* r : e.Referrers())
        p.referrers.push_back(Name_Of(r));
    if (CModel* m = e.Model())
        for (int i = 0; i < m->Node_Count(); ++i)
            for (const Model_Entity_class* item : Part_Inventory_Items(e, uint16_t(i)))
                p.items.push_back(std::to_string(i) + ":" + Name_Of(item));
    if (CModel* m = e.Model())
        if (const CBodyDesc* hull = m->GetNodeHull(0))
            p.hull_hit_points = int(hull->hit_points);
    return p;
}

void Expect_Same(const Entity_Picture& a, const Entity_Picture& b) {
    SCOPED_TRACE(a.name);
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.model_file, b.model_file);
    EXPECT_EQ(a.class_bits, b.class_bits);
    EXPECT_EQ(0, std::memcmp(&a.position, &b.position, sizeof a.position));
    EXPECT_EQ(0, std::memcmp(&a.orientation, &b.orientation, sizeof a.orientation));
    EXPECT_EQ(a.price, b.price);
    EXPECT_EQ(0, std::memcmp(a.tint, b.tint, 3));
    EXPECT_EQ(0, std::memcmp(a.light, b.light, 3));
    EXPECT_EQ(a.skin, b.skin);
    EXPECT_EQ(a.asleep, b.asleep);
    EXPECT_EQ(a.active, b.active);
    EXPECT_EQ(a.entity_flags, b.entity_flags);
    EXPECT_EQ(a.model_flags | ENTITY_MODEL_RELIGHT, b.model_flags);
    EXPECT_EQ(a.parent, b.parent);
    EXPECT_EQ(a.link, b.link);
    EXPECT_EQ(a.referrers, b.referrers);
    EXPECT_EQ(a.items, b.items);
    EXPECT_EQ(a.hull_hit_points, b.hull_hit_points);
}

class EntitySave : public savefix::Saved_Game_Test {
  protected:
    void SetUp() override {
        Saved_Game_Test::SetUp();
        root.Write_File("data/models/zero_model.tkm", writers::Tkm_Bytes(writers::Box_Prop()));
    }

    void Build_Scene() {
        Saved_Game_Test::Build_Scene();
        // Left out of saved games, and so absent after loading.
        Make("box.tkm", "scratch")->fields.flags |= ENTITY_NOT_SAVED;
    }

    std::vector<Entity_Picture> Pictures() {
        return savefix::Pictures_By_Name(*kernel, Picture_Of);
    }

    // One entity's record by itself (header and state).
    Bytes Record(Model_Entity_class& entity) {
        {
            FileClass file("one.bin", FILE_CREATE | FILE_WRITE);
            SaveEntityHeader(file, entity);
            EXPECT_TRUE(file.Close());
        }
        const std::string s = root.Read_File("one.bin");
        return Bytes(s.begin(), s.end());
    }
    std::vector<Model_Entity_class*> Load(const Bytes& bytes) { return savefix::Load_Bytes(bytes); }
    // The text of the failure of a load that must fail ("" when it did not fail).
    std::string Failed_Load(const Bytes& bytes) { return savefix::Failed_Load_Text(bytes); }
    int Kernel_Objects() const { return savefix::Object_Count(*kernel); }
};

TEST_F(EntitySave, SceneComesBackInAFreshWorldAndSavesTheSameBytesAgain) {
    Build_Scene();
    std::vector<Entity_Picture> before = Pictures();
    before.erase(std::remove_if(before.begin(), before.end(),
                                [](const Entity_Picture& p) { return p.name == "scratch"; }),
                 before.end());
    const Bytes first = Save();
    // The item is written inside its holder's record only.
    uint32_t top_count = 0;
    std::memcpy(&top_count, first.data(), 4);
    EXPECT_EQ(5u, top_count);

    End_World();
    Start_World();
    const std::vector<Model_Entity_class*> top = Load(first);
    ASSERT_EQ(5u, top.size());
    const std::vector<Entity_Picture> after = Pictures();
    ASSERT_EQ(before.size(), after.size());
    for (size_t i = 0; i < before.size(); ++i)
        Expect_Same(before[i], after[i]);

    Model_Entity_class* parent = Find("parent");
    Model_Entity_class* child = Find("child");
    Model_Entity_class* sleeper = Find("sleeper");
    Model_Entity_class* coin = Find("coin");
    ASSERT_TRUE(parent && child && sleeper && coin);
    // Hung again: on the parent's part, disabled for the kernel, run by the parent.
    EXPECT_EQ(child, parent->Model()->Node(1)->attached_entity);
    EXPECT_TRUE(child->Has_Flags(EXEC_DISABLED));
    ASSERT_EQ(1u, parent->Children().size());
    EXPECT_EQ(child, parent->Children()[0]);
    // Saved ids are the kernel ids of the saving game; every loaded entity is flagged loaded.
    for (Model_Entity_class* e : {parent, child, sleeper, coin}) {
        EXPECT_NE(0u, e->saved_id) << Name_Of(e);
        EXPECT_TRUE(e->fields.flags & ENTITY_LOADED) << Name_Of(e);
    }
    EXPECT_TRUE(coin->model_flags & ENTITY_MODEL_STORED);
    EXPECT_TRUE(parent->Actions()->GetState("walking"));

    // Saving the loaded game and loading that again in a fresh world gives the same bytes.
    const Bytes second = Save();
    EXPECT_EQ(first.size(), second.size());
    End_World();
    Start_World();
    Load(second);
    EXPECT_EQ(second, Save());
}

// An empty reference is written as 0 and names nothing in the log (a human without weapon,
// armour or car writes several); a reference to an entity logs its id, name and model file.
TEST_F(EntitySave, OnlyReferencesToEntitiesAreLogged) {
    Model_Entity_class* crate = Make("box.tkm", "crate");
    std::string log;
    Log_Set_Sink([](const char* text, void* to) { *static_cast<std::string*>(to) += text; }, &log);
    Bytes bytes;
    {
        FileClass file("ids.bin", bytes);
        WriteSaveId(file, nullptr);
        WriteSaveId(file, crate);
        WriteSaveId(file, nullptr);
    }
    Log_Set_Sink(nullptr, nullptr);
    ASSERT_EQ(bytes.size(), 12u);
    const auto u32 = [&bytes](size_t at) {
        return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
               uint32_t(bytes[at + 3]) << 24;
    };
    EXPECT_EQ(u32(0), 0u);
    EXPECT_EQ(u32(4), crate->Id());
    EXPECT_EQ(u32(8), 0u);
    EXPECT_EQ(log, test::Format("SaveId: %u - crate (%s).\n", crate->Id(),
                                crate->Secondary_Name()->Text()));
}

// A reference is resolved to the entity that this load made under the save id, never to an
// entity of an earlier load that happens to carry the same former id.
TEST_F(EntitySave, SaveIdsResolveWithinTheLoad) {
    Model_Entity_class* a = Make("box.tkm", "a");
    Model_Entity_class* b = Make("box.tkm", "b");
    a->AddReferrer(b);
    const Bytes bytes = Save();
    End_World();
    Start_World();
    Load(bytes); // the first load: a and b, with b's saved id
    Model_Entity_class* old_b = Find("b");
    ASSERT_TRUE(old_b);
    Load(bytes); // the same records again: a second a and b
    int checked = 0;
    for (ExecuteObject* o = kernel->First_Awake(); o; o = Base_server::Next_In_List(o)) {
        Model_Entity_class* e = Model_Entity_class::From_Execute(o);
        if (!e || e->Name() != String_class("a"))
            continue;
        ASSERT_EQ(1u, e->Referrers().size());
        // The first a refers to the first b; the second a to the second b.
        const bool first_a = checked == 0;
        EXPECT_EQ(first_a, e->Referrers()[0] == old_b);
        ++checked;
    }
    EXPECT_EQ(2, checked);
}

// One record read by itself (not as a saved game's list) answers its save ids at once from
// the entities the kernel holds by their saved ids; a damaged one leaves nothing behind.
TEST_F(EntitySave, SingleRecordResolvesFromTheKernel) {
    Model_Entity_class* target = Make("box.tkm", "target");
    Model_Entity_class* source = Make("box.tkm", "source");
    source->AddReferrer(target);
    const Bytes record = Record(*source);
    const uint32_t target_id = target->Id();
    End_World();
    Start_World();
    Model_Entity_class* loaded_target = Make("box.tkm", "target");
    loaded_target->saved_id = target_id + 100; // not the one the record names
    Model_Entity_class* named = Make("box.tkm", "target again");
    named->saved_id = target_id;
    const auto read = [&](const Bytes& bytes) {
        FileClass file("one.bin", FILE_READ, bytes.data(), int(bytes.size()));
        return LoadEntity(file);
    };
    Model_Entity_class* loaded = read(record);
    ASSERT_TRUE(loaded);
    ASSERT_EQ(1u, loaded->Referrers().size());
    EXPECT_EQ(named, loaded->Referrers()[0]);
    const int objects = Kernel_Objects();
    EXPECT_THROW(read(Bytes(record.begin(), record.end() - 1)), Engine_Error);
    EXPECT_EQ(objects, Kernel_Objects());
}

// An entity saved asleep is made asleep and stays asleep; one saved awake is awake.
TEST_F(EntitySave, SleepingEntityStaysAsleep) {
    Make("box.tkm", "awake");
    Make("box.tkm", "asleep")->Sleep();
    const Bytes bytes = Save();
    End_World();
    Start_World();
    Load(bytes);
    EXPECT_FALSE(Find("awake")->Has_Flags(EXEC_SLEEPING));
    EXPECT_TRUE(Find("asleep")->Has_Flags(EXEC_SLEEPING));
    EXPECT_EQ(kernel->First_Sleeping(), static_cast<ExecuteObject*>(Find("asleep")));
}

// Offsets inside the list of one top-level record of entity `name` with model `model_file`.
struct Record_Layout {
    size_t header_end;
    size_t Class_Mask() const { return 4 + 4; }
    size_t Model_Name() const { return 4 + 12 + 4; }
    size_t Asleep() const { return header_end - 1; }
    size_t Save_Id() const { return header_end; }
    size_t Kernel_Flags() const { return header_end + 4 + 12 + 36 + 4 + 4 + 3 + 3 + 4; }
    size_t Entity_Flags() const { return Kernel_Flags() + 2; }
    size_t Referrers_Present() const { return Entity_Flags() + 4 + 4; }
    size_t Header_Position() const { return header_end - 1 - 4 - 36 - 12; }
    size_t State_Position() const { return Save_Id() + 4; }
    size_t State_Orientation() const { return State_Position() + 12; }
    size_t Price() const { return State_Orientation() + 36 + 4; }
};
Record_Layout Layout_Of(const std::string& model_file, const std::string& name) {
    return {4 + 4 + 4 + 4 + 4 + model_file.size() + 4 + name.size() + 4 + 12 + 36 + 4 + 1};
}

constexpr float NOT_A_NUMBER = std::numeric_limits<float>::quiet_NaN();
constexpr float INFINITE = std::numeric_limits<float>::infinity();

template <class T> Bytes Patched(Bytes bytes, size_t at, T value) {
    std::memcpy(bytes.data() + at, &value, sizeof value);
    return bytes;
}

// Every damage fails the whole load with a text that says what is wrong, and every entity
// the load made is gone again.
TEST_F(EntitySave, DamagedRecordsFailTheLoadAndLeaveNothing) {
    Model_Entity_class* first = Make("box.tkm", "first");
    first->AddReferrer(Make("box.tkm", "other"));
    const Bytes good = Save();
    const Record_Layout at = Layout_Of("box.tkm", "first");
    End_World();
    Start_World();

    // Where the second record begins: the first one's end mark is the byte before it.
    const uint32_t signature = ENTITY_RECORD_SIGNATURE;
    const size_t second = size_t(std::search(good.begin() + 8, good.end(),
                                             reinterpret_cast<const uint8_t*>(&signature),
                                             reinterpret_cast<const uint8_t*>(&signature) + 4) -
                                 good.begin());
    ASSERT_LT(second, good.size());
    Bytes twice = Patched(good, 0, uint32_t(3)); // the first record once more at the end
    twice.insert(twice.end(), good.begin() + 4, good.begin() + long(second));

    struct Case {
        const char* what;
        Bytes bytes;
        const char* text; // a part of the failure's text
    } cases[] = {
        {"end mark", Patched(good, good.size() - 1, uint8_t(0x59)), "end with its mark 0x95"},
        {"end mark of the first record", Patched(good, second - 1, uint8_t(0)),
         "end with its mark"},
        {"count beyond the data", Patched(good, 0, uint32_t(0x10000000)), "bad entity count"},
        {"class without a line", Patched(good, at.Class_Mask(), uint32_t(0x6)),
         "names no entity class"},
        {"model name going up",
         Patched(good, at.Model_Name(), std::array<char, 7>{'.', '.', '\\', 'x', '.', 't', 'k'}),
         "leaves the data folder"},
        {"model name on a drive",
         Patched(good, at.Model_Name(), std::array<char, 7>{'c', ':', 'x', '.', 't', 'k', 'm'}),
         "leaves the data folder"},
        {"model name absolute",
         Patched(good, at.Model_Name(), std::array<char, 7>{'/', 'o', 'x', '.', 't', 'k', 'm'}),
         "leaves the data folder"},
        {"model name of a folder (found by fuzzing)",
         Patched(good, at.Model_Name(), std::array<char, 7>{'b', 'o', 'x', '.', 't', 'k', '/'}),
         "names no file"},
        {"asleep byte", Patched(good, at.Asleep(), uint8_t(2)), "bad asleep byte"},
        {"referrer count", Patched(good, at.Referrers_Present() + 4, uint32_t(0x40000000)),
         "bad referrer count"},
        {"save id twice", twice, "save id is carried by another record"},
        {"cut after the count", Bytes(good.begin(), good.begin() + 4), "bad entity count"},
        // Found by fuzzing: a float that is not a number is damage, never a place or a price.
        {"header position not a number", Patched(good, at.Header_Position() + 4, NOT_A_NUMBER),
         "bad position"},
        {"position not a number", Patched(good, at.State_Position() + 8, NOT_A_NUMBER),
         "bad position"},
        {"orientation infinite", Patched(good, at.State_Orientation() + 16, INFINITE),
         "bad orientation"},
        {"price not a number", Patched(good, at.Price(), NOT_A_NUMBER), "price"},
    };
    const int objects = Kernel_Objects();
    for (const Case& c : cases) {
        const std::string text = Failed_Load(c.bytes);
        EXPECT_NE(std::string::npos, text.find(c.text)) << c.what << ": " << text;
        EXPECT_NE(std::string::npos, text.find("Saved game")) << c.what;
        EXPECT_EQ(objects, Kernel_Objects()) << c.what;
    }
    // Every cut of the file fails the same way.
    for (size_t cut = 0; cut < good.size(); ++cut) {
        const std::string text = Failed_Load(Bytes(good.begin(), good.begin() + cut));
        EXPECT_NE(std::string::npos, text.find("Saved game")) << "cut at " << cut;
        EXPECT_EQ(objects, Kernel_Objects()) << "cut at " << cut;
    }
    // The undamaged file still loads.
    EXPECT_EQ(2u, Load(good).size());
}

// Saved flag words change neither the kernel's own flags (lists, listener array, the
// once-per-load mark) nor what the entity owns.
TEST_F(EntitySave, SavedFlagsCannotChangeWhatTheKernelKeepsOrTheEntityOwns) {
    Make("box.tkm", "e");
    const Record_Layout at = Layout_Of("box.tkm", "e");
    Bytes bytes = Save();
    End_World();
    Start_World();
    const uint16_t kernel_lies = EXEC_DELETED | EXEC_UNLINKED | EXEC_GAME_LOADED | EXEC_SLEEP_ALL;
    const uint32_t owner_lies = ENTITY_OWN_DESCRIPTION | ENTITY_IN_DISAPPEAR;
    bytes = Patched(bytes, at.Kernel_Flags(), kernel_lies);
    uint32_t flags = 0;
    std::memcpy(&flags, bytes.data() + at.Entity_Flags(), 4);
    bytes = Patched(bytes, at.Entity_Flags(), (flags | owner_lies) & ~ENTITY_OWNS_MODEL);
    Load(bytes);
    Model_Entity_class* e = Find("e");
    ASSERT_TRUE(e);
    EXPECT_TRUE(Is_Execute_Registered(e));
    EXPECT_FALSE(e->Has_Flags(EXEC_DELETED | EXEC_UNLINKED | EXEC_SLEEP_ALL));
    EXPECT_TRUE(e->Has_Flags(EXEC_GAME_LOADED)); // set by this load's OnGameLoaded, once
    EXPECT_TRUE(e->fields.flags & ENTITY_OWNS_MODEL);
    EXPECT_FALSE(e->fields.flags & (ENTITY_OWN_DESCRIPTION | ENTITY_IN_DISAPPEAR));
    kernel->Execute(0.01f); // still run by the kernel
}

// Items inside items are records inside records: four levels load, a fifth fails the load
// (and the save that would write it).
TEST_F(EntitySave, NestedRecordsHaveADepthLimit) {
    // chain[0] holds chain[1] in part 0, which holds chain[2], ...
    std::vector<Model_Entity_class*> chain;
    for (int i = 0; i < ENTITY_RECORD_MAX_DEPTH; ++i) {
        chain.push_back(Make("box.tkm", ("level" + std::to_string(i)).c_str()));
        if (i > 0) {
            ASSERT_TRUE(Add_To_Part_Inventory(*chain[i - 1], 0, *chain[i]));
        }
    }
    const Bytes deepest_allowed = Save();
    // The innermost record, written alone, is found inside the chain's bytes.
    const Bytes innermost = Record(*chain.back());
    // A holder of one item in place of the innermost record: one level too many.
    Model_Entity_class* extra = Make("box.tkm", "extra");
    Model_Entity_class* extra_item = Make("box.tkm", "extra_item");
    ASSERT_TRUE(Add_To_Part_Inventory(*extra, 0, *extra_item));
    const Bytes pair = Record(*extra);
    // Hung one level deeper, the save refuses too.
    ASSERT_TRUE(Add_To_Part_Inventory(*chain.back(), 0, *extra));
    {
        FileClass file("deep.bin", FILE_CREATE | FILE_WRITE);
        EXPECT_THROW(Save_Entities(file, *kernel), Engine_Error);
    }
    Bytes too_deep = deepest_allowed;
    auto found = std::search(too_deep.begin(), too_deep.end(), innermost.begin(), innermost.end());
    ASSERT_NE(too_deep.end(), found);
    found = too_deep.erase(found, found + innermost.size());
    too_deep.insert(found, pair.begin(), pair.end());

    End_World();
    Start_World();
    EXPECT_EQ(1u, Load(deepest_allowed).size());
    ASSERT_TRUE(Find("level3"));
    EXPECT_TRUE(Find("level3")->inventory);
    const int objects = Kernel_Objects();
    EXPECT_NE(std::string::npos, Failed_Load(too_deep).find("nested too deep"));
    EXPECT_EQ(objects, Kernel_Objects());
}

// A saved game's model file names stay inside the data folder.
TEST(EntityDataNames, OnlyNamesInsideTheDataFolder) {
    struct Case {
        const char* name;
        bool ok;
    } cases[] = {
        {"", true},
        {"box.tkm", true},
        {"data\\models\\Box.TKM", true},
        {"data/models/box.tkm", true},
        {"...tkm", true},
        {"a..b.tkm", true},
        {"..\\box.tkm", false},
        {"data\\..\\..\\box.tkm", false},
        {"data/./box.tkm", false},
        {"data\\..", false},
        {"C:\\box.tkm", false},
        {"data\\c:box.tkm", false},
        {"\\box.tkm", false},
        {"/etc/passwd", false},
        {"box\x01.tkm", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.ok, Is_Data_Name(String_class(c.name))) << c.name;
}

} // namespace
