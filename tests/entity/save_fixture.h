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
