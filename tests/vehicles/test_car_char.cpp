// The car characteristics table: "CarChar.dat" files made at run time by the writer (whole,
// refused, cut short), the bytes of a read and written table, the grid lookup at and beyond
// its edges, the binding of car models by file name and its renewal when records move, and the
// table's limit of 256 records.
#include "vehicles/car_char.h"

#include "core/file.h"
#include "core/log.h"
#include "kernel/game_application.h"
#include "model/body_desc.h"
#include "model/model.h"
#include "model/model_library.h"
#include "support/test_support.h"
#include "writers/carchar_writer.h"
#include "writers/model_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// Both constants name the same file. The table opens it by the game's path with backslashes, and
// the fixture writes and removes it by the path under the temporary root. They must change
// together, or loads would find no file.
const char* const FILE_NAME = "Data\\CarChar.dat";
const char* const HOST_NAME = "data/CarChar.dat";

// Shared by the whole test program because the log sink is a plain function. It outlives each
// test, so SetUp empties it and a test that looks for one message clears it again first.
std::vector<std::string> log_lines;
void Capture(const char* text, void*) {
    log_lines.push_back(text);
}
// Compares whole lines, so the text asked for must include the closing newline, as in "Car
// experiments not found: van.tkm.\n".
bool Logged(const std::string& text) {
    for (const std::string& line : log_lines)
        if (line == text)
            return true;
    return false;
}

// A record whose every value tells where it came from: the grid holds i x 10000 + j x 100 + k
// + tag, the curves hold exact steps.
writers::CarChar_Record Tagged_Record(const std::string& name, int tag) {
    writers::CarChar_Record r;
    r.name = name;
    // The low half has its top bit set, so a reader that joins the halves through a signed 32-bit
    // value would spoil the high half. Tag 1 gives high 7 and low 0x80000001.
    r.time_low = 0x80000000u + uint32_t(tag);
    r.time_high = uint32_t(tag) * 7;
    r.time_to_100 = 8.5f + float(tag);
    // Each curve gets four points at x = 0, 2, 4, 6. The braking time falls 3, 2, 1, 0 and the
    // handbrake's falls 6, 4, 2, 0, so curves stored in the wrong order show up. These are all
    // exact floats, which is why the tests can compare them with EXPECT_EQ.
    for (int n = 0; n < 4; ++n) {
        const float v = float(n) * 2.0f;
        r.brake_time.emplace_back(v, 3.0f - float(n));
        r.brake_distance.emplace_back(v, 12.0f - 4.0f * float(n));
        r.handbrake_time.emplace_back(v, 6.0f - 2.0f * float(n));
        r.handbrake_distance.emplace_back(v, 24.0f - 8.0f * float(n));
        r.accel_time.emplace_back(v, 0.5f * float(n) + float(tag));
        r.accel_distance.emplace_back(v, 0.25f * float(n));
    }
    r.turn_speed.resize(writers::CARCHAR_GRID_CELLS);
    // The three loops fill 25 x 25 x 16 = 10000 cells. Cell (3, 7, 11) with tag 1 holds 30000 +
    // 700 + 11 + 1 = 30712. The largest sum, 242415 plus the tag, is far below 2^24, so a float
    // holds each value exactly. The value is linear in i, j and k, so a linear interpolation
    // between cells has an answer that can be worked out by hand.
    for (int i = 0; i < 25; ++i)
        for (int j = 0; j < 25; ++j)
            for (int k = 0; k < 16; ++k)
                r.turn_speed[size_t(Char_Grid_Index(i, j, k))] =
                    float(i * 10000 + j * 100 + k + tag);
    return r;
}

