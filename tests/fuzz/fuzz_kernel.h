// The kernel's objects as the fuzz targets of saved entities walk and clear them between inputs.
#pragma once

#include "kernel/base_server.h"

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

} // namespace fuzz
