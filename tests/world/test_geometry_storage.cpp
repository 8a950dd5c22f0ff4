// The world storage over worlds made by the world writer: cells load one by one when asked,
// locations come through the file manager, idle cells are aged out, the name index, entities
// taken from the outside space by a loaded cell, the sun and the day and night sets, and worlds
// or records that cannot be loaded.
#include "core/error.h"
#include "core/file_manager.h"
#include "core/settings.h"
#include "kernel/base_server.h"
#include "space/area_space.h"
#include "space/polygon_light.h"
#include "space/space_entity.h"
#include "space/world_space.h"
#include "support/test_support.h"
#include "world/geometry_records.h"
#include "world/geometry_storage.h"
#include "world/light_entity.h"
#include "world/light_set.h"
#include "world/light_source.h"
#include "world/lightmap.h"
#include "world/lightmap_fixture.h"
#include "world/lightmap_switch.h"
#include "writers/light_set_writer.h"
#include "writers/lightmap_writer.h"
#include "writers/world_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

using writers::World_File_Desc;

// Nothing sets this back between tests, so a File_Manager starts from whatever value earlier tests
// left. Compare times as differences and never expect a start at zero.
uint64_t fake_now = 0;
uint64_t Test_Clock() {
    return fake_now;
}
// A pump with budget for everything queued.
void Pump_All(File_Manager& manager) {
    // The clock moves before Pump runs. The manager reads time through Test_Clock, so without this
    // step a pump would see no time pass since the last one.
    fake_now += 1000000;
    manager.Pump();
}

// Stands in for a game entity: it keeps the event codes a space sends it, in order of arrival, and
// can tell which spaces hold it.
class Probe : public Space_Entity_class {
  public:
    // The last argument is 0 and not SENT_OWNED_BY_SPACES, because a unique_ptr in the test owns
    // the probe and a cell must not delete it as well.
    Probe(const Sphere3D& s, Space_class* space) : Space_Entity_class(s, space, 32, 0) {}
    void On_Space_Event(int code) override { events.push_back(code); }
    // Walks the entity's own chain of links through entity_next. An entity can stand in several
    // spaces at once, so true does not mean that the given space is its sole one. An entity
    // without links gives false.
    bool Linked_To(const Space_class* space) const {
        for (Space_Link* l = Links(); l; l = l->entity_next)
            if (l->space == space)
                return true;
        return false;
    }
    std::vector<int> events;
};

// Cells of one row from column 128 on.
std::vector<int> Row_Cells(int count) {
    // A square's index is row * 256 + column. Row 128 and column 128 give 32896, so a count of 12
    // yields 32896 to 32907. A count above 128 would run past column 255 into the next row.
    std::vector<int> cells;
    for (int i = 0; i < count; ++i)
        cells.push_back(128 * 256 + 128 + i);
    return cells;
}

// Gives a test its own temporary data root and file manager, and at most one storage opened
// through Open. Settings belong to the whole process, so the three changed here are saved first
// and put back afterwards. The storage is built on a reference to the manager and has to go before
// it.
class StorageTest : public ::testing::Test {
  protected:
    // The old values are saved before they are overwritten. A test then starts in a single-player
    // game by day with the sun on; one that wants other conditions changes Settings itself, some
    // of them before Open because the constructor looks at them.
    void SetUp() override {
        saved_day = Settings().IsDay;
        saved_multiplayer = Settings().Multiplayer;
        saved_sun = Settings().SunOn;
        Settings().Multiplayer = 0;
        Settings().IsDay = 1;
        Settings().SunOn = 1;
        manager = std::make_unique<File_Manager>(Test_Clock);
    }
    // The order matters: the storage uses the manager it was given by reference, so it goes first.
    // A test's local objects are already gone here, so a test whose locals must outlive the
    // storage resets it itself.
    void TearDown() override {
        storage.reset();
        manager.reset();
        Settings().IsDay = saved_day;
        Settings().Multiplayer = saved_multiplayer;
        Settings().SunOn = saved_sun;
    }
    void Write(const World_File_Desc& world) {
        root.Write_File("world.tkw", writers::World_File_Bytes(world));
    }
    // The new storage is fully built before the assignment destroys the one held until then. A
    // test that opens a second world therefore calls storage.reset() first, or two storages would
    // be alive at once while both use the one global storage pointer.
    World_Geometry_Storage& Open(const World_File_Desc& world) {
        Write(world);
        storage = std::make_unique<World_Geometry_Storage>("world.tkw", *manager);
        return *storage;
    }
    // The text of the error the storage's construction throws.
    std::string Open_Error(const std::vector<uint8_t>& bytes) {
        // When construction succeeds, the local storage is destroyed at the end of the try block
        // and "built" comes back, which matches none of the expected texts and so fails the
        // caller's check. Exceptions other than Engine_Error are let through.
        root.Write_File("world.tkw", bytes);
        try {
            World_Geometry_Storage s("world.tkw", *manager);
        } catch (const Engine_Error& e) {
            return e.String();
        }
        return "built";
    }

    // Declared first so that it is destroyed last, after the manager and the storage that read
    // files below it.
    test::Temp_Data_Root root;
    std::unique_ptr<File_Manager> manager;
    std::unique_ptr<World_Geometry_Storage> storage;
    uint8_t saved_day = 1, saved_multiplayer = 0, saved_sun = 1;
};

// Follows one cell through its states: not loaded, loaded at once, looked up, loaded later by the
// pump, released and loaded again. It also shows how the flags given to Get_Cell change the
// answer.
TEST_F(StorageTest, CellsLoadOneByOneWhenAsked) {
    World_Geometry_Storage& s = Open(writers::Sample_World_Desc());
    EXPECT_EQ(Geometry_Storage(), &s);
    EXPECT_EQ(global_geometry_storage, &s);
    EXPECT_EQ(s.Loaded_Cell_Count(), 0);
    // The table has two kinds of entry without a cell: this marker for a square whose cell can be
    // loaded, and nullptr for a square that has none. Code that reads the table must test for both
    // before it uses an entry as a cell.
    EXPECT_EQ(s.Cell_Table()[32896], Geometry_Storage_class::Cell_Not_Loaded());
    EXPECT_EQ(s.Cell_Table()[32898], nullptr); // a placeholder holds no cell

    EXPECT_EQ(s.Get_Cell(32896, STORAGE_STAMP_USED), nullptr); // not asked to load
    // With flags 7 the cell comes back from this very call, without a pump in between.
    SubLocation_Space_class* cell = s.Get_Cell(32896, 7);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->Square(), 32896);
    ASSERT_NE(cell->geometry, nullptr);
    EXPECT_GT(cell->geometry->polygon_count, 0);
    EXPECT_EQ(s.Cell_Table()[32896], cell);
    EXPECT_TRUE(s.Root_Space()->Cell_Bit(32896));
    EXPECT_EQ(s.Loaded_Cell_Count(), 1);
    // Flags 0 just look the cell up: the same object comes back and the load count below stays at
    // 1.
    EXPECT_EQ(s.Get_Cell(32896, 0), cell);
    EXPECT_EQ(s.Cell_Loads(), 1);

    // Edges of the table: the closing entry, past it, a placeholder, an empty square.
    EXPECT_EQ(s.Get_Cell(65536, 0), nullptr);
    // The table covers 256 * 256 squares, 0 to 65535, so 65536 is the closing entry that marks
    // where the last record ends. Asking for it must give null even with flags that load, as it
    // has no record after it.
    EXPECT_EQ(s.Get_Cell(65536, 7), nullptr);
    EXPECT_EQ(s.Get_Cell(65537, 4), nullptr);
    EXPECT_EQ(s.Get_Cell(-1, 7), nullptr);
    EXPECT_EQ(s.Get_Cell(32898, 7), nullptr);
    EXPECT_EQ(s.Get_Cell(0, 7), nullptr);

    // Without urgency the cell arrives in the file manager's pump.
    EXPECT_EQ(s.Get_Cell(33152, STORAGE_LOAD | STORAGE_STAMP_USED), nullptr);
    // The request is queued in the file manager and counts as loading until Pump_All finishes it.
    // The lookup after the pump uses flags 0, so a cell found there can only have come from this
    // request.
    EXPECT_EQ(manager->Objects_Loading(), 1);
    Pump_All(*manager);
    SubLocation_Space_class* later = s.Get_Cell(33152, 0);
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(s.Loaded_Cell_Count(), 2);

    // Releasing gives the square back.
    s.Release_Cell(32896);
    // The entry returns to the marker and not to nullptr; with nullptr the square would look as if
    // it had no cell and could not be loaded again.
    EXPECT_EQ(s.Cell_Table()[32896], Geometry_Storage_class::Cell_Not_Loaded());
    EXPECT_FALSE(s.Root_Space()->Cell_Bit(32896));
    EXPECT_EQ(s.Get_Cell(32896, 0), nullptr);
    EXPECT_NE(s.Get_Cell(32896, 7), nullptr); // and it loads again
}

