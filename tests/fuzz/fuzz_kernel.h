// The kernel's objects as the fuzz targets of saved entities walk and clear them between inputs.
#pragma once

#include "core/error.h"
#include "core/file.h"
#include "entity/entity_save.h"
#include "fuzz_support.h"
#include "kernel/base_server.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzz {

// Every object of the kernel's execute list, then of its sleeping list.
inline std::vector<ExecuteObject*> Kernel_Objects(const Base_server& kernel) {
    std::vector<ExecuteObject*> objects;
    for (ExecuteObject* list : {kernel.First_Awake(), kernel.First_Sleeping()})
        for (ExecuteObject* o = list; o; o = Base_server::Next_In_List(o))
            objects.push_back(o);
    return objects;
}

// Deletes every object of the kernel's lists, then those waiting for deferred deletion.
inline void Clear_Kernel(Base_server& kernel) {
    for (ExecuteObject* o : Kernel_Objects(kernel))
        delete o;
    kernel.Execute(0);
}

// The kernel's entities as a saved entity list (Save_Entities); a failed save fails the target
// `who`.
inline std::vector<uint8_t> Saved_Entities(const char* who, const Base_server& kernel) {
    return Written_Bytes(who, "loaded entities cannot be saved again", [&](FileClass& out) {
        try {
            Save_Entities(out, kernel);
            return true;
        } catch (const Engine_Error&) {
            return false;
        }
    });
}

// Loads the bytes as a saved entity list into the kernel (empty before the call): a failed load
// must leave no entity; a load that goes through runs a frame, is saved again and that list
// must load. The kernel is empty again afterwards.
inline void Load_Run_Save_Load(const char* who, Base_server& kernel, const uint8_t* data,
                               size_t size) {
    {
        FileClass file("saved", FILE_READ, data, int(size));
        try {
            Load_Entities(file);
        } catch (const Engine_Error&) {
            if (kernel.First_Awake() || kernel.First_Sleeping())
                Fail(who, "a failed load left entities behind");
            return;
        }
    }
    kernel.Execute(0.05f);
    const std::vector<uint8_t> again = Saved_Entities(who, kernel);
    Clear_Kernel(kernel);
    FileClass file("again", FILE_READ, again.data(), int(again.size()));
    try {
        Load_Entities(file);
    } catch (const Engine_Error& e) {
        Fail(who, e.Text());
    }
    Clear_Kernel(kernel);
}

} // namespace fuzz