// Gives each test its own temporary data root and sends the log to a file in it and to Capture.
// TearDown runs before the root is destroyed, so the log has let go of its file by then.
class CarChar : public ::testing::Test {
  protected:
    void SetUp() override {
        Log_Set_Stdout(false);
        Log_Set_File(root.Host("test.log").c_str());
        Log_Set_Sink(Capture, nullptr);
        log_lines.clear();
    }
    void TearDown() override {
        Log_Set_Sink(nullptr, nullptr);
        Log_Set_File(nullptr);
        Log_Set_Stdout(true);
    }
    void Write(const std::vector<uint8_t>& bytes) const { root.Write_File(HOST_NAME, bytes); }
    // Returns the file as raw bytes, so that a saved table can be compared with the writer's
    // output byte for byte.
    std::vector<uint8_t> Read(const std::string& relative) const {
        const std::string s = root.Read_File(relative);
        return std::vector<uint8_t>(s.begin(), s.end());
    }
    // A car model read under `name` (any directory and case), not bound yet.
    std::unique_ptr<CModel> Car_Named(const char* name) const {
        // Built once and shared by all calls: the models differ only in the name they are given.
        // The file object reads from this memory, so nothing is needed on disk.
        static const std::vector<uint8_t> bytes = writers::Tkm_Bytes(writers::Car_Model());
        auto model = std::make_unique<CModel>();
        model->name.Assign_Text(name);
        FileClass file(name, FILE_READ, bytes.data(), int(bytes.size()));
        EXPECT_TRUE(model->Load(file, false)) << model->Load_Error().Text();
        return model;
    }
    static int Index_Of(const CModel& model) {
        // The cast is unchecked, so the model must already be loaded and must be a car. The box
        // prop in the binding test is never passed here for that reason.
        return static_cast<const CCarBodyDesc*>(model.Body_Desc())->characteristics_index;
    }
    // The state that a refused load must leave: one nameless record whose curves each have the
    // single point (0, 0) and whose grid is zero at its first and last cells. The ASSERT checks
    // return from this helper only, so the calling test goes on after a failure here.
    static void Expect_Default_Only(const CarCharacteristics& table) {
        ASSERT_EQ(table.Count(), 1);
        const CarCharRecord* r = table.Record(0);
        EXPECT_TRUE(r->name.Is_Empty());
        EXPECT_EQ(r->timeTo100, 0.0f);
        for (const TabulatedCurve* c : {&r->brakeTime, &r->brakeDistance, &r->handbrakeTime,
                                        &r->handbrakeDistance, &r->accelTime, &r->accelDistance}) {
            ASSERT_EQ(c->Count(), 1);
            EXPECT_EQ(c->X(0), 0.0f);
            EXPECT_EQ(c->Y(0), 0.0f);
        }
        EXPECT_EQ(r->turnSpeed[0], 0.0f);
        EXPECT_EQ(r->turnSpeed[CHAR_GRID_CELLS - 1], 0.0f);
    }
    test::Temp_Data_Root root;
};

TEST_F(CarChar, LoadsEveryFieldOfEveryRecord) {
    Write(writers::CarChar_File_Bytes(
        {Tagged_Record("sedan.tkm", 1), Tagged_Record("truck.tkm", 2)}));
    CarCharacteristics table;
    ASSERT_TRUE(table.Load(FILE_NAME));
    EXPECT_EQ(table.Error_Code(), 0);
    EXPECT_TRUE(table.Error_Text().Is_Empty());
    ASSERT_EQ(table.Count(), 2);
    for (int t = 1; t <= 2; ++t) {
        const CarCharRecord* r = table.Record(t - 1);
        EXPECT_STREQ(r->name.Text(), t == 1 ? "sedan.tkm" : "truck.tkm");
        // Joins the halves as the table should: the high word 7t goes above bit 32 and the low
        // word stays unsigned. For t = 1 this is 0x0000000780000001.
        EXPECT_EQ(r->modelTime, uint64_t(t) * 7 << 32 | (0x80000000u + uint32_t(t)));
        EXPECT_EQ(r->timeTo100, 8.5f + float(t));
        ASSERT_EQ(r->brakeTime.Count(), 4);
        ASSERT_EQ(r->accelTime.Count(), 4);
        for (int n = 0; n < 4; ++n) {
            EXPECT_EQ(r->brakeTime.X(n), 2.0f * float(n));
            EXPECT_EQ(r->brakeTime.Y(n), 3.0f - float(n));
            EXPECT_EQ(r->handbrakeDistance.Y(n), 24.0f - 8.0f * float(n));
            EXPECT_EQ(r->accelTime.Y(n), 0.5f * float(n) + float(t));
        }
        // Two cells are enough to catch a swapped axis: one with three different indices, and the
        // very last one, which also shows that the grid was read to its end.
        EXPECT_EQ(r->turnSpeed[Char_Grid_Index(3, 7, 11)], float(30711 + t));
        EXPECT_EQ(r->turnSpeed[Char_Grid_Index(24, 24, 15)], float(242415 + t));
    }
    // An index one past the end or below zero gives a null pointer, not the default record.
    EXPECT_EQ(table.Record(2), nullptr);
    EXPECT_EQ(table.Record(-1), nullptr);
}