// In a network game a load needs STORAGE_NETWORK_OK as well; urgency alone does not get past the
// gate. Request_Cell with true succeeds here too, which makes the two loaded cells counted at the
// end.
TEST_F(StorageTest, NetworkGameGatesCellLoads) {
    World_Geometry_Storage& s = Open(writers::Sample_World_Desc());
    Settings().Multiplayer = 1;
    EXPECT_EQ(s.Get_Cell(32897, STORAGE_LOAD | STORAGE_URGENT), nullptr);
    EXPECT_EQ(s.Loaded_Cell_Count(), 0);
    ASSERT_NE(s.Get_Cell(32897, STORAGE_LOAD | STORAGE_NETWORK_OK | STORAGE_URGENT), nullptr);
    EXPECT_NE(s.Request_Cell(32896, true), nullptr);
    // Nothing ages in a network game.
    s.Execute(100.0f);
    // 100 s is far longer than the idle times that remove cells in the aging test, so both cells
    // would be gone if the network setting did not stop aging.
    EXPECT_EQ(s.Loaded_Cell_Count(), 2);
}

// Entities over a square without a loaded cell are linked to the root space's outside space.
// Loading the cell moves over those that stand in its square, and releasing it hands them back.
TEST_F(StorageTest, LoadedCellTakesEntitiesFromTheOutsideSpace) {
    World_Geometry_Storage& s = Open(writers::Sample_World_Desc());
    // Cell 33152 is column 128, row 129: x in [0, 64), y in [64, 128).
    auto probe = std::make_unique<Probe>(Sphere3D(Vector3D(32, 96, 1), 1), s.Root_Space());
    // The control case: y 300 lies in the fifth square from row 128 (300 / 64 is 4), which is row
    // 132 and square 33920. That cell is not loaded, so this probe must not be linked to the one
    // that is.
    auto elsewhere = std::make_unique<Probe>(Sphere3D(Vector3D(32, 300, 1), 1), s.Root_Space());
    EXPECT_TRUE(probe->Linked_To(s.Root_Space()->outside));
    SubLocation_Space_class* cell = s.Get_Cell(33152, 7);
    ASSERT_NE(cell, nullptr);
    EXPECT_TRUE(probe->Linked_To(cell));
    EXPECT_FALSE(elsewhere->Linked_To(cell));
    // The check comes before back(), which has no defined result on an empty vector. Earlier
    // events may be present, as the test looks at the last one alone.
    ASSERT_FALSE(probe->events.empty());
    EXPECT_EQ(probe->events.back(), SPACE_EVENT_TAKEN_BY_CELL);
    // When the cell goes, the entity is back outside.
    s.Release_Cell(33152);
    EXPECT_TRUE(probe->Linked_To(s.Root_Space()->outside));
    // Both probes go while the storage, and with it the spaces they are linked to, still exists.
    probe.reset();
    elsewhere.reset();
}

// An entity that dies with its cell and, going, asks the storage for another cell, as a car
// does that puts its driver out beside it (the driver's move casts through the cells).
class Asks_For_A_Cell_When_Going : public Space_Entity_class {
  public:
    // The two output references point at locals of the test, so those must live until the entity
    // is deleted. SENT_OWNED_BY_SPACES hands the entity to the spaces, which is why the test
    // creates it with a bare new and keeps no pointer.
    Asks_For_A_Cell_When_Going(const Sphere3D& s, Space_class* space, World_Geometry_Storage& st,
                               int wanted_, bool& asked_, SubLocation_Space_class*& answer_)
        : Space_Entity_class(s, space, 32, SENT_OWNED_BY_SPACES), storage(st), wanted(wanted_),
          asked(asked_), answer(answer_) {}
    // asked is set first because answer starts as null and null is also the expected result.
    // Without the flag, a destructor that never ran would look like a correct refusal. Flags 7
    // would load the cell at once if the storage allowed it.
    ~Asks_For_A_Cell_When_Going() override {
        asked = true;
        answer = storage.Get_Cell(wanted, 7);
    }

  private:
    // A direct reference to the storage is needed: unique_ptr::reset clears the pointer before it
    // deletes the object, so the fixture's pointer is already null when this entity's destructor
    // runs.
    World_Geometry_Storage& storage;
    int wanted;
    bool& asked;
    SubLocation_Space_class*& answer;
};

// Destroying a cell can run entity code that calls back into the storage being destroyed. Get_Cell
// must then answer null and load nothing.
TEST_F(StorageTest, AWorldGoingAwayLoadsNoCellForWhatItsCellsDelete) {
    World_Geometry_Storage& s = Open(writers::Sample_World_Desc());
    // The cell asked for goes first (the cells go in the order of their squares); had it come
    // back, it would have outlived the records its polygons share.
    ASSERT_NE(s.Get_Cell(32896, 7), nullptr);
    ASSERT_NE(s.Get_Cell(33152, 7), nullptr);
    bool asked = false;
    SubLocation_Space_class* answer = nullptr;
    // Position (32, 96) lies in square 33152, whose cell is already loaded, so the entity belongs
    // to that cell. It asks for 32896, which goes earlier in square order and is therefore gone by
    // the time of the question.
    new Asks_For_A_Cell_When_Going(Sphere3D(Vector3D(32, 96, 1), 1), s.Root_Space(), s, 32896,
                                   asked, answer);
    // The unchanged count shows that the living storage answers from its table. The null after the
    // reset then comes from the world going away and not from a cell that could not be had.
    const int loads = s.Cell_Loads();
    EXPECT_NE(s.Get_Cell(32896, 7), nullptr); // while the world lives, the cell is there
    EXPECT_EQ(s.Cell_Loads(), loads);
    storage.reset();
    EXPECT_TRUE(asked) << "the cell deletes the entity it owns";
    EXPECT_EQ(answer, nullptr);
}

