// Lit windows with the world storage: the world's window models are read when "UseWindows" is
// on, a cell loaded at night gets one instance per window placement in the world's root space,
// the instances go back to the pool when the cell goes, and the day/night change removes them
// by day and makes them again by night.
#include "core/file_manager.h"
#include "core/log.h"
#include "core/settings.h"
#include "model/model_library.h"
#include "render/texture_manager.h"
#include "space/world_space.h"
#include "support/test_support.h"
#include "test_window_manager_fixture.h"
#include "world/geometry_records.h"
#include "world/geometry_storage.h"
#include "world/window_manager.h"
#include "writers/model_writer.h"
#include "writers/world_writer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

uint64_t Test_Clock() {
    return 0;
}

constexpr int CELL_A = 32896, CELL_B = 32897; // column 128 and 129 of row 128

class Window_World_Test : public window_test::Window_Data_Test {
  protected:
    void SetUp() override {
        Window_Data_Test::SetUp();
        saved_use = Settings().UseWindows;
        saved_multiplayer = Settings().Multiplayer;
        saved_day = Settings().IsDay;
        Settings().Multiplayer = 0;
        Settings().IsDay = 0; // lit windows exist at night
        // The sample world names "Data\Models\window.tkm" and places one window in each cell.
        root.Write_File("data/models/window.tkm",
                        writers::Tkm_Bytes(writers::Window_Quad_Model(1, 0.75f, "window.mt")));
        root.Write_File("world.tkw", writers::World_File_Bytes(writers::Sample_World_Desc()));
        textures = std::make_unique<TextureManager>("Data\\Textures\\");
        files = std::make_unique<File_Manager>(Test_Clock);
    }
    void TearDown() override {
        storage.reset();
        windows.reset();
        files.reset();
        textures.reset();
        Settings().UseWindows = saved_use;
        Settings().Multiplayer = saved_multiplayer;
        Settings().IsDay = saved_day;
        Window_Data_Test::TearDown();
    }
    World_Geometry_Storage& Open() {
        storage = std::make_unique<World_Geometry_Storage>("world.tkw", *files);
        return *storage;
    }
    static const Window_Placement& Placement_Of(SubLocation_Space_class* cell) {
        return static_cast<Cell_Geometry_Record*>(cell->geometry)->Block().windows.at(0);
    }

    std::unique_ptr<TextureManager> textures;
    std::unique_ptr<File_Manager> files;
    std::unique_ptr<CWindowManager> windows;
    std::unique_ptr<World_Geometry_Storage> storage;
    uint8_t saved_use = 1, saved_multiplayer = 0, saved_day = 1;
};

TEST_F(Window_World_Test, InstancesComeAndGoWithTheirCells) {
    Settings().UseWindows = 1;
    windows.reset(Create_Window_Manager());
    EXPECT_EQ(Window_Manager(), windows.get());
    EXPECT_EQ(windows->Name(), String_class(WINDOW_MANAGER_NAME));
    EXPECT_EQ(windows->Priority(), WINDOW_MANAGER_PRIORITY);
    World_Geometry_Storage& s = Open();
    EXPECT_TRUE(Logged("Load Window Models Geometry..."));
    ASSERT_EQ(windows->Models().size(), 1u);
    ASSERT_NE(windows->Models()[0].texture, nullptr);
    EXPECT_EQ(windows->In_Use(), 0);

    SubLocation_Space_class* a = s.Get_Cell(CELL_A, 7);
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(windows->In_Use(), 1);
    auto* first = static_cast<CWindowInstance*>(Placement_Of(a).instance);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, windows->Instances()[0]);
    EXPECT_EQ(first->Location_Id(), 0u) << "in the world's root space";
    // The sample placement: (48, 31, 3) in the cell at the grid's middle, half a turn about x.
    EXPECT_NEAR(first->Sphere().center.x, 48, 1e-4f);
    EXPECT_NEAR(first->Sphere().center.y, 31, 1e-4f);
    EXPECT_NEAR(first->Sphere().center.z, 3 - 0.01f, 1e-4f);

    SubLocation_Space_class* b = s.Get_Cell(CELL_B, 7);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(windows->In_Use(), 2);
    CWindowInstance* second = static_cast<CWindowInstance*>(Placement_Of(b).instance);
    EXPECT_NE(second, first);

    // The cell goes: its instance goes back to the pool; the other cell keeps its own.
    s.Release_Cell(CELL_A);
    EXPECT_EQ(windows->In_Use(), 1);
    EXPECT_EQ(windows->Instances(), std::vector<CWindowInstance*>{second});
    // Loaded again, the cell takes the returned instance.
    a = s.Get_Cell(CELL_A, 7);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(Placement_Of(a).instance, first);
    EXPECT_EQ(windows->In_Use(), 2);

    storage.reset();
    EXPECT_EQ(windows->In_Use(), 0) << "every cell of the world went";
}