TEST_F(CarChar, RefusedFilesLeaveTheDefaultRecord) {
    const std::vector<writers::CarChar_Record> one = {Tagged_Record("sedan.tkm", 1)};
    // Builds a file that is right but for one header field: the callback changes a default header,
    // and the record after it stays whole. A refusal can then come only from that field.
    auto header_with = [&](auto change) {
        writers::CarChar_Header h;
        change(h);
        return writers::CarChar_File_Bytes(one, h);
    };
    const std::vector<uint8_t> good = writers::CarChar_File_Bytes(one);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes; // empty with missing set: no file at all
        bool missing;
        int32_t code;
        const char* text;
    };
    // The code and the text are checked as a pair: 2 for a missing file, 38 for one that ends too
    // early, 11 for contents that are refused. A range of 50.00001 is a different float from 50,
    // so even so small a difference has to be noticed. The last two cases claim 257 and -1 records
    // over a body of one, and must fail on the count itself with "Bad format" and not by running
    // out of data.
    const std::vector<Case> cases = {
        {"no file", {}, true, 2, "File not found"},
        {"empty file", {}, false, 38, "Reached the end of the file"},
        {"cut in the signature",
         {good.begin(), good.begin() + 10},
         false,
         38,
         "Reached the end of the file"},
        {"cut in the header",
         {good.begin(), good.begin() + 45},
         false,
         38,
         "Reached the end of the file"},
        {"another signature", header_with([](auto& h) { h.signature[20] = 'B'; }), false, 11,
         "Wrong signature"},
        {"no zero after the signature", header_with([](auto& h) { h.signature[26] = ' '; }), false,
         11, "Wrong signature"},
        {"24 sideways cells", header_with([](auto& h) { h.sizes[1] = 24; }), false, 11,
         "Different parameters"},
        {"25 heading cells", header_with([](auto& h) { h.sizes[2] = 25; }), false, 11,
         "Different parameters"},
        {"26 forward cells", header_with([](auto& h) { h.sizes[0] = 26; }), false, 11,
         "Different parameters"},
        {"range 50.00001", header_with([](auto& h) { h.forward[0] = 50.00001f; }), false, 11,
         "Different parameters"},
        {"maximum 41", header_with([](auto& h) { h.forward[1] = 41.0f; }), false, 11,
         "Different parameters"},
        {"minimum -10 as +10", header_with([](auto& h) { h.forward[2] = 10.0f; }), false, 11,
         "Different parameters"},
        {"count 257", writers::CarChar_File_Bytes(one, {}, 257), false, 11, "Bad format"},
        {"count -1", writers::CarChar_File_Bytes(one, {}, -1), false, 11, "Bad format"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases share one root, so each starts without the file. The missing-file case then
        // holds wherever it stands in the list.
        std::remove(root.Host(HOST_NAME).c_str());
        if (!c.missing)
            Write(c.bytes);
        CarCharacteristics table;
        EXPECT_FALSE(table.Load(FILE_NAME));
        EXPECT_EQ(table.Error_Code(), c.code);
        EXPECT_STREQ(table.Error_Text().Text(), c.text);
        Expect_Default_Only(table);
    }
}