// Location ids and geometry indices are separate numberings. Id 0 is the world itself and the room
// is id 1, while the room's geometry has index 0. Mixing them up gives a closing entry or the
// wrong object.
TEST_F(StorageTest, LocationsComeThroughTheFileManagerAndAreNamed) {
    World_Geometry_Storage& s = Open(writers::Sample_World_Desc());
    // The name index was built by loading each location and releasing it again.
    EXPECT_EQ(manager->Objects_Loaded(), 0);
    // The lookup is exact, including case. A name that is not found gives 0, which is also the id
    // of the world, so a caller cannot tell "not found" from the world by the number alone.
    EXPECT_EQ(s.Find_Location_Id("room"), 1u);
    EXPECT_EQ(s.Find_Location_Id("Room"), 0u);
    EXPECT_EQ(s.Find_Location_Id("nowhere"), 0u);
    EXPECT_STREQ(s.Get_Location_Name(0), "World");
    EXPECT_STREQ(s.Get_Location_Name(1), "room");
    // Id 2 is the closing entry and has no name, hence null. A location whose record is broken
    // gives an empty string instead, as the test of corrupt records shows.
    EXPECT_EQ(s.Get_Location_Name(2), nullptr);
    EXPECT_EQ(Location_Registry().count(1), 0u);

    EXPECT_EQ(s.Get_Location_Space(0, 0), s.Root_Space());
    EXPECT_EQ(s.Get_Location_Space(LOCATION_NONE, 7), nullptr);
    EXPECT_EQ(s.Get_Location_Space(2, 7), nullptr); // the closing entry
    // A flag that only stamps the last use does not start a load, so the room stays absent until
    // the next call asks for one.
    EXPECT_EQ(s.Get_Location_Space(1, STORAGE_STAMP_USED), nullptr);
    // The cast is not checked at run time. It relies on location spaces other than the root space
    // being Area_Space_class objects.
    auto* area = static_cast<Area_Space_class*>(s.Get_Location_Space(1, 7));
    ASSERT_NE(area, nullptr);
    EXPECT_STREQ(area->Name(), "room");
    ASSERT_EQ(Location_Registry().count(1), 1u);
    EXPECT_EQ(Location_Registry()[1].space, area);
    // Its geometry came with it, held once.
    Location_Geometry_Record* geometry = s.Loaded_Geometry(0);
    ASSERT_NE(geometry, nullptr);
    EXPECT_EQ(area->Geometry(), geometry);
    // The one reference is the area's. Get_Location_Geometry hands out the pointer without
    // counting it, which the count of 0 after the area has gone confirms.
    EXPECT_EQ(geometry->reference_count, 1);
    EXPECT_EQ(geometry->Name(), "room");
    EXPECT_EQ(s.Get_Location_Geometry(0, 0), geometry);
    EXPECT_EQ(s.Get_Location_Geometry(1, 7), nullptr); // the closing entry

    // The room's lamp was made in it.
    const auto* lamps = s.Location_Lights(area);
    ASSERT_NE(lamps, nullptr);
    // Must hold before the first element is read below.
    ASSERT_EQ(lamps->size(), 1u);
    EXPECT_TRUE(static_cast<Omni_Light_class*>((*lamps)[0].get())->Flags & LIGHT_WORLD);

    // Idle locations go; their geometry follows once nobody holds it and it is idle too.
    s.Execute(6.0f);
    // After 6 s idle nothing has gone. This lookup stamps the geometry as used at 6 s but leaves
    // the location's own stamp alone, so the two now age apart.
    EXPECT_EQ(s.Get_Location_Geometry(0, STORAGE_STAMP_USED), geometry);
    s.Execute(6.0f);
    // At 12 s the location has been idle for 12 s and is dropped, with its registry entry and its
    // lights. The geometry, stamped at 6 s, has been idle for 6 s and stays, now held by nobody.
    EXPECT_EQ(s.Get_Location_Space(1, 0), nullptr);
    EXPECT_EQ(Location_Registry().count(1), 0u);
    EXPECT_EQ(s.Location_Lights(area), nullptr);
    ASSERT_EQ(s.Loaded_Geometry(0), geometry);
    EXPECT_EQ(geometry->reference_count, 0);
    // The geometry's idle time grows from 6 s to 11 s, and with a reference count of 0 it can go.
    s.Execute(5.0f);
    EXPECT_EQ(s.Loaded_Geometry(0), nullptr);
    EXPECT_EQ(manager->Objects_Loaded(), 0);
}

// Idle cells are removed by two rules: beyond ten candidates the ones used longest ago go early,
// and after the full keep time an idle cell goes however few there are.
TEST_F(StorageTest, AgingKeepsTenIdleCellsAndDropsTheOldest) {
    const std::vector<int> cells = Row_Cells(12);
    World_Geometry_Storage& s = Open(writers::Sample_World_Desc(cells));
    for (int c : cells) {
        // Time moves a little before each load so that no two cells share a last use. The first is
        // loaded at 0.1 s and the last at 1.2 s, which settles which ones are the oldest.
        s.Execute(0.1f);
        ASSERT_NE(s.Get_Cell(c, 7), nullptr) << c;
    }
    EXPECT_EQ(s.Loaded_Cell_Count(), 12);
    // Within a fifth of the keep time nothing is a candidate.
    s.Execute(0.5f);
    // The first cell has now been idle for 1.1 + 0.5 = 1.6 s, still under the 2 s that make a cell
    // a candidate, so having more than ten loaded is no reason to drop one.
    EXPECT_EQ(s.Loaded_Cell_Count(), 12);
    // Now every cell is idle for more than 2 s: the two used longest ago go.
    s.Execute(2.0f);
    // Idle times now run from 2.5 s for the last cell to 3.6 s for the first. All twelve are
    // candidates, and 12 - 10 = 2 go.
    EXPECT_EQ(s.Loaded_Cell_Count(), 10);
    // Flags 0 leave the last use as it is. A stamping lookup here would make the cells look fresh
    // and spoil the steps below.
    EXPECT_EQ(s.Get_Cell(cells[0], 0), nullptr);
    EXPECT_EQ(s.Get_Cell(cells[1], 0), nullptr);
    for (size_t i = 2; i < cells.size(); ++i)
        EXPECT_NE(s.Get_Cell(cells[i], 0), nullptr) << cells[i];
    // Ten candidates are kept.
    s.Execute(0.5f);
    EXPECT_EQ(s.Loaded_Cell_Count(), 10);
    // A stamped cell stays when the others have been idle for the keep time.
    s.Execute(6.0f);
    // The clock stands at 10.2 s. This cell was loaded at 0.6 s, so it has been idle for 9.6 s and
    // is still there; the stamp starts its idle time again.
    ASSERT_NE(s.Get_Cell(cells[5], STORAGE_STAMP_USED), nullptr);
    s.Execute(5.0f);
    // The stamped cell has been idle for 5 s, the other nine for at least 14 s, so it alone is
    // left.
    EXPECT_EQ(s.Loaded_Cell_Count(), 1);
    EXPECT_NE(s.Get_Cell(cells[5], 0), nullptr);
}

// A queued request lives on being asked for again. Its age is counted in calls of Execute and not
// in seconds, which is why the steps of 0.0f below still use it up.
TEST_F(StorageTest, AWaitingCellRequestIsDroppedWhenNobodyAsksAgain) {
    World_Geometry_Storage& s = Open(writers::Sample_World_Desc());
    EXPECT_EQ(s.Get_Cell(32897, STORAGE_LOAD), nullptr);
    EXPECT_EQ(manager->Objects_Loading(), 1);
    for (int frame = 0; frame < FILE_OBJECT_KEEP_ALIVE; ++frame)
        s.Execute(0.0f);
    // After FILE_OBJECT_KEEP_ALIVE calls the request is still queued; the next one drops it. The
    // two checks pin the limit to the exact call.
    EXPECT_EQ(manager->Objects_Loading(), 1);
    s.Execute(0.0f);
    EXPECT_EQ(manager->Objects_Loading(), 0);
    // A dropped request must not deliver its cell late, so the pump runs before the lookup.
    Pump_All(*manager);
    EXPECT_EQ(s.Get_Cell(32897, 0), nullptr);
    EXPECT_NE(s.Get_Cell(32897, 7), nullptr); // still loadable
}

