// Fuzz target of the logic-location record reader and the feature and cell-marker readers.
// The world loader reads these records from the world file held in memory; here each input is
// such a block. It is read as a logic-location record by a fresh area (through the factory
// step, which throws the loader's text on a rejection), then as a run of cell features, of
// location features with their texts, and of cell markers, until the first rejection. What
// was read is then used: names and texts are measured, the portal table is walked.
#include "fuzz_support.h"
#include "fuzz_target.h"

#include "core/error.h"
#include "core/file.h"
#include "space/area_space.h"
#include "space/geometry_storage.h"
#include "space/world_feature.h"
#include "writers/location_writer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A world with a model list of three entries and no locations.
class Fuzz_Storage : public Geometry_Storage_class {
  public:
    Fuzz_Storage() {
        model_list.resize(3);
        Set_Geometry_Storage(this);
    }
    Space_class* Get_Location_Space(uint32_t, uint32_t) override { return nullptr; }
    SubLocation_Space_class* Get_Cell(int, uint32_t) override { return nullptr; }
    SubLocation_Space_class* Request_Cell(int, bool) override { return nullptr; }
    void Release_Cell(int) override {}
    Location_Geometry* Get_Location_Geometry(int, uint32_t) override { return nullptr; }
    void Place_Location_Lights(Location_Geometry*, Area_Space_class*) override {}
};

Fuzz_Storage& Storage() {
    static Fuzz_Storage storage;
    return storage;
}

size_t Use(const WorldFeature& f) {
    size_t n = std::strlen(f.name) + std::strlen(f.properties) + f.angles[0] + f.feature_class;
    if (f.model_template)
        n += size_t(f.model_template - Storage().model_list.data());
    return n;
}

} // namespace

std::vector<fuzz::Seed> fuzz::Seeds() {
    using namespace writers;
    Logic_Location_Desc room;
    room.name = "room";
    room.geometry_index = 1;
    room.portal_table_size = 3;
    Portal_Desc door;
    door.flags = 0x22;
    door.slot = 2;
    door.target = 4;
    room.portals = {door, door};
    room.portals[0].slot = 0;
    Feature_Desc lamp;
    lamp.template_number = 2;
    lamp.properties = "light=1";
    lamp.name = "lamp";
    lamp.placement.form = 0x80;
    lamp.placement.position = {-3, 4, 1.5f};
    Feature_Desc crate = lamp;
    crate.template_number = 0;
    crate.placement.form = 0;
    crate.placement.angles[1] = 123;
    room.features = {lamp, crate};

    Logic_Location_Desc bare;
    bare.name = "";
    std::vector<uint8_t> markers = Marker_Bytes(1, lamp.placement);
    const std::vector<uint8_t> more = Marker_Bytes(2, crate.placement);
    markers.insert(markers.end(), more.begin(), more.end());
    std::vector<uint8_t> features = Feature_Bytes(lamp, true);
    const std::vector<uint8_t> second = Feature_Bytes(crate, true);
    features.insert(features.end(), second.begin(), second.end());
    return {
        {"room", Logic_Location_Bytes(room)},
        {"bare", Logic_Location_Bytes(bare)},
        {"cell-features", Feature_Bytes(lamp, false)},
        {"location-features", features},
        {"markers", markers},
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)fuzz::Data_Root(); // silences the log of the rejections
    Fuzz_Storage& storage = Storage();
    const int n = int(size);
    size_t used = 0;
    {
        FileClass file("fuzz", FILE_READ, data, n);
        try {
            Area_Space_class* area = Create_Area_From_Record(5, file, nullptr);
            used += std::strlen(area->Name());
            for (int i = 0; i < area->Portal_Table_Size(); ++i)
                if (WorldPortal* p = area->Portal_In_Slot(i))
                    used += p->polygon_index & 1;
            for (int i = 0; i < area->Feature_Count(); ++i)
                used += Use(area->Feature(i));
            delete area;
        } catch (const Engine_Error& e) {
            if (std::strcmp(e.Text(), AREA_LOAD_ERROR_TEXT) != 0) {
                std::fprintf(stderr, "fuzz_location: unexpected error: %s\n", e.Text());
                std::abort();
            }
        }
    }
    std::string error;
    for (int pass = 0; pass < 2; ++pass) {
        FileClass file("fuzz", FILE_READ, data, n);
        char area_texts[200];
        Text_Area texts{area_texts, sizeof area_texts, 0};
        WorldFeature f;
        while (Load_WorldFeature(f, file, pass == 0, &texts, storage.model_list.data(),
                                 int(storage.model_list.size()), error)) {
            used += Use(f);
            if (texts.cursor > texts.size)
                std::abort();
        }
    }
    {
        FileClass file("fuzz", FILE_READ, data, n);
        CellMarker m;
        while (Load_CellMarker(m, file))
            used += m.kind;
    }
    if (used == size_t(-1))
        std::abort();
    return 0;
}