TEST_F(CarChar, ACutFileKeepsOnlyTheRecordsReadWhole) {
    const std::vector<writers::CarChar_Record> records = {
        Tagged_Record("a.tkm", 1), Tagged_Record("b.tkm", 2), Tagged_Record("c.tkm", 3)};
    const std::vector<uint8_t> bytes = writers::CarChar_File_Bytes(records);
    // Offsets from the start of the file at which each record ends, so a cut at ends[0] keeps
    // exactly one record.
    const std::vector<size_t> ends = writers::CarChar_Record_Ends(records);
    // The names have the same length, so the three records have the same size and the first one's
    // serves for all. The grid is the last 40000 bytes of a record (10000 floats), so record -
    // 40000 + 5 falls inside the grid's second value, and record - 1 leaves out just the final
    // byte.
    const size_t header = 55, record = ends[0] - header;
    // Cuts at every record boundary, and inside each field of the third record: its
    // separators, its name's length and bytes, its times, its curves and its grid.
    std::vector<size_t> cuts = {header, ends[0], ends[1]};
    for (size_t inside : {size_t(1), size_t(3), size_t(6), size_t(10), size_t(16), size_t(22),
                          size_t(30), size_t(60), size_t(200), record - 40000 + 5, record - 1})
        cuts.push_back(ends[1] + inside);
    for (size_t cut : cuts) {
        SCOPED_TRACE(cut);
        Write(std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(cut)));
        CarCharacteristics table;
        EXPECT_FALSE(table.Load(FILE_NAME));
        int whole = 0;
        // Counts the records that end at or before the cut. A cut at ends[0] gives 1, and a cut at
        // ends[1] + 30 gives 2, because the third record is only begun. No cut in the list reaches
        // the end of the third.
        while (whole < 3 && ends[size_t(whole)] <= cut)
            ++whole;
        if (whole == 0) {
            Expect_Default_Only(table);
        } else {
            // The load fails, yet the whole records stay and no default record is added beside
            // them. The default appears only when not even one record was read.
            ASSERT_EQ(table.Count(), whole);
            for (int i = 0; i < whole; ++i)
                EXPECT_EQ(table.Record(i)->name.Text(), records[size_t(i)].name);
        }
        // A cut in a curve is a curve of a bad format; every other cut is the end of the file.
        EXPECT_TRUE(table.Error_Code() == 38 || table.Error_Code() == 11) << table.Error_Code();
        // At these cuts the code is certain: three fall on a boundary, where the next read finds
        // nothing, and the last is one byte short of the grid's end. The other cuts may meet a
        // curve, so either code is accepted for them.
        if (cut == header || cut == ends[0] || cut == ends[1] || cut == ends[1] + record - 1) {
            EXPECT_EQ(table.Error_Code(), 38);
        }
    }
}

TEST_F(CarChar, LoadingAgainReplacesTheRecords) {
    Write(writers::CarChar_File_Bytes(
        {Tagged_Record("sedan.tkm", 1), Tagged_Record("truck.tkm", 2)}));
    CarCharacteristics table;
    ASSERT_TRUE(table.Load(FILE_NAME));
    ASSERT_TRUE(table.Load(FILE_NAME));
    // A load that appended to the old records would give 4 here.
    EXPECT_EQ(table.Count(), 2);
    // A failed load after a good one leaves no record of the earlier file either.
    std::remove(root.Host(HOST_NAME).c_str());
    EXPECT_FALSE(table.Load(FILE_NAME));
    Expect_Default_Only(table);
}

TEST_F(CarChar, ReadAndWrittenTablesKeepTheirBytes) {
    // The second file ends with a record whose name is empty, so a measured record without a name
    // must survive the trip too. The third has no records at all.
    const std::vector<std::vector<writers::CarChar_Record>> files = {
        {writers::Demo_CarChar_Record("car.tkm")},
        {Tagged_Record("sedan.tkm", 1), writers::Demo_CarChar_Record("truck.tkm"),
         Tagged_Record("", 3)},
        {},
    };
    for (const auto& records : files) {
        SCOPED_TRACE(records.size());
        const std::vector<uint8_t> bytes = writers::CarChar_File_Bytes(records);
        Write(bytes);
        CarCharacteristics table;
        if (records.empty()) {
            // An empty file's table holds the default record, which is written as it is.
            EXPECT_TRUE(table.Load(FILE_NAME));
            Expect_Default_Only(table);
        } else {
            ASSERT_TRUE(table.Load(FILE_NAME));
        }
        // Saved under another name, so the file made by the writer is not what gets read back.
        ASSERT_TRUE(table.Save(false, "Data\\Out.dat"));
        EXPECT_EQ(table.Error_Code(), 0);
        const std::vector<uint8_t> once = Read("data/Out.dat");
        // The file without records is left out of this comparison: it comes back as a table of one
        // default record, so the saved file has a record that the source had not.
        if (!records.empty()) {
            EXPECT_TRUE(once == bytes) << "the writer's file and the table's differ";
        }
        // The second trip starts from the table's own output, so it covers the default record as
        // well: once saved, it must read and write back unchanged.
        CarCharacteristics again;
        ASSERT_TRUE(again.Load("Data\\Out.dat"));
        ASSERT_TRUE(again.Save(false, "Data\\Out2.dat"));
        EXPECT_TRUE(Read("data/Out2.dat") == once) << "a second read and write changed bytes";
    }
}