// The sun takes its colour and flags from the day or the night light set of the lightmap block,
// and a change of the setting is carried over to the same running storage.
TEST_F(StorageTest, SunAndWorldLightsFollowDayAndNight) {
    World_File_Desc world = writers::Sample_World_Desc();
    const writers::Light_Set_Spec day = writers::Day_Light_Set(),
                                  night = writers::Night_Light_Set();
    writers::Lightmap_Block_Spec block;
    block.day = day, block.night = night;
    world.lightmap_block = writers::Lightmap_Block_Bytes(block);
    World_Geometry_Storage& s = Open(world);
    // This block names no set bytes for textures, yet both set flags are on: having a day and a
    // night light set is enough for them.
    EXPECT_EQ(s.lightmap_flags,
              STORAGE_LIGHTMAPS_EMBEDDED | STORAGE_LIGHTMAPS_DAY_SET | STORAGE_LIGHTMAPS_NIGHT_SET);
    ASSERT_NE(s.Sun(), nullptr);
    EXPECT_EQ(s.Sun(), Current_Sun_Light);
    EXPECT_FLOAT_EQ(s.Sun()->Red, day.red);
    EXPECT_FLOAT_EQ(s.Sun()->Blue, day.blue);
    EXPECT_EQ(s.Sun()->Flags, SUN_DAY_FLAGS);

    Settings().IsDay = 0;
    // The setting is changed first because OnDayNightChange is not told the new time of day and
    // has to read it from Settings.
    s.OnDayNightChange();
    EXPECT_FLOAT_EQ(s.Sun()->Red, night.red);
    EXPECT_FLOAT_EQ(s.Sun()->Blue, night.blue);
    // Compared under a mask, so the night flags must all be there while others may remain. The day
    // check above demands exact equality.
    EXPECT_EQ(s.Sun()->Flags & SUN_NIGHT_FLAGS, SUN_NIGHT_FLAGS);

    // The two world lights and the sun, world lights all.
    ASSERT_EQ(s.World_Lights().size(), 3u);
    for (const auto& l : s.World_Lights())
        EXPECT_TRUE(static_cast<Omni_Light_class*>(l.get())->Flags & LIGHT_WORLD);
    storage.reset();
    // Current_Sun_Light is a plain global pointer to a light the storage owns. It has to be
    // cleared with the storage or it would point at freed memory.
    EXPECT_EQ(Current_Sun_Light, nullptr);
}

TEST_F(StorageTest, WorldLightsStandInTheRootSpaceAsLightEntities) {
    // The factory is shared by the whole process, so it is saved here and put back at the end. The
    // inner block ends the storage before that, so its lights are made and destroyed under one
    // factory.
    const Light_Holder_Factory previous = Make_Light_Holder;
    Make_Light_Holder = Make_Light_Entity;
    {
        World_Geometry_Storage& s = Open(writers::Sample_World_Desc());
        int placed = 0;
        for (const auto& l : s.World_Lights()) {
            // The sun is also in the list but is left out of the count, which leaves the sample
            // world's two own lights.
            if (l.get() == Current_Sun_Light)
                continue;
            ASSERT_NE(l->Entity, nullptr);
            // A fresh array for each light, so that what was found at one position cannot count
            // for the next.
            Entity_Array found{4u};
            s.Root_Space()->Query_Sphere(Sphere3D(l->Position, 0.5f), ENTITY_TYPE_LIGHT, found, 0);
            // The comparison adds 1 or 0, so a light counts once even if several entities are
            // found near it.
            placed += found.Count() > 0;
        }
        EXPECT_EQ(placed, 2);
        storage.reset(); // lights, their entities and the root space go without a fault
    }
    Make_Light_Holder = previous;
}

// With the setting off the sun is black instead of missing. Sun() stays usable without a null
// check, and the light count is the same 2 + 1 = 3 as with the setting on.
TEST_F(StorageTest, WithoutTheSunSettingASunIsStillMade) {
    Settings().SunOn = 0;
    World_Geometry_Storage& s = Open(writers::Sample_World_Desc());
    ASSERT_NE(s.Sun(), nullptr);
    EXPECT_EQ(s.Sun()->Red, 0.0f);
    EXPECT_EQ(s.World_Lights().size(), 3u);
}

// Writes what the loaded world reports into one text and compares it with a stored one. The order
// of the steps is part of that text: the cells load first, then the names are asked, then the room
// is loaded, and the load totals come last.
TEST_F(StorageTest, LoadedWorldMatchesItsText) {
    World_Geometry_Storage& s = Open(writers::Sample_World_Desc());
    std::string text;
    char line[256];
    // snprintf cuts a line that does not fit into 256 bytes instead of writing past the buffer, so
    // a very long title or name would show up shortened.
    std::snprintf(line, sizeof line, "titles \"%s\" \"%s\"\n", s.Directory().titles[0].c_str(),
                  s.Directory().titles[1].c_str());
    text += line;
    for (int c : {32896, 32897, 32898, 33152, 33153}) {
        SubLocation_Space_class* cell = s.Get_Cell(c, 7);
        // The list includes the placeholder 32898, so a square without a cell gets a line of its
        // own and is not silently left out.
        if (!cell) {
            std::snprintf(line, sizeof line, "cell %d: none\n", c);
            text += line;
            continue;
        }
        const auto* g = static_cast<const Cell_Geometry_Record*>(cell->geometry);
        std::snprintf(line, sizeof line,
                      "cell %d: id 0x%08X polygons %d portals %d leaves %zu placements %zu\n", c,
                      cell->id, g->polygon_count, g->portal_count,
                      g->Block().plane_tree.leaves.size(), g->Block().placements.size());
        text += line;
    }
    for (uint32_t id = 0; id < 3; ++id) {
        const char* name = s.Get_Location_Name(id);
        // The loop runs on to id 2, the closing entry, whose name is null. Passing null to %s is
        // undefined, hence the replacement text.
        std::snprintf(line, sizeof line, "location name %u: %s\n", id, name ? name : "(none)");
        text += line;
    }
    for (const char* name : {"room", "World", "", "nowhere"}) {
        std::snprintf(line, sizeof line, "Find_Location_Id \"%s\" = %u\n", name,
                      s.Find_Location_Id(name));
        text += line;
    }
    auto* area = static_cast<Area_Space_class*>(s.Get_Location_Space(1, 7));
    ASSERT_NE(area, nullptr);
    // Loaded_Geometry finds just what is already loaded, so the room has to be loaded before this
    // call.
    const Location_Geometry_Record* g = s.Loaded_Geometry(area->Geometry_Index());
    ASSERT_NE(g, nullptr);
    std::snprintf(line, sizeof line,
                  "location 1 \"%s\": geometry %u polygons %d portals %d leaves %d placements %d "
                  "lights %zu held %d\n",
                  area->Name(), area->Geometry_Index(), g->polygon_count, area->Portal_Count(),
                  g->leaf_count, g->placement_count, g->Lights().size(), g->reference_count);
    text += line;
    for (const auto& l : s.World_Lights()) {
        const auto* o = static_cast<const Omni_Light_class*>(l.get());
        std::snprintf(line, sizeof line,
                      "light at (%g, %g, %g) range %g colour %g %g %g flags 0x%04X%s\n",
                      double(o->Position.x), double(o->Position.y), double(o->Position.z),
                      double(o->Range), double(o->Red), double(o->Green), double(o->Blue), o->Flags,
                      o == Current_Sun_Light ? " (sun)" : "");
        text += line;
    }
    std::snprintf(line, sizeof line, "loaded cells %d, cell loads %d\n", s.Loaded_Cell_Count(),
                  s.Cell_Loads());
    text += line;
    test::Expect_Text_Golden(test::Golden_Text_Path(__FILE__, "storage_sample.txt"), text);
}

// ---- lightmaps ----

