// Readers of placements, features, cell markers, portals and logic-location records, sound and
// corrupt.
#include "core/error.h"
#include "core/file.h"
#include "core/log.h"
#include "space/area_space.h"
#include "space/geometry_storage.h"
#include "space/world_feature.h"
#include "writers/location_writer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Members are initialised in declaration order, so bytes must stay above file: the pointer and
// size given to file are taken from the vector after the move, when the parameter b no longer
// holds the data. The object keeps the buffer alive for as long as file reads from it.
struct Reader {
    std::vector<uint8_t> bytes;
    FileClass file;
    explicit Reader(std::vector<uint8_t> b)
        : bytes(std::move(b)), file("record", FILE_READ, bytes.data(), int(bytes.size())) {}
};

// A storage with a model list of two entries and nothing else.
class Model_List_Storage : public Geometry_Storage_class {
  public:
    // Registers itself as the current storage, which is how an area finds the model list, since
    // Load_Record takes no list. The destructor clears the registration again. Tests declare the
    // storage before the areas, so it is destroyed after them.
    Model_List_Storage() {
        model_list.resize(2);
        model_list[0].file_name = String_class("data\\models\\box.tkm");
        model_list[1].file_name = String_class("data\\models\\car.tkm");
        Set_Geometry_Storage(this);
    }
    ~Model_List_Storage() override { Set_Geometry_Storage(nullptr); }
    Space_class* Get_Location_Space(uint32_t, uint32_t) override { return nullptr; }
    SubLocation_Space_class* Get_Cell(int, uint32_t) override { return nullptr; }
    SubLocation_Space_class* Request_Cell(int, bool) override { return nullptr; }
    void Release_Cell(int) override {}
    Location_Geometry* Get_Location_Geometry(int, uint32_t) override { return nullptr; }
    void Place_Location_Lights(Location_Geometry*, Area_Space_class*) override {}
};

// Baseline record that loads without error. The corruption cases each change one field of a fresh
// copy, so its values sit close to the limits those cases cross.
writers::Logic_Location_Desc Sound_Location() {
    writers::Logic_Location_Desc d;
    d.name = "garage";
    d.portal_table_size = 4;
    d.geometry_index = 2;
    writers::Portal_Desc p;
    p.flags = 0x2 | 0x20;
    p.polygon_index = 5;
    p.target = 0;
    p.translation = {1, 2, 3};
    // The highest slot a table of 4 accepts; a slot of 4 is the first one rejected.
    p.slot = 3;
    p.door = 0x01000042;
    d.portals.push_back(p);
    for (int i = 0; i < 3; ++i) {
        writers::Feature_Desc f;
        f.feature_class = uint16_t(10 + i);
        f.id = uint32_t(100 + i);
        // Template numbers count from one, with 0 meaning no model. The three features thus get no
        // model, model_list[0] and model_list[1].
        f.template_number = uint16_t(i);
        // The middle feature has an empty text, so a reader must handle length zero and still find
        // the name behind it.
        f.properties = i == 1 ? "" : "speed=2";
        f.name = "thing" + std::to_string(i);
        f.placement.position = {float(i), 2, 3};
        d.features.push_back(f);
    }
    return d;
}

} // namespace