TEST_F(CarChar, SavingReportsWhatHappened) {
    Write(writers::CarChar_File_Bytes({Tagged_Record("sedan.tkm", 1)}));
    CarCharacteristics table;
    ASSERT_TRUE(table.Load(FILE_NAME));
    // The skip flag only creates the file.
    ASSERT_TRUE(table.Save(true, "Data\\Empty.dat"));
    EXPECT_TRUE(root.Exists("data/Empty.dat"));
    // The call succeeds although the table holds a record, and the file is left with no bytes in
    // it.
    EXPECT_TRUE(Read("data/Empty.dat").empty());
    // A folder that is a file: the save fails, says so, and the table stays as it was.
    root.Write_File("data/NotAFolder", std::string("x"));
    EXPECT_FALSE(table.Save(false, "Data\\NotAFolder\\CarChar.dat"));
    EXPECT_NE(table.Error_Code(), 0);
    EXPECT_FALSE(table.Error_Text().Is_Empty());
    EXPECT_EQ(table.Count(), 1);
    // A good save after a failed one must also clear the code and the text that the failure left
    // behind.
    EXPECT_TRUE(table.Save(false, "Data\\Again.dat"));
    EXPECT_EQ(table.Error_Code(), 0);
    EXPECT_TRUE(table.Error_Text().Is_Empty());
}

TEST_F(CarChar, InterpolationClampsEveryAxisToTheGrid) {
    Write(writers::CarChar_File_Bytes({Tagged_Record("sedan.tkm", 0)}));
    CarCharacteristics table;
    ASSERT_TRUE(table.Load(FILE_NAME));
    const CarCharRecord& r = *table.Record(0);
    // 25 points span 50 units, so there are 24 gaps of 50 / 24, about 2.083. Forward runs from -10
    // to 40 and sideways from 0 to 50. The 16 headings are pi / 8 apart and end at 15 pi / 8,
    // about 5.89, so a full turn of 6.283 lies beyond the last one and is clamped to it.
    const float cell = 50.0f / 24.0f, turn = 3.14159265f / 8.0f;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float forward, sideways, heading, expected;
    };
    // With tag 0 the expected value is i x 10000 + j x 100 + k, fractions included. Three and a
    // half cells forward give 3.5 x 10000 = 35000, and 2.25 cells sideways give 225. In the last
    // case only the axes that are not a number fall to cell 0: sideways still reads j = 3, which
    // is 300.
    const Case cases[] = {
        {-10.0f, 0.0f, 0.0f, 0.0f},              // the first cell
        {40.0f, 50.0f, 15.0f * turn, 242415.0f}, // the last cell
        {-20.0f, 60.0f, 7.0f, 2415.0f},          // i 0, j 24, k 15
        {100.0f, -5.0f, -1.0f, 240000.0f},       // i 24, j 0, k 0
        {-10.0f + 3 * cell, 2 * cell, 5 * turn, 30205.0f},
        {-10.0f + 3.5f * cell, 0.0f, 0.0f, 35000.0f}, // half way along the first axis
        {-10.0f, 2.25f * cell, 0.0f, 225.0f},         // a quarter into the second
        {-10.0f, 0.0f, 14.5f * turn, 14.5f},          // half way between the last headings
        {-10.0f, 0.0f, 6.2831853f, 15.0f},            // a full turn does not wrap to 0
        {nan, 3 * cell, nan, 300.0f},                 // not a number: the first cell
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.forward << " " << c.sideways << " " << c.heading);
        // The tolerance allows for float rounding: an error in the forward position is multiplied
        // by 10000 per cell, so exact equality would be too strict.
        EXPECT_NEAR(CarCharacteristics::Interpolate(r, c.forward, c.sideways, c.heading),
                    c.expected, 0.1f);
    }
}

