// Saved-game helpers of the entity record tests: a kernel's entity list written to bytes and
// read back, the text of a load that fails, the kernel's objects counted and found by name, and
// a fresh model library, world space and kernel as a new process has them.
#pragma once

#include "core/error.h"
#include "core/file.h"
#include "core/log.h"
#include "core/settings.h"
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

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace savefix {

using Bytes = std::vector<uint8_t>;

// Save_Entities of the kernel, through the file "save.bin" under the data root.
inline Bytes Save_Bytes(const test::Temp_Data_Root& root, const Base_server& kernel) {
    {
        FileClass file("save.bin", FILE_CREATE | FILE_WRITE);
        Save_Entities(file, kernel);
        EXPECT_TRUE(file.Close());
    }
    const std::string s = root.Read_File("save.bin");
    return Bytes(s.begin(), s.end());
}

inline std::vector<Model_Entity_class*> Load_Bytes(const Bytes& bytes) {
    FileClass file("save.bin", FILE_READ, bytes.data(), int(bytes.size()));
    return Load_Entities(file);
}

// The text of the failure of a load that must fail ("" when it did not fail).
inline std::string Failed_Load_Text(const Bytes& bytes) {
    try {
        Load_Bytes(bytes);
    } catch (const Engine_Error& e) {
        return e.Text();
    }
    return "";
}

// Every object of the execute list, then of the sleeping list.
inline void For_Each_Object(const Base_server& kernel,
                            const std::function<void(ExecuteObject*)>& f) {
    for (ExecuteObject* list : {kernel.First_Awake(), kernel.First_Sleeping()})
        for (ExecuteObject* o = list; o; o = Base_server::Next_In_List(o))
            f(o);
}

inline int Object_Count(const Base_server& kernel) {
    int n = 0;
    For_Each_Object(kernel, [&](ExecuteObject*) { ++n; });
    return n;
}

// The first object of that name, or null.
inline ExecuteObject* Find_Object(const Base_server& kernel, const char* name) {
    ExecuteObject* found = nullptr;
    For_Each_Object(kernel, [&](ExecuteObject* o) {
        if (!found && o->Name() == String_class(name))
            found = o;
    });
    return found;
}

// The fields of every entity of the kernel that a saved game carries, one line each, sorted by
// name; numbers as their bytes in hexadecimal, so equal text is equal bits. The load marks
// (loaded, moved, relight) are left out: a load sets them.
inline std::string Scene_Text(const Base_server& kernel) {
    const auto hex = [](const void* data, size_t size) {
        std::string out;
        for (size_t i = 0; i < size; ++i)
            out += test::Format("%02x", static_cast<const uint8_t*>(data)[i]);
        return out;
    };
    const auto name_of = [](const Model_Entity_class* e) {
        return e ? std::string(e->Name().Text()) : std::string("-");
    };
    std::vector<std::string> lines;
    For_Each_Object(kernel, [&](ExecuteObject* o) {
        Model_Entity_class* e = Model_Entity_class::From_Execute(o);
        if (!e)
            return;
        const uint32_t flags =
            e->fields.flags & ~(ENTITY_LOADED | ENTITY_MOVED | ENTITY_MOVED_LATELY);
        std::string line =
            name_of(e) + " model=" + (e->Secondary_Name() ? e->Secondary_Name()->Text() : "") +
            test::Format(" class=%08x", e->Type_Bits()) +
            " at=" + hex(&e->fields.position, sizeof e->fields.position) +
            " turn=" + hex(&e->fields.orientation, sizeof e->fields.orientation) +
            " price=" + hex(&e->price, sizeof e->price) + " tint=" + hex(e->tint, 3) +
            " light=" + hex(e->static_light, 3) +
            test::Format(" skin=%u asleep=%d flags=%08x model_flags=%08x", e->skin,
                         int(e->Has_Flags(EXEC_SLEEPING)), flags,
                         e->model_flags & ~ENTITY_MODEL_RELIGHT) +
            " parent=" + name_of(e->Parent()) + test::Format(" link=%u", e->Link_Index());
        line += " referrers=";
        for (const Model_Entity_class* r : e->Referrers())
            line += name_of(r) + ",";
        line += " items=";
        if (CModel* m = e->Model())
            for (int i = 0; i < m->Node_Count(); ++i)
                for (const Model_Entity_class* item : Part_Inventory_Items(*e, uint16_t(i)))
                    line += std::to_string(i) + ":" + name_of(item) + ",";
        lines.push_back(line);
    });
    std::sort(lines.begin(), lines.end());
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// The pictures (picture_of(entity)) of every entity of the kernel, sorted by their names.
template <class Picture_Of>
auto Pictures_By_Name(const Base_server& kernel, Picture_Of picture_of) {
    std::vector<decltype(picture_of(std::declval<Model_Entity_class&>()))> out;
    For_Each_Object(kernel, [&](ExecuteObject* o) {
        if (Model_Entity_class* e = Model_Entity_class::From_Execute(o))
            out.push_back(picture_of(*e));
    });
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    return out;
}

// The model library, world space and kernel that a saved game is loaded into, made as a new
// process has them, and ended (the kernel deletes every entity).
inline void Start_World(std::unique_ptr<CGameModelLibrary>& library,
                        std::unique_ptr<World_Space_class>& world,
                        std::unique_ptr<Base_server>& kernel) {
    library = std::make_unique<CGameModelLibrary>();
    Game_Model_Library() = library.get();
    world = std::make_unique<World_Space_class>("world", nullptr);
    kernel = std::make_unique<Base_server>("kernel");
    Set_Current_Kernel(kernel.get());
}
inline void End_World(std::unique_ptr<CGameModelLibrary>& library,
                      std::unique_ptr<World_Space_class>& world,
                      std::unique_ptr<Base_server>& kernel) {
    kernel.reset();
    Set_Current_Kernel(nullptr);
    world.reset();
    Game_Model_Library() = nullptr;
    library.reset();
}

// A saved-game test: a data root with the human and box models, single player, a fixed
// random seed and a fresh world; the scene of five top-level entities.
class Saved_Game_Test : public ::testing::Test {
  protected:
    void SetUp() override {
        Log_Set_Stdout(false);
        root.Write_File("data/models/man.tkm", writers::Tkm_Bytes(writers::Human_Model()));
        root.Write_File("data/models/man.act", writers::Human_Actions());
        root.Write_File("data/models/box.tkm", writers::Tkm_Bytes(writers::Box_Prop()));
        saved_library = Game_Model_Library();
        saved_multiplayer = Settings().Multiplayer;
        Settings().Multiplayer = 0;
        Random_Seed(4242);
        Start_World();
    }
    void TearDown() override {
        End_World();
        Game_Model_Library() = saved_library;
        Settings().Multiplayer = saved_multiplayer;
        Log_Set_Stdout(true);
    }

    // A fresh world: model library, world space and kernel, as a new process has them.
    void Start_World() { savefix::Start_World(library, world, kernel); }
    void End_World() { savefix::End_World(library, world, kernel); }

    Model_Entity_class* Make(const char* model_file, const char* name, Vector3D at = {},
                             float turn = 0) {
        const Matrix3D orientation = Matrix3D::Rotation_Z(turn);
        return new Model_Entity_class(model_file, name, world.get(), 0, &at, &orientation, nullptr,
                                      10, 0);
    }

    // The scene: a parent with a child on a link part, referrers, an item carried in a part's
    // inventory, a sleeping entity. Created in the order a load makes them again, so that the
    // kernel gives them the same ids (a load makes the awake entities first, each holder's
    // items right after it, then the sleeping ones).
    void Build_Scene() {
        Model_Entity_class* parent = Make("man.tkm", "parent", {1, 2, 3}, 0.5f);
        Model_Entity_class* npc = Make("box.tkm", "npc", {-4, 0, 1});
        Model_Entity_class* holder = Make("box.tkm", "holder", {7, 7, 0}, 1.25f);
        Model_Entity_class* item = Make("box.tkm", "coin", {7, 7, 0});
        Model_Entity_class* child = Make("box.tkm", "child");
        Model_Entity_class* sleeper = Make("box.tkm", "sleeper", {0, 30, 0}, -2.0f);
        parent->SetColor(200, 100, 50);
        parent->static_light[1] = 17;
        parent->price = 12.5f;
        parent->AddReferrer(npc);
        npc->AddReferrer(sleeper); // saved after npc: resolved only once every record is read
        npc->AddReferrer(parent);
        ASSERT_TRUE(parent->Actions());
        parent->Actions()->SetState("walking", true);
        holder->Model()->GetNodeHull(0)->hit_points = 3;
        ASSERT_TRUE(Add_To_Part_Inventory(*holder, 0, *item));
        ASSERT_TRUE(child->AttachTo(parent, 1, true));
        sleeper->Sleep();
    }

    Bytes Save() { return Save_Bytes(root, *kernel); }
    Model_Entity_class* Find(const char* name) {
        return Model_Entity_class::From_Execute(Find_Object(*kernel, name));
    }

    test::Temp_Data_Root root;
    std::unique_ptr<CGameModelLibrary> library;
    std::unique_ptr<World_Space_class> world;
    std::unique_ptr<Base_server> kernel;
    CGameModelLibrary* saved_library = nullptr;
    uint8_t saved_multiplayer = 0;
};

} // namespace savefix