TEST(Placement, CompactFormsAndAngleFlags) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        Vector3D position;
        uint16_t angles[3];
    };
    // The first byte selects the layout. In its low six bits, 01 pairs give angles of 0 and 11
    // pairs give 4096 with no angle bytes stored; clear pairs mean 16-bit angles follow, ahead of
    // the position. With the top two bits clear, the position takes 12 bytes. Otherwise it takes
    // 7: 16-bit x and y and a 24-bit z, in steps of 1/1024. The bytes 00 00 80 are -8388608, and
    // divided by 1024 that gives -8192.
    const std::vector<Case> cases = {
        {"all 4096 by flags",
         {0x3F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         {0, 0, 0},
         {4096, 4096, 4096}},
        {"all 0 by flags", {0x15, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
        {"unsigned x",
         {0x40 | 0x15, 0xFF, 0xFF, 0, 0, 0, 0, 0},
         {65535.0f / 1024, 0, 0},
         {0, 0, 0}},
        {"signed x", {0x80 | 0x15, 0xFF, 0xFF, 0, 0, 0, 0, 0}, {-1.0f / 1024, 0, 0}, {0, 0, 0}},
        {"signed 24-bit z", {0x80 | 0x15, 0, 0, 0, 0, 0x00, 0x00, 0x80}, {0, 0, -8192}, {0, 0, 0}},
        {"explicit angles",
         {0xC0, 0x01, 0x00, 0x00, 0x10, 0xFF, 0x1F, 0, 4, 0, 4, 0, 0, 0},
         {1, 1, 0},
         {1, 4096, 8191}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reader r(c.bytes);
        Vector3D p;
        // 7 is an angle no case expects, so an angle the reader leaves unwritten shows up in the
        // checks below.
        uint16_t a0 = 7, a1 = 7, a2 = 7;
        ASSERT_TRUE(Read_Placement(r.file, p, a0, a1, a2));
        EXPECT_NEAR(p.x, c.position.x, 1e-6f);
        EXPECT_NEAR(p.y, c.position.y, 1e-6f);
        EXPECT_NEAR(p.z, c.position.z, 1e-6f);
        EXPECT_EQ(a0, c.angles[0]);
        EXPECT_EQ(a1, c.angles[1]);
        EXPECT_EQ(a2, c.angles[2]);
        // Every shorter prefix is a short read.
        for (size_t n = 0; n < c.bytes.size(); ++n) {
            // Starts with an empty record. The longest cut lacks one byte, so its failure also
            // shows that the reader consumes the case to its last byte.
            std::vector<uint8_t> cut(c.bytes.begin(), c.bytes.begin() + long(n));
            Reader s(cut);
            EXPECT_FALSE(Read_Placement(s.file, p, a0, a1, a2)) << n;
        }
    }
}

TEST(Features, CellAndLocationFormsRoundTrip) {
    Model_List_Storage storage;
    writers::Feature_Desc d;
    d.feature_class = 3;
    d.second_value = 9;
    d.id = 77;
    d.template_number = 2;
    d.properties = "lamp";
    d.name = "post";
    d.placement.form = 0x40;
    d.placement.position = {10, 20, -3};
    d.placement.angles[2] = 2048;

    std::string error;
    // The two flags run opposite ways: false here writes the record without texts, and true in the
    // load below reads that cell form. The location form further down swaps both.
    Reader cell(writers::Feature_Bytes(d, false));
    WorldFeature f;
    ASSERT_TRUE(
        Load_WorldFeature(f, cell.file, true, nullptr, storage.model_list.data(), 2, error));
    // The cell form carries no texts, so the loader supplies fixed ones in place of "post" and
    // "lamp".
    EXPECT_STREQ(f.name, "feature");
    EXPECT_STREQ(f.properties, "no properties");
    EXPECT_EQ(f.model_template, &storage.model_list[1]);
    EXPECT_EQ(f.feature_class, 3);
    EXPECT_EQ(f.second_value, 9);
    EXPECT_EQ(f.id, 77u);
    EXPECT_EQ(f.angles[2], 2048);
    // Cells are 64 units wide and number 128 lies at the origin. Column 129 gives 10 + 8256 - 8192
    // = 74 for x, and row 128 leaves y at 20.
    Add_Cell_Origin(f.position, 0x8081); // column 0x81, row 0x80
    EXPECT_NEAR(f.position.x, 10 + 64 * 129 - 8192, 1e-3f);
    EXPECT_NEAR(f.position.y, 20 + 64 * 128 - 8192, 1e-3f);

    char area[16];
    Text_Area texts{area, sizeof area, 0};
    Reader location(writers::Feature_Bytes(d, true));
    ASSERT_TRUE(
        Load_WorldFeature(f, location.file, false, &texts, storage.model_list.data(), 2, error));
    EXPECT_STREQ(f.properties, "lamp");
    EXPECT_STREQ(f.name, "post");
    // Each text is stored with its closing zero: 5 bytes for "lamp" and 5 for "post".
    EXPECT_EQ(texts.cursor, 10u);

    writers::Feature_Desc none = d;
    none.template_number = 0;
    Reader r0(writers::Feature_Bytes(none, false));
    // Number 0 needs no model list, so a null list with count 0 is accepted. f still holds a
    // template from the load before, which the loader has to reset.
    ASSERT_TRUE(Load_WorldFeature(f, r0.file, true, nullptr, nullptr, 0, error));
    EXPECT_EQ(f.model_template, nullptr);

    CellMarker m;
    writers::Placement_Desc p;
    p.position = {1, 2, 3};
    Reader mr(writers::Marker_Bytes(5, p));
    ASSERT_TRUE(Load_CellMarker(m, mr.file));
    EXPECT_EQ(m.kind, 5);
    EXPECT_EQ(m.position.z, 3.0f);
}

TEST(Features, RejectTemplatesAndTextsBeyondTheirAreas) {
    Model_List_Storage storage;
    writers::Feature_Desc d;
    d.properties = "0123456789";
    d.name = "x";
    std::string error;
    WorldFeature f;

    d.template_number = 3; // the list has two entries
    Reader bad_template(writers::Feature_Bytes(d, false));
    EXPECT_FALSE(Load_WorldFeature(f, bad_template.file, true, nullptr, storage.model_list.data(),
                                   2, error));
    EXPECT_NE(error.find("template number 3"), std::string::npos) << error;

    // With no template to look up, the load gets past that check and reaches the texts.
    d.template_number = 0;
    char small[11]; // ten bytes of text need eleven with the zero; the name then does not fit
    Text_Area texts{small, sizeof small, 0};
    Reader long_text(writers::Feature_Bytes(d, true));
    EXPECT_FALSE(Load_WorldFeature(f, long_text.file, false, &texts, nullptr, 0, error));
    EXPECT_NE(error.find("does not fit"), std::string::npos) << error;
    // The properties filled all 11 bytes before the name failed; a failed load does not move the
    // cursor back.
    EXPECT_EQ(texts.cursor, 11u);

    // A length far beyond the bytes left.
    std::vector<uint8_t> bytes = writers::Feature_Bytes(d, true);
    // Sets a text length, low byte first, to 0x7FFFFFFF. Adding one for the closing zero would
    // overflow a signed 32-bit integer.
    bytes[10] = 0xFF, bytes[11] = 0xFF, bytes[12] = 0xFF, bytes[13] = 0x7F;
    char big[64];
    Text_Area wide{big, sizeof big, 0};
    Reader huge(bytes);
    EXPECT_FALSE(Load_WorldFeature(f, huge.file, false, &wide, nullptr, 0, error));
}

TEST(LogicLocation, SoundRecordReadsPortalsTableAndFeatures) {
    Model_List_Storage storage;
    Reader r(writers::Logic_Location_Bytes(Sound_Location()));
    Area_Space_class area(12);
    ASSERT_TRUE(area.Load_Record(r.file)) << area.Record_Error();
    // The loader must consume the record exactly, with nothing left behind the last feature.
    EXPECT_EQ(r.file.Bytes_Left(), 0);
    EXPECT_STREQ(area.Name(), "garage");
    EXPECT_EQ(area.Geometry_Index(), 2);
    ASSERT_EQ(area.Portal_Count(), 1);
    EXPECT_EQ(area.Portal(0).polygon_index, 5u);
    EXPECT_EQ(area.Portal(0).translation.y, 2.0f);
    EXPECT_EQ(area.Portal(0).door, 0x01000042u); // the word of flag 0x20
    EXPECT_EQ(area.Portal_In_Slot(3), &area.Portal(0));
    // An unused slot and a slot past the end of the table both give null.
    EXPECT_EQ(area.Portal_In_Slot(0), nullptr);
    EXPECT_EQ(area.Portal_In_Slot(4), nullptr);
    // The field holds twice the number of features, so 3 is stored as 6 and an odd value is
    // invalid.
    ASSERT_EQ(area.Feature_Count(), 3); // feature field 6
    // An empty text in a location record stays empty; the "no properties" default belongs to the
    // cell form.
    EXPECT_STREQ(area.Feature(1).properties, "");
    EXPECT_STREQ(area.Feature(2).name, "thing2");
    EXPECT_EQ(area.Feature(0).model_template, nullptr);
    EXPECT_EQ(area.Feature(2).model_template, &storage.model_list[1]);
    // An id of 0 is replaced by the default id.
    EXPECT_EQ(Area_Space_class(0).id, AREA_DEFAULT_ID);
}

TEST(LogicLocation, CorruptRecordsFailWithTheirReason) {
    Model_List_Storage storage;
    struct Case {
        const char* name;
        // A plain function pointer suffices because the lambdas below capture nothing.
        void (*corrupt)(writers::Logic_Location_Desc&);
        const char* reason;
    };
    // Some values are picked to reach one particular check. A text area of 20 holds "garage" (7
    // with its zero) and "speed=2" (8), but "thing0" would need 22 in total. The feature field
    // 0xFFFFFFFE is even, so it passes the odd test and fails on its count.
    const std::vector<Case> cases = {
        {"name longer than the text area", [](writers::Logic_Location_Desc& d) { d.text_size = 4; },
         "name of 6 bytes"},
        {"name length beyond the record",
         [](writers::Logic_Location_Desc& d) { d.name_length = 0x7FFFFFF0; }, "name"},
        {"portal slot outside the table",
         [](writers::Logic_Location_Desc& d) { d.portals[0].slot = 4; }, "portal slot 4"},
        {"template number beyond the model list",
         [](writers::Logic_Location_Desc& d) { d.features[2].template_number = 3; },
         "template number 3"},
        {"feature text beyond the text area",
         [](writers::Logic_Location_Desc& d) { d.text_size = 20; }, "does not fit"},
        {"odd feature field", [](writers::Logic_Location_Desc& d) { d.feature_field = 5; },
         "odd feature field"},
        {"huge feature count",
         [](writers::Logic_Location_Desc& d) { d.feature_field = 0xFFFFFFFE; }, "feature count"},
        {"huge portal count", [](writers::Logic_Location_Desc& d) { d.portal_count = 0x10000000; },
         "portal count"},
        {"huge text area", [](writers::Logic_Location_Desc& d) { d.text_size = 0x7FFFFFFF; },
         "text area"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writers::Logic_Location_Desc d = Sound_Location();
        c.corrupt(d);
        Reader r(writers::Logic_Location_Bytes(d));
        Area_Space_class area(12);
        EXPECT_FALSE(area.Load_Record(r.file));
        // Matching the reason shows that the intended check refused the record, rather than a
        // later short read.
        EXPECT_NE(area.Record_Error().find(c.reason), std::string::npos) << area.Record_Error();
    }

    // Every truncation fails, and the factory throws the loader's text.
    const std::vector<uint8_t> sound = writers::Logic_Location_Bytes(Sound_Location());
    for (size_t n = 0; n < sound.size(); ++n) {
        Reader r(std::vector<uint8_t>(sound.begin(), sound.begin() + long(n)));
        Area_Space_class area(12);
        EXPECT_FALSE(area.Load_Record(r.file)) << n;
        EXPECT_FALSE(area.Record_Error().empty());
    }
    Reader cut(std::vector<uint8_t>(sound.begin(), sound.begin() + 30));
    // The factory is expected to fail here, so log output is silenced for the call and restored
    // after the try block.
    Log_Set_Stdout(false);
    Log_Set_File("/dev/null");
    try {
        delete Create_Area_From_Record(12, cut.file, nullptr);
        // ADD_FAILURE lets the test run on to the lines that restore the log, where FAIL would
        // return at once.
        ADD_FAILURE() << "no throw";
    } catch (const Engine_Error& e) {
        EXPECT_STREQ(e.Text(), AREA_LOAD_ERROR_TEXT);
    }
    Log_Set_File(nullptr);
    Log_Set_Stdout(true);
}