TEST_F(CarChar, ModelsBindByTheirFileNameInAnyCase) {
    Write(writers::CarChar_File_Bytes(
        {Tagged_Record("sedan.tkm", 1), Tagged_Record("truck.tkm", 2)}));
    CarCharacteristics table;
    // Before the table is loaded a car model gets the default record quietly: the load binds
    // it again.
    std::unique_ptr<CModel> early = Car_Named("Data\\Models\\Truck.tkm");
    EXPECT_FALSE(table.Bind_Model(*early));
    EXPECT_EQ(Index_Of(*early), 0);
    EXPECT_TRUE(log_lines.empty());
    ASSERT_TRUE(table.Load(FILE_NAME));
    struct Case {
        const char* model;
        bool found;
        int index;
    };
    // The directory and the case of the name do not count, but the extension does: "truck" finds
    // nothing although "truck.tkm" is there. The order matters for the unknown models: the bus
    // makes the table append its default record at index 2, and the van and "truck" must then
    // share it.
    const Case cases[] = {
        {"truck.tkm", true, 1},
        {"Data\\Models\\Truck.TKM", true, 1},
        {"data/models/SEDAN.tkm", true, 0},
        {"Data\\Models\\Cars\\sedan.tkm", true, 0},
        // Unknown models share a default record appended after the measured ones.
        {"Data\\Models\\Bus.tkm", false, 2},
        {"van.tkm", false, 2},
        {"truck", false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        // Without this a message from an earlier case could answer for this one.
        log_lines.clear();
        std::unique_ptr<CModel> model = Car_Named(c.model);
        EXPECT_EQ(table.Bind_Model(*model), c.found);
        EXPECT_EQ(Index_Of(*model), c.index);
        // The message holds the bare file name in the case it was given: "Data\\Models\\Bus.tkm"
        // is reported as "Bus.tkm".
        const std::string file = String_class(c.model).File_Name().Text();
        // Checks both directions: an unknown model must be logged, and a found one must not be.
        EXPECT_EQ(Logged("Car experiments not found: " + file + ".\n"), !c.found);
    }
    ASSERT_EQ(table.Count(), 3);
    EXPECT_TRUE(table.Record(2)->name.Is_Empty());
    EXPECT_EQ(table.Record(2)->brakeTime.Count(), 1);

    // A model that is not a car is left alone.
    auto box = std::make_unique<CModel>();
    const std::vector<uint8_t> bytes = writers::Tkm_Bytes(writers::Box_Prop());
    FileClass file("box.tkm", FILE_READ, bytes.data(), int(bytes.size()));
    // The box carries a name that has a record, so only its kind of body can be the reason for the
    // refusal.
    box->name.Assign_Text("sedan.tkm");
    ASSERT_TRUE(box->Load(file, false));
    EXPECT_FALSE(table.Bind_Model(*box));
    EXPECT_EQ(table.Count(), 3);
}

// The binder is a plain function pointer with no argument for a table, so the table reaches it
// through this variable. It must be set before the binder is installed, and the table must live as
// long as the binder is in use.
CarCharacteristics* bound_table = nullptr;
bool Bind_To_Test_Table(CModel& model) {
    return bound_table->Bind_Model(model);
}

TEST_F(CarChar, RemovingARecordRebindsTheLoadedModels) {
    Write(writers::CarChar_File_Bytes({Tagged_Record("sedan.tkm", 1), Tagged_Record("truck.tkm", 2),
                                       Tagged_Record("bus.tkm", 3)}));
    CarCharacteristics table;
    ASSERT_TRUE(table.Load(FILE_NAME));
    root.Write_File("data/models/zero_model.tkm", writers::Tkm_Bytes(writers::Box_Prop()));
    for (const char* name : {"sedan.tkm", "truck.tkm", "bus.tkm"})
        root.Write_File(std::string("data/models/") + name,
                        writers::Tkm_Bytes(writers::Car_Model()));
    bound_table = &table;
    Set_Model_Car_Binder(Bind_To_Test_Table);
    CModelLibrary library;
    CModel* sedan = library.GetModel("Sedan.tkm");
    CModel* truck = library.GetModel("truck.tkm");
    CModel* bus = library.GetModel("BUS.TKM");
    // The models were bound as the library loaded them. The binder is taken out before the
    // removals, so the new indices below come from Remove_Record going through the library it is
    // given.
    Set_Model_Car_Binder(nullptr);
    EXPECT_EQ(Index_Of(*sedan), 0);
    EXPECT_EQ(Index_Of(*truck), 1);
    EXPECT_EQ(Index_Of(*bus), 2);

    // Truck moves from 1 to 0 and bus from 2 to 1. Sedan has lost its record, so a default one is
    // appended at index 2 for it. A model that kept its old index would silently read another
    // car's values.
    table.Remove_Record(0, &library);
    ASSERT_EQ(table.Count(), 3) << "the two records left and the default record";
    EXPECT_EQ(Index_Of(*truck), 0);
    EXPECT_EQ(Index_Of(*bus), 1);
    EXPECT_EQ(Index_Of(*sedan), 2);
    EXPECT_TRUE(table.Record(2)->name.Is_Empty());

    // This removes the bus record and leaves truck and the default, which slides from 2 to 1. Bus
    // joins sedan on that default, and no second one is added.
    table.Remove_Record(1, &library);
    EXPECT_EQ(Index_Of(*truck), 0);
    EXPECT_EQ(Index_Of(*bus), 1) << "bound to the default record, now at index 1";
    EXPECT_EQ(Index_Of(*sedan), 1);
    // Out of range: nothing happens.
    table.Remove_Record(5, &library);
    table.Remove_Record(-1, &library);
    EXPECT_EQ(table.Count(), 2);
}

TEST_F(CarChar, TheTableHoldsAtMost256Records) {
    std::vector<writers::CarChar_Record> records;
    for (int i = 0; i < 257; ++i)
        records.push_back(Tagged_Record("car" + std::to_string(i) + ".tkm", i));
    // 257 records cannot all be addressed by one byte: the file is refused.
    Write(writers::CarChar_File_Bytes(records));
    CarCharacteristics table;
    EXPECT_FALSE(table.Load(FILE_NAME));
    EXPECT_EQ(table.Error_Code(), 11);
    Expect_Default_Only(table);

    // Leaves car0 to car255, the most that one byte can address, with the last at index 255.
    records.pop_back();
    Write(writers::CarChar_File_Bytes(records));
    ASSERT_TRUE(table.Load(FILE_NAME));
    ASSERT_EQ(table.Count(), 256);
    std::unique_ptr<CModel> last = Car_Named("Data\\Models\\CAR255.TKM");
    EXPECT_TRUE(table.Bind_Model(*last));
    EXPECT_EQ(Index_Of(*last), 255);
    // Tag 255 gives 263.5, which shows that the last index leads to the last record's own data.
    EXPECT_EQ(table.Record(255)->timeTo100, 8.5f + 255.0f);

    // A full table takes no further record; an unknown model gets the first record.
    EXPECT_EQ(table.Add_Record(std::make_unique<CarCharRecord>()), -1);
    EXPECT_EQ(table.Count(), 256);
    std::unique_ptr<CModel> unknown = Car_Named("bus.tkm");
    // There is no room to append a default record here, so the model is reported as not found and
    // shares the measured record of car0.tkm.
    EXPECT_FALSE(table.Bind_Model(*unknown));
    EXPECT_EQ(Index_Of(*unknown), 0);
    EXPECT_EQ(table.Count(), 256);

    // With no library there are no models to bind again, so no default record is appended. The
    // table drops to 255 records and the next one added takes index 255.
    table.Remove_Record(0, nullptr);
    EXPECT_EQ(table.Add_Record(std::make_unique<CarCharRecord>()), 255);
}

TEST_F(CarChar, TheInstalledBinderUsesTheGameTable) {
    Write(
        writers::CarChar_File_Bytes({Tagged_Record("sedan.tkm", 1), Tagged_Record("car.tkm", 2)}));
    // With a null name the table reads its usual file, which is the one the fixture has just
    // written. This table is shared by the whole program and not local to the test, so it is
    // cleared at the end.
    ASSERT_TRUE(Car_Characteristics().Load(nullptr));
    root.Write_File("data/models/zero_model.tkm", writers::Tkm_Bytes(writers::Box_Prop()));
    root.Write_File("data/models/car.tkm", writers::Tkm_Bytes(writers::Car_Model()));
    // Sets two global hooks: the binder that runs when a model loads, and the entity step builder
    // checked on the next line. Both are taken out again below, so that later tests do not bind
    // models to this table.
    Install_Car_Characteristics();
    EXPECT_NE(Get_Entity_Step_Builder(ENTITY_STEP_CAR_CHARACTERISTICS), nullptr);
    CModelLibrary library;
    CModel* car = library.GetModel("Data\\Models\\Car.tkm");
    Set_Model_Car_Binder(nullptr);
    Set_Entity_Step_Builder(ENTITY_STEP_CAR_CHARACTERISTICS, nullptr);
    // The car's record is put second on purpose: index 1 can come only from a match by name, since
    // the first record is 0 and an appended default would be 2.
    EXPECT_EQ(Index_Of(*car), 1);
    Car_Characteristics().Clear();
}

} // namespace