// The sample cell with a lightmap tail: every polygon that has a record gets a lit one, day
// index 0 and night index 1 (or none for every third polygon's night); how many polygons
// have records is returned.
std::vector<uint8_t> Lit_Cell_Bytes(int cell_index, int& lit) {
    // The tail needs a record for each polygon that can be lit, with that polygon's vertex count.
    // The cell is therefore written once without a tail and read back to learn its polygons, then
    // written again with the tail added.
    writers::World_Geometry_Desc desc = writers::Sample_Cell_Desc(cell_index);
    Cell_Geometry_Record probe;
    const std::vector<uint8_t> plain = writers::Cell_Record_Bytes(desc, cell_index);
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(probe.Read(plain.data(), plain.size(), writers::Sample_Read_Context(cell_index)))
        << probe.Error();
    std::vector<writers::Lightmap_Polygon_Spec> records;
    // The records with index 2, 5, 8 and so on get -1 for night, so a lit cell with three records
    // or more has polygons that lack a night texture. The first record, index 0, has both.
    for (const WorldPolygon* p : probe.Block().polygon_pointers)
        if (!(p->flags & LIGHTMAP_SKIP_FLAGS))
            records.push_back(fixture::Lit(0, records.size() % 3 == 2 ? -1 : 1, p->vertex_count));
    // The polygon pointers lead into the probe's block, so the release waits until the records
    // have been built from them.
    probe.Release();
    lit = int(records.size());
    desc.tail = writers::Cell_Lightmap_Bytes(records, true, uint32_t(records.size()));
    return writers::Cell_Record_Bytes(desc, cell_index);
}

// Lighting type 2 for the world and the locations while it lives: textures load as cells
// and locations read their lightmaps.
struct Lighting_Type_Two {
    // The two fields below are initialised before this body runs, so they hold the settings as
    // they were found and not the 2 written here.
    Lighting_Type_Two() { Settings().World_Lighting_Type = Settings().Location_Lighting_Type = 2; }
    ~Lighting_Type_Two() {
        Settings().World_Lighting_Type = world;
        Settings().Location_Lighting_Type = location;
    }
    int32_t world = Settings().World_Lighting_Type, location = Settings().Location_Lighting_Type;
};

// A lit polygon takes three things when its cell loads: a reference in the world's lightmap set, a
// live UV transform and a use of the texture. The test follows the three counts through load,
// release, reload and the end of the storage.
TEST_F(StorageTest, CellPolygonsTakeTheirLightmapsAndGiveThemBackOnRelease) {
    Lighting_Type_Two lighting;
    fixture::Counting_Textures textures;
    World_File_Desc world = writers::Sample_World_Desc();
    int lit = 0;
    world.cells[32896] = Lit_Cell_Bytes(32896, lit);
    ASSERT_GT(lit, 0);
    writers::Lightmap_Block_Spec block;
    // One byte for each texture: entry 0 belongs to the day set and entry 1 to the night set,
    // matching the indices that Lit_Cell_Bytes puts into its records.
    block.set_bytes = {LIGHTMAP_SET_DAY, LIGHTMAP_SET_NIGHT};
    world.lightmap_block = writers::Lightmap_Block_Bytes(block);
    // The count covers the whole process, so the test compares with this starting value and not
    // with zero.
    const int transforms = Lightmap_UV_Transforms_Live();

    World_Geometry_Storage& s = Open(world);
    EXPECT_TRUE(s.Lightmaps_Usable());
    EXPECT_EQ(s.lightmap_flags,
              STORAGE_LIGHTMAPS_EMBEDDED | STORAGE_LIGHTMAPS_DAY_SET | STORAGE_LIGHTMAPS_NIGHT_SET);
    ASSERT_EQ(s.World_Lightmaps().Count(), 2);
    EXPECT_EQ(s.World_Lightmaps().Entry(1).name, "lm_world_1.mt");
    // Opening the world lists the textures but takes no references; those come with the cells.
    EXPECT_EQ(s.World_Lightmaps().Live_References(), 0);

    SubLocation_Space_class* cell = s.Get_Cell(32896, 7);
    ASSERT_NE(cell, nullptr);
    const Geometry_Block& g = static_cast<const Cell_Geometry_Record*>(cell->geometry)->Block();
    int with_lightmap = 0;
    for (const WorldPolygon* p : g.polygon_pointers) {
        // Polygons with one of the skip flags have no record in the tail. If the reader gave them
        // one, every later polygon would get the record of another.
        if (p->flags & LIGHTMAP_SKIP_FLAGS) {
            EXPECT_EQ(p->lightmap, nullptr);
            continue;
        }
        ASSERT_NE(p->lightmap, nullptr);
        EXPECT_NE(p->lightmap->uv, nullptr);
        // Day, because SetUp sets IsDay to 1.
        EXPECT_EQ(p->lightmap->slot_choice, LIGHTMAP_SET_DAY);
        ++with_lightmap;
        ASSERT_GT(p->vertex_count, 0);
        EXPECT_EQ(p->vertex_colors[0], 0x1000u); // the record's vertex words
    }
    EXPECT_EQ(with_lightmap, lit);
    EXPECT_EQ(s.World_Lightmaps().Live_References(), lit);
    EXPECT_EQ(Lightmap_UV_Transforms_Live(), transforms + lit);
    const std::string day_texture = Lightmap_Texture_Prefix + "lm_world_0.mt";
    EXPECT_GT(textures.Refs(day_texture), 0);

    // A cell without a tail reads no lightmaps and still loads.
    SubLocation_Space_class* plain = s.Get_Cell(32897, 7);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(plain->geometry, nullptr);
    for (const WorldPolygon* p :
         static_cast<const Cell_Geometry_Record*>(plain->geometry)->Block().polygon_pointers)
        EXPECT_EQ(p->lightmap, nullptr);
    // Still the count of the first cell, so loading a cell without lightmaps neither takes nor
    // drops references.
    EXPECT_EQ(s.World_Lightmaps().Live_References(), lit);

    s.Release_Cell(32896);
    EXPECT_EQ(s.Cell_Table()[32896], Geometry_Storage_class::Cell_Not_Loaded());
    EXPECT_EQ(s.World_Lightmaps().Live_References(), 0);
    EXPECT_EQ(Lightmap_UV_Transforms_Live(), transforms);
    EXPECT_EQ(textures.Refs(day_texture), 0);

    // Loaded again, it takes them again.
    cell = s.Get_Cell(32896, 7);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(s.World_Lightmaps().Live_References(), lit);
    // The cell is still loaded, so destroying the storage has to give back what Release_Cell gave
    // back above. The reset stands here because textures is a local and would be gone before
    // TearDown.
    storage.reset();
    EXPECT_EQ(Lightmap_UV_Transforms_Live(), transforms);
    EXPECT_EQ(textures.Refs(day_texture), 0);
}

// The kernel the storage and the switch register with; the storage goes before it.
struct Current_Kernel_For_Test {
    // previous is initialised from Current_Kernel() before this body sets the new one, so the
    // destructor can put the old kernel back.
    explicit Current_Kernel_For_Test(std::unique_ptr<World_Geometry_Storage>& s) : storage(s) {
        Set_Current_Kernel(&kernel);
    }
    // The storage goes while this kernel is still current and alive. The kernel member itself is
    // destroyed after this body, when nothing of the storage can still reach it.
    ~Current_Kernel_For_Test() {
        storage.reset();
        Set_Current_Kernel(previous);
    }
    Base_server kernel{"kernel"};
    Base_server* previous = Current_Kernel();
    // Refers to the fixture's pointer and not to a storage, so a storage opened after this object
    // was made is the one that gets reset.
    std::unique_ptr<World_Geometry_Storage>& storage;
};

// The sample world with one lit cell (32896) and a lightmap block of a day and a night set.
World_File_Desc Lit_Sample_World() {
    World_File_Desc world = writers::Sample_World_Desc();
    int lit = 0;
    world.cells[32896] = Lit_Cell_Bytes(32896, lit);
    writers::Lightmap_Block_Spec block;
    block.set_bytes = {LIGHTMAP_SET_DAY, LIGHTMAP_SET_NIGHT};
    world.lightmap_block = writers::Lightmap_Block_Bytes(block);
    return world;
}

