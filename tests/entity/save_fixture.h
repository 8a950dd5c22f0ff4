// Saved-game helpers of the entity record tests: a kernel's entity list written to bytes and
// read back, the text of a load that fails, the kernel's objects counted and found by name, and
// a fresh model library, world space and kernel as a new process has them.
#pragma once

#include "core/error.h"
#include "core/file.h"
#include "entity/entity_save.h"
#include "entity/model_entity.h"
#include "kernel/base_server.h"
#include "model/model_library.h"
#include "space/world_space.h"
#include "support/test_support.h"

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

} // namespace savefix
