// Fuzz target of the world storage: each input is a whole world file, opened by its game name
// as the game opens the world. A world that is built then has every cell and every location
// asked for urgently, its name index checked against the names the locations bear, and a few
// frames aged; destroying it must give back everything it took from the file manager and the
// process (the storage pointers, the sun).
#include "fuzz_support.h"
#include "fuzz_target.h"

#include "core/error.h"
#include "core/file_manager.h"
#include "space/area_space.h"
#include "space/world_space.h"
#include "world/geometry_storage.h"
#include "world/light_source.h"
#include "writers/lightmap_writer.h"
#include "writers/world_writer.h"

#include <memory>

namespace {

constexpr const char* WHO = "fuzz_geometry_storage";

uint64_t Frozen_Clock() {
    return 0;
}

File_Manager& Manager() {
    static File_Manager* manager = new File_Manager(Frozen_Clock);
    return *manager;
}

void Use(World_Geometry_Storage& s) {
    for (int i = 0; i < 65536; ++i) {
        if (!s.Cell_Table()[i])
            continue;
        SubLocation_Space_class* cell = s.Get_Cell(i, 7);
        if (cell && (cell->Square() != i || s.Cell_Table()[i] != cell))
            fuzz::Fail(WHO, "a loaded cell stands at another square");
    }
    for (uint32_t id = 1;; ++id) {
        const char* name = s.Get_Location_Name(id);
        if (!name)
            break;
        const uint32_t found = s.Find_Location_Id(name);
        if (*name && (found == 0 || std::string(s.Get_Location_Name(found)) != name))
            fuzz::Fail(WHO, "the name index does not find a location's name");
        auto* area = static_cast<Area_Space_class*>(s.Get_Location_Space(id, 7));
        if (area && std::string(area->Name()) != name)
            fuzz::Fail(WHO, "a location bears another name than its index says");
    }
    for (int frame = 0; frame < 3; ++frame)
        s.Execute(4.0f);
}

} // namespace

std::vector<fuzz::Seed> fuzz::Seeds() {
    using namespace writers;
    std::vector<fuzz::Seed> seeds;
    seeds.push_back({"sample", World_File_Bytes(Sample_World_Desc())});
    World_File_Desc lit = Sample_World_Desc({32896});
    Lightmap_Block_Spec block;
    block.set_bytes = {0, 1};
    lit.lightmap_block = Lightmap_Block_Bytes(block);
    seeds.push_back({"lit", World_File_Bytes(lit)});
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Write_Data_File("world.tkw", data, size);
    File_Manager& manager = Manager();
    try {
        World_Geometry_Storage storage("world.tkw", manager);
        Use(storage);
    } catch (const Engine_Error&) {
        // A world or a light that does not read is rejected as designed.
    }
    if (Geometry_Storage() || global_geometry_storage || Current_Sun_Light)
        fuzz::Fail(WHO, "the storage left itself or its sun behind");
    if (manager.Objects_Loaded() || manager.Objects_Loading() || manager.Open_Files() ||
        manager.Queued_Requests())
        fuzz::Fail(WHO, "the storage left objects or files in the file manager");
    return 0;
}