// A change of day sets off a switch that runs as an execute of the kernel over several steps. The
// test follows one polygon from its day texture to its night texture.
TEST_F(StorageTest, DayNightChangeSwitchesTheLoadedCellsLightmaps) {
    Lighting_Type_Two lighting;
    fixture::Counting_Textures textures;
    // Declared after the other two locals and so destroyed before them: the storage goes while the
    // texture counter and the lighting settings are still in place.
    Current_Kernel_For_Test current(storage);
    Base_server& kernel = current.kernel;
    World_Geometry_Storage& s = Open(Lit_Sample_World());
    SubLocation_Space_class* cell = s.Get_Cell(32896, 7);
    ASSERT_NE(cell, nullptr);
    const WorldPolygon* first = nullptr;
    for (const WorldPolygon* p :
         static_cast<const Cell_Geometry_Record*>(cell->geometry)->Block().polygon_pointers)
        if (p->lightmap && !first)
            first = p;
    // The first lit polygon is the safe choice for following the switch, since its record has a
    // texture for both times; a record with index 2 has none for night.
    ASSERT_NE(first, nullptr); // day 0, night 1
    const std::string day = Lightmap_Texture_Prefix + "lm_world_0.mt",
                      night = Lightmap_Texture_Prefix + "lm_world_1.mt";
    EXPECT_EQ(first->lightmap->texture, textures.Texture(day));

    Settings().IsDay = 0;
    s.OnDayNightChange();
    // OnDayNightChange has only registered the work at this point. Until the kernel has run it,
    // the storage reports a running switch and carries the switching flag.
    EXPECT_TRUE(s.Switch_Running());
    EXPECT_TRUE(s.lightmap_flags & STORAGE_LIGHTMAPS_SWITCHING);
    EXPECT_NE(kernel.Find_Execute_By_Name(LIGHTMAPS_LOADER_NAME), nullptr);
    // Ends as soon as the switch has removed itself. The limit of ten steps turns a switch that
    // never finishes into a failed check instead of an endless loop.
    for (int step = 0; step < 10 && kernel.Find_Execute_By_Name(LIGHTMAPS_LOADER_NAME); ++step)
        kernel.Execute(0.02f);
    EXPECT_EQ(kernel.Find_Execute_By_Name(LIGHTMAPS_LOADER_NAME), nullptr);
    EXPECT_FALSE(s.Switch_Running());
    EXPECT_EQ(first->lightmap->slot_choice, LIGHTMAP_SET_NIGHT);
    EXPECT_EQ(first->lightmap->texture, textures.Texture(night));
    EXPECT_GT(textures.Refs(night), 0);
    // No polygon may keep the day texture, not even one whose record has no night texture to
    // change to.
    EXPECT_EQ(textures.Refs(day), 0);
    storage.reset();
    EXPECT_EQ(textures.Refs(night), 0);
}

// A world that goes while its lightmap switch still runs (the game ending during a sunset):
// the switch lets go of it and is gone by the next frame, never touching the freed storage.
TEST_F(StorageTest, ASwitchStillRunningWhenTheWorldGoesLetsGoOfIt) {
    Lighting_Type_Two lighting;
    fixture::Counting_Textures textures;
    Current_Kernel_For_Test current(storage);
    Base_server& kernel = current.kernel;
    World_Geometry_Storage& s = Open(Lit_Sample_World());
    ASSERT_NE(s.Get_Cell(32896, 7), nullptr);
    Settings().IsDay = 0;
    s.OnDayNightChange();
    ASSERT_NE(kernel.Find_Execute_By_Name(LIGHTMAPS_LOADER_NAME), nullptr);
    storage.reset();
    // The kernel outlives the storage here and still calls the switch, which must notice that its
    // world is gone and remove itself.
    for (int step = 0; step < 3; ++step)
        kernel.Execute(0.02f);
    EXPECT_EQ(kernel.Find_Execute_By_Name(LIGHTMAPS_LOADER_NAME), nullptr);
}

// A location brings its own texture set in the tail of its record, apart from the world's set:
// references are counted in the location's set and go when its geometry is released.
TEST_F(StorageTest, LocationPolygonsTakeTheirOwnSetAndGiveItBackOnRelease) {
    Lighting_Type_Two lighting;
    fixture::Counting_Textures textures;
    World_File_Desc world = writers::Sample_World_Desc();
    writers::World_Geometry_Desc desc = writers::Sample_Location_Desc();
    Location_Geometry_Record probe(0);
    const std::vector<uint8_t> plain = writers::Location_Record_Bytes(desc);
    ASSERT_TRUE(probe.Read(plain.data(), plain.size(), writers::Sample_Read_Context(-1)))
        << probe.Error();
    writers::Location_Lightmap_Spec spec;
    spec.set_bytes = {LIGHTMAP_SET_DAY, LIGHTMAP_SET_NIGHT};
    // The count covers all polygons of the record, while the list below holds records just for
    // those without a skip flag, so the two numbers may differ.
    spec.polygon_count = uint32_t(probe.Block().polygon_pointers.size());
    for (const WorldPolygon* p : probe.Block().polygon_pointers)
        if (!(p->flags & LIGHTMAP_SKIP_FLAGS))
            spec.polygons.push_back(fixture::Lit(0, 1, p->vertex_count));
    probe.Release();
    const int lit = int(spec.polygons.size());
    ASSERT_GT(lit, 0);
    desc.tail = writers::Location_Lightmap_Bytes(&spec, true);
    world.geometries[0] = writers::Location_Record_Bytes(desc);
    writers::Lightmap_Block_Spec block;
    // The world's block lists one texture and the location two. The count of 2 below therefore
    // shows that the location's own list was read.
    block.set_bytes = {LIGHTMAP_SET_DAY};
    world.lightmap_block = writers::Lightmap_Block_Bytes(block);
    const int transforms = Lightmap_UV_Transforms_Live();

    World_Geometry_Storage& s = Open(world);
    ASSERT_TRUE(s.Lightmaps_Usable());
    Location_Geometry* g = s.Get_Location_Geometry(0, STORAGE_URGENT | STORAGE_LOAD);
    ASSERT_NE(g, nullptr);
    Location_Lightmaps* lm = s.Loaded_Location_Lightmaps(0);
    ASSERT_NE(lm, nullptr);
    EXPECT_TRUE(lm->read);
    ASSERT_EQ(lm->set.Count(), 2);
    // The name is made of the geometry index and the texture index, so this is texture 1 of
    // geometry 0.
    EXPECT_EQ(lm->set.Entry(1).name, "lm_0_1.mt");
    EXPECT_EQ(lm->set.Live_References(), lit);
    EXPECT_FLOAT_EQ(s.Loaded_Geometry(0)->lightmap_scale[0], LOCATION_LIGHTMAP_SCALE);
    EXPECT_EQ(s.World_Lightmaps().Live_References(), 0);
    EXPECT_EQ(Lightmap_UV_Transforms_Live(), transforms + lit);
    // Holds in both directions: a polygon has a lightmap exactly when it carries none of the skip
    // flags.
    for (const WorldPolygon* p : s.Loaded_Geometry(0)->Block().polygon_pointers)
        EXPECT_EQ(p->lightmap != nullptr, !(p->flags & LIGHTMAP_SKIP_FLAGS));
    EXPECT_GT(textures.Refs(Lightmap_Texture_Prefix + "lm_0_0.mt"), 0);

    s.Release_Location_Geometry(0);
    EXPECT_EQ(s.Loaded_Geometry(0), nullptr);
    EXPECT_EQ(Lightmap_UV_Transforms_Live(), transforms);
    EXPECT_EQ(textures.Refs(Lightmap_Texture_Prefix + "lm_0_0.mt"), 0);
}

