// The menu layer's objects at the kernel's shutdown: what a grid or a menu made and owns (its
// cursor, its elements) is only unlinked by the kernel and deleted by its owner afterwards, as
// the game object's end deletes the open main menu after the kernel has let go of everything.
#include "kernel/base_server.h"
#include "ui/map_mouse.h"
#include "ui/ui_grid.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(UiOwnership, AGridAndACursorOutliveTheKernelsShutdownAndAreDeletedByTheirOwner) {
    Base_server* previous = Current_Kernel();
    std::unique_ptr<CUIGrid> grid;
    std::unique_ptr<CMapMouse> cursor;
    {
        Base_server kernel("kernel");
        Set_Current_Kernel(&kernel);
        grid = std::make_unique<CUIGrid>();
        grid->AddButton("OK", 0, CUIGrid::Placement{});
        cursor = std::make_unique<CMapMouse>(nullptr, nullptr);
        Set_Current_Kernel(previous);
    } // the kernel shuts down
    // Still alive: unlinked, not deleted.
    EXPECT_TRUE(cursor->Has_Flags(EXEC_UNLINKED));
    EXPECT_TRUE(grid->Has_Flags(EXEC_UNLINKED));
    EXPECT_EQ(grid->Element_Count(), 1);
    grid.reset();
    cursor.reset();
}

} // namespace