TEST_F(Window_World_Test, NoWindowsWithoutTheSettingOrWithoutAManager) {
    const struct {
        uint8_t use_windows;
        bool manager;
    } cases[] = {{0, true}, {1, false}, {0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.use_windows) << " " << c.manager);
        log_lines.clear();
        Settings().UseWindows = c.use_windows;
        if (c.manager)
            windows = std::make_unique<CWindowManager>();
        World_Geometry_Storage& s = Open();
        EXPECT_FALSE(Logged("Load Window Models Geometry..."));
        SubLocation_Space_class* a = s.Get_Cell(CELL_A, 7);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(Placement_Of(a).instance, nullptr);
        if (c.manager) {
            EXPECT_TRUE(windows->Models().empty());
            EXPECT_EQ(windows->In_Use(), 0);
        }
        s.Release_Cell(CELL_A);
        storage.reset();
        windows.reset();
    }
}

TEST_F(Window_World_Test, ManagerGoingFirstLeavesTheCellsSound) {
    Settings().UseWindows = 1;
    windows = std::make_unique<CWindowManager>();
    World_Geometry_Storage& s = Open();
    SubLocation_Space_class* a = s.Get_Cell(CELL_A, 7);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(Placement_Of(a).instance, nullptr);
    windows.reset(); // takes its instances out of the world
    EXPECT_EQ(Window_Manager(), nullptr);
    s.Release_Cell(CELL_A); // must not touch the instance that went with the manager
    EXPECT_EQ(s.Loaded_Cell_Count(), 0);
}

// By day a loaded cell has no window instances; night falling makes them in every loaded cell,
// day breaking takes them back to the pool, and a cell loaded at night has them at once.
TEST_F(Window_World_Test, DayRemovesTheInstancesAndNightMakesThem) {
    Settings().UseWindows = 1;
    windows = std::make_unique<CWindowManager>();
    Settings().IsDay = 1;
    World_Geometry_Storage& s = Open();
    SubLocation_Space_class* a = s.Get_Cell(CELL_A, 7);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(Placement_Of(a).instance, nullptr) << "no windows by day";
    EXPECT_EQ(windows->In_Use(), 0);

    Settings().IsDay = 0;
    s.OnDayNightChange();
    ASSERT_NE(Placement_Of(a).instance, nullptr);
    EXPECT_EQ(windows->In_Use(), 1);
    s.OnDayNightChange(); // a second notice at night makes no second instance
    EXPECT_EQ(windows->In_Use(), 1);
    SubLocation_Space_class* b = s.Get_Cell(CELL_B, 7);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(Placement_Of(b).instance, nullptr) << "loaded at night";
    EXPECT_EQ(windows->In_Use(), 2);

    Settings().IsDay = 1;
    s.OnDayNightChange();
    EXPECT_EQ(Placement_Of(a).instance, nullptr);
    EXPECT_EQ(Placement_Of(b).instance, nullptr);
    EXPECT_EQ(windows->In_Use(), 0);
    s.Release_Cell(CELL_A);
    EXPECT_EQ(windows->In_Use(), 0);

    // With the setting off, night makes none.
    Settings().UseWindows = 0;
    Settings().IsDay = 0;
    s.OnDayNightChange();
    EXPECT_EQ(Placement_Of(b).instance, nullptr);
    EXPECT_EQ(windows->In_Use(), 0);
}

} // namespace