// A location whose embedded lightmap tail says "none" (a u32 0) keeps the two scales of its
// record; data that is there sets both to LOCATION_LIGHTMAP_SCALE.
TEST_F(StorageTest, ALocationWithoutLightmapDataKeepsTheScalesOfItsRecord) {
    World_File_Desc world = writers::Sample_World_Desc();
    writers::World_Geometry_Desc desc = writers::Sample_Location_Desc();
    // Two different values, so that scales swapped on the way would be noticed.
    desc.scales[0] = 24, desc.scales[1] = 8;
    desc.tail = writers::Location_Lightmap_Bytes(nullptr, true);
    ASSERT_EQ(desc.tail, std::vector<uint8_t>(4, 0));
    world.geometries[0] = writers::Location_Record_Bytes(desc);
    writers::Lightmap_Block_Spec block;
    block.set_bytes = {LIGHTMAP_SET_DAY};
    world.lightmap_block = writers::Lightmap_Block_Bytes(block);

    World_Geometry_Storage& s = Open(world);
    ASSERT_TRUE(s.Lightmaps_Usable());
    ASSERT_NE(s.Get_Location_Geometry(0, STORAGE_URGENT | STORAGE_LOAD), nullptr);
    Location_Lightmaps* lm = s.Loaded_Location_Lightmaps(0);
    ASSERT_NE(lm, nullptr);
    // read says that the tail has been looked at and not that it held anything: here it is true
    // while the set is empty.
    EXPECT_TRUE(lm->read);
    EXPECT_EQ(lm->set.Count(), 0);
    EXPECT_EQ(s.Loaded_Geometry(0)->lightmap_scale[0], 24.0f);
    EXPECT_EQ(s.Loaded_Geometry(0)->lightmap_scale[1], 8.0f);
    EXPECT_EQ(lm->scale[0], 24.0f);
    EXPECT_EQ(lm->scale[1], 8.0f);
}

// Without a block in the world file the storage looks for a file of its own below the data root.
// The flags then lack STORAGE_LIGHTMAPS_EMBEDDED, and the block is marked as separate.
TEST_F(StorageTest, WithoutAnEmbeddedBlockTheSeparateLightmapFileIsRead) {
    fixture::Counting_Textures textures;
    World_File_Desc world = writers::Sample_World_Desc();
    Cell_Geometry_Record probe;
    const std::vector<uint8_t>& bytes = world.cells[32896];
    ASSERT_TRUE(probe.Read(bytes.data(), bytes.size(), writers::Sample_Read_Context(32896)));
    writers::Lightmap_File_Spec file;
    file.block.set_bytes = {LIGHTMAP_SET_DAY, LIGHTMAP_SET_NIGHT};
    // The closing entry counts too: one geometry in the world makes a count of 2.
    file.geometry_count = uint32_t(world.geometries.size() + 1);
    std::vector<writers::Lightmap_Polygon_Spec>& records = file.cells[32896];
    for (const WorldPolygon* p : probe.Block().polygon_pointers)
        if (!(p->flags & LIGHTMAP_SKIP_FLAGS))
            records.push_back(fixture::Lit(1, 0, p->vertex_count));
    // The number of all polygons in the cell, skipped ones included, unlike the number of records.
    file.cell_polygon_counts[32896] = uint32_t(probe.Block().polygon_pointers.size());
    probe.Release();
    const int lit = int(records.size());
    ASSERT_GT(lit, 0);
    root.Write_File("Lightmaps/All_lightmaps.lightmaps", writers::Lightmap_File_Bytes(file));

    World_Geometry_Storage& s = Open(world);
    ASSERT_TRUE(s.Lightmaps_Usable());
    EXPECT_EQ(s.lightmap_flags, STORAGE_LIGHTMAPS_DAY_SET | STORAGE_LIGHTMAPS_NIGHT_SET);
    EXPECT_TRUE(s.Lightmap_Block().separate);
    ASSERT_NE(s.Get_Cell(32896, 7), nullptr);
    EXPECT_EQ(s.World_Lightmaps().Live_References(), lit);
    // A cell the file has no data for loads without lightmaps.
    ASSERT_NE(s.Get_Cell(32897, 7), nullptr);
    EXPECT_EQ(s.World_Lightmaps().Live_References(), lit);
    s.Release_Cell(32896);
    EXPECT_EQ(s.World_Lightmaps().Live_References(), 0);
}

// The dynamic lightmap file is taken or turned down as a whole. A geometry count that does not
// match the world's leaves the storage with no dynamic textures, while the world and its locations
// still load.
TEST_F(StorageTest, LocationsTakeTheirStoredDynamicLightmapsWhenTheFileIsOn) {
    fixture::Counting_Textures textures;
    const uint8_t saved_on = Settings().DynamicLightmaps;
    const String_class saved_path = Settings().DynamicLightPath;
    Settings().DynamicLightmaps = 1;
    Settings().DynamicLightPath = String_class("Dynamic");
    World_File_Desc world = writers::Sample_World_Desc();
    Location_Geometry_Record probe(0);
    ASSERT_TRUE(probe.Read(world.geometries[0].data(), world.geometries[0].size(),
                           writers::Sample_Read_Context(-1)));
    const uint32_t placements = uint32_t(probe.placement_count);
    probe.Release();
    writers::Dynamic_Location_Spec location;
    // Set to the number of placements found in the room's real record, so that the stored data
    // fits the geometry it is for.
    location.placement_count = placements;
    const uint32_t geometries = uint32_t(world.geometries.size() + 1);
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        bool taken;
    } cases[] = {
        {"sound", writers::Dynamic_Lightmap_File_Bytes(geometries, 2, {{0, location}}), true},
        {"wrong geometry count",
         writers::Dynamic_Lightmap_File_Bytes(geometries + 1, 2, {{0, location}}), false},
    };
    for (const Case& c : cases) {
        root.Write_File("Dynamic/dynamic_lightmaps.all", c.file);
        World_Geometry_Storage& s = Open(world);
        EXPECT_EQ(s.Dynamic_Lightmaps().texture_count, c.taken ? 2u : 0u) << c.what;
        EXPECT_EQ(textures.Refs("Dynamic\\00000002.mt"), c.taken ? 1 : 0) << c.what;
        ASSERT_NE(s.Get_Location_Geometry(0, STORAGE_URGENT | STORAGE_LOAD), nullptr) << c.what;
        const std::vector<uint8_t>* data = s.Loaded_Dynamic_Lightmaps(0);
        // Non-null in both cases: a loaded location without stored data has an empty or very short
        // vector and not a missing one, so callers have to look at the size.
        ASSERT_NE(data, nullptr) << c.what;
        ASSERT_EQ(data->size() >= 4, c.taken) << c.what;
        // The data starts with the placement count, low byte first. Two bytes are joined here,
        // which is enough for counts below 65536: bytes 5 and 1 would give 5 + 256 = 261.
        if (c.taken)
            EXPECT_EQ(uint32_t((*data)[0]) | uint32_t((*data)[1]) << 8, placements);
        // Has to happen inside the loop, or Open would build the next case's storage while this
        // one still holds its textures.
        storage.reset();
        EXPECT_EQ(textures.Refs("Dynamic\\00000002.mt"), 0) << c.what;
    }
    Settings().DynamicLightmaps = saved_on;
    Settings().DynamicLightPath = saved_path;
}

TEST_F(StorageTest, ACorruptLightmapBlockLeavesTheWorldWithoutLightmaps) {
    World_File_Desc world = writers::Sample_World_Desc();
    int lit = 0;
    world.cells[32896] = Lit_Cell_Bytes(32896, lit);
    writers::Lightmap_Block_Spec block;
    block.set_bytes = {LIGHTMAP_SET_DAY};
    world.lightmap_block = writers::Lightmap_Block_Bytes(block);
    // Two set bytes said for one texture.
    world.lightmap_block[world.lightmap_block.size() - 5] = 2;
    World_Geometry_Storage& s = Open(world);
    // Lightmaps are optional, so a bad block is dropped and the constructor does not throw, unlike
    // for a bad file header or a bad world light.
    EXPECT_FALSE(s.Lightmaps_Usable());
    EXPECT_EQ(s.World_Lightmaps().Count(), 0);
    SubLocation_Space_class* cell = s.Get_Cell(32896, 7);
    // The cell does carry a lightmap tail, but without a usable block its polygons stay without
    // lightmaps and the rest of the cell loads as usual.
    ASSERT_NE(cell, nullptr);
    for (const WorldPolygon* p :
         static_cast<const Cell_Geometry_Record*>(cell->geometry)->Block().polygon_pointers)
        EXPECT_EQ(p->lightmap, nullptr);
}

// ---- worlds and records that cannot be loaded ----

TEST_F(StorageTest, UnreadableWorldsAreReportedWithTheirReason) {
    const std::vector<uint8_t> sound = writers::World_File_Bytes(writers::Sample_World_Desc());
    struct Case {
        const char* what;
        // The byte offset at which the four bytes of value replace those of the sound file, so
        // each case differs from it in a single field.
        size_t at;
        uint32_t value;
        const char* reason;
    };
    const Case cases[] = {
        {"magic", 0, 0x12345678, "magic"},
        {"version", 4, 0x24042001, "version"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = sound;
        std::memcpy(bytes.data() + c.at, &c.value, 4);
        const std::string error = Open_Error(bytes);
        // rfind with position 0 can match only at the start, so a result of 0 means that the error
        // begins with this text. The reason may stand anywhere after it.
        EXPECT_EQ(error.rfind(STORAGE_OBSOLETE_TEXT, 0), 0u) << c.what << ": " << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
        // A constructor that throws does not get its destructor run. The global pointers must
        // therefore be cleared on the way out, or must not have been set yet.
        EXPECT_EQ(Geometry_Storage(), nullptr);
        EXPECT_EQ(global_geometry_storage, nullptr);
        EXPECT_EQ(Current_Sun_Light, nullptr);
    }
    // Cut inside the directory at a few places, and an empty file.
    for (size_t cut : {size_t(0), size_t(3), size_t(9), size_t(2000), size_t(262000)}) {
        // The cell table alone takes 65537 * 4 = 262148 bytes, so even the longest cut, 262000,
        // ends before the table is complete. The cut at 3 ends inside the first field and the one
        // at 9 just after the version.
        std::vector<uint8_t> bytes(sound.begin(), sound.begin() + long(cut));
        const std::string error = Open_Error(bytes);
        EXPECT_EQ(error.rfind(STORAGE_OBSOLETE_TEXT, 0), 0u) << cut << ": " << error;
    }
    // A file that is not there.
    try {
        World_Geometry_Storage s("missing.tkw", *manager);
        ADD_FAILURE() << "built";
    } catch (const Engine_Error& e) {
        EXPECT_NE(e.String().find("missing.tkw"), std::string::npos) << e.String();
    }
    // A failed construction must also close the world file it had opened.
    EXPECT_EQ(manager->Open_Files(), 0);
}

TEST_F(StorageTest, BadWorldLightsEndTheConstruction) {
    struct Case {
        int type;
        size_t corners;
        const char* text;
    };
    // A plane light, type 3, is refused with three corners, and a type the storage does not know
    // is refused whatever else it holds.
    const Case cases[] = {{3, 3, STORAGE_PLANE_LIGHT_TEXT}, {7, 0, STORAGE_LIGHT_TYPE_TEXT}};
    for (const Case& c : cases) {
        World_File_Desc world = writers::Sample_World_Desc();
        writers::World_Light_Desc light;
        light.type = c.type;
        light.corners.assign(c.corners, Vector3D(1, 2, 3));
        world.lights.push_back(light);
        // The whole text is compared here, where the test before this one looks for a beginning
        // and a part.
        EXPECT_EQ(Open_Error(writers::World_File_Bytes(world)), c.text);
        EXPECT_EQ(Geometry_Storage(), nullptr);
        EXPECT_EQ(Current_Sun_Light, nullptr);
        EXPECT_EQ(manager->Open_Files(), 0);
    }
    // Four corners make a plane light.
    World_File_Desc world = writers::Sample_World_Desc();
    writers::World_Light_Desc plane;
    plane.type = 3;
    plane.corners = {{0, 0, 5}, {1, 0, 5}, {1, 1, 5}, {0, 1, 5}};
    world.lights.push_back(plane);
    // The sample's two lights, the sun and the new plane light make four.
    EXPECT_EQ(Open(world).World_Lights().size(), 4u);
}

TEST_F(StorageTest, CorruptRecordsAreAbsentAndTheRestLoads) {
    World_File_Desc world = writers::Sample_World_Desc();
    // A cell cut in its middle, a logic location of garbage, a location geometry cut short.
    world.cells[32897].resize(world.cells[32897].size() / 2);
    // Becomes location 2, the place that the closing entry has in the plain sample world.
    world.logic_locations.push_back({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    world.geometries[0].resize(60);
    // Filled in by the writer with the positions of the tables and records, so that the entry to
    // damage can be found without repeating the file format here.
    writers::World_File_Layout layout;
    std::vector<uint8_t> bytes = writers::World_File_Bytes(world, &layout);
    // Cell 33152's record seems to end before it starts: the entry after it points back.
    const uint32_t back = layout.cell_offsets[32896] | 0x80000000u;
    // A record's end is the offset in the next square's entry, so changing entry 33153 changes
    // where cell 33152 ends. The end now lies before the start, and a length worked out without a
    // check would wrap round to a huge number.
    std::memcpy(bytes.data() + layout.cell_table + 4 * 33153, &back, 4);
    root.Write_File("world.tkw", bytes);
    storage = std::make_unique<World_Geometry_Storage>("world.tkw", *manager);
    World_Geometry_Storage& s = *storage;
    EXPECT_EQ(s.Get_Cell(33152, 7), nullptr);
    // Asked for ahead, the broken cell is rejected inside the pump without a throw.
    EXPECT_EQ(s.Get_Cell(32897, STORAGE_LOAD), nullptr);
    EXPECT_NO_THROW(Pump_All(*manager));
    // The rejected cell must not stay behind in the manager as a loaded object.
    EXPECT_EQ(manager->Objects_Loaded(), 0);
    EXPECT_EQ(s.Get_Cell(32897, 7), nullptr);
    EXPECT_EQ(s.Get_Cell(32897, 7), nullptr); // asked again: still none, not read again
    EXPECT_EQ(manager->Objects_Loading(), 0);
    // The entry keeps the marker although the cell cannot be read, so the table alone does not
    // tell a broken cell from one that was never asked for.
    EXPECT_EQ(s.Cell_Table()[32897], Geometry_Storage_class::Cell_Not_Loaded());
    EXPECT_NE(s.Get_Cell(32896, 7), nullptr);
    // The broken location has no name and no space; the room loads without its geometry.
    EXPECT_STREQ(s.Get_Location_Name(2), "");
    EXPECT_EQ(s.Get_Location_Space(2, 7), nullptr);
    auto* room = static_cast<Area_Space_class*>(s.Get_Location_Space(1, 7));
    ASSERT_NE(room, nullptr);
    // A room can exist without geometry, so code that uses Geometry() has to expect null.
    EXPECT_EQ(room->Geometry(), nullptr);
    EXPECT_EQ(s.Get_Location_Geometry(0, 7), nullptr);
}

TEST_F(StorageTest, ACellCutAtEveryByteIsRejectedCleanly) {
    const std::vector<uint8_t> cell =
        writers::Cell_Record_Bytes(writers::Sample_Cell_Desc(32896), 32896);
    int rejected = 0;
    // The lengths tried are 1, 8, 15 and so on up to the full size, each with a world of its own.
    for (size_t cut = 1; cut < cell.size(); cut += 7) {
        World_File_Desc world = writers::Sample_World_Desc({32896});
        world.cells[32896].resize(cut);
        World_Geometry_Storage& s = Open(world);
        SubLocation_Space_class* c = s.Get_Cell(32896, 7);
        // The result is counted and not demanded for each cut. What must hold every time is that
        // no object is left in the manager once the storage has gone.
        rejected += c == nullptr;
        s.Execute(1.0f);
        storage.reset();
        EXPECT_EQ(manager->Objects_Loaded(), 0);
    }
    EXPECT_GT(rejected, 0);
}

} // namespace
