// The grid of an AI world: its size, PointToCell at the edges, the squares by point and index.
#include "ai_fixture.h"

using ai_test::World_File;
using writers::Ai_World_Desc;
using writers::Ai_World_Text;

TEST(AIGrid, ColumnsAndRowsRoundUp) {
    struct Case {
        float x1, y1, size;
        int columns, rows;
    };
    // 1001 / 100 is 10.01 and takes an 11th column, 250 / 100 is 2.5 and takes a third row, while
    // 100 / 50 divides evenly and adds nothing.
    const Case cases[] = {{1000, 250, 100, 10, 3}, {1001, 250, 100, 11, 3}, {100, 100, 50, 2, 2}};
    for (const Case& c : cases) {
        World_File f;
        Ai_World_Desc d;
        d.world_type = 0;
        d.x1 = c.x1, d.y1 = c.y1, d.square_size = c.size;
        ASSERT_EQ(f.Load(Ai_World_Text(d)), "");
        EXPECT_EQ(f.data.levels[0].cols, c.columns) << c.x1;
        EXPECT_EQ(f.data.levels[0].rows, c.rows) << c.x1;
        EXPECT_EQ(f.data.instances[1]->levels[0].squares.size(), size_t(c.columns * c.rows));
    }
}

TEST(AIGrid, PointToCellEdges) {
    World_File f;
    Ai_World_Desc d;
    d.world_type = 0;
    d.x1 = 1000, d.y1 = 250, d.square_size = 100; // 10 x 3, the top row only half covered
    ASSERT_EQ(f.Load(Ai_World_Text(d)), "");
    const AIWorldSmall& world = *f.data.instances[0];
    struct Case {
        const char* what;
        float x, y;
        int column, row;
    };
    // Both bounds belong to the world. x = 1000 divides to column 10, one past the last, so it is
    // clamped to 9; y = 250 divides to 2.5 and lands in row 2 without a clamp. A point outside on
    // either axis gives (0, 0) for both, the same answer as the origin, so the result alone does
    // not tell a caller that the point was outside.
    const Case cases[] = {
        {"origin", 0, 0, 0, 0},
        {"inside", 250, 120, 2, 1},
        {"just below a border", 99.99f, 199.99f, 0, 1},
        {"on a border", 100, 200, 1, 2},
        {"upper x bound: clamped to the last column", 1000, 10, 9, 0},
        {"upper y bound of a partly covered row", 10, 250, 0, 2},
        {"just outside x: (0, 0), not the nearest cell", 1000.01f, 120, 0, 0},
        {"just outside below", 500, -0.01f, 0, 0},
        {"far outside", -5000, 9000, 0, 0},
    };
    for (const Case& c : cases) {
        // No cell is -7, so an expected 0 shows that PointToCell wrote both outputs, even for
        // points outside.
        int32_t column = -7, row = -7;
        world.PointToCell(c.x, c.y, column, row);
        EXPECT_EQ(column, c.column) << c.what;
        EXPECT_EQ(row, c.row) << c.what;
    }
}

TEST(AIGrid, SquaresByPointAndByIndex) {
    World_File f;
    ASSERT_EQ(f.Load(Ai_World_Text(ai_test::Two_District_World())), "");
    AIWorldSmall& world = *f.data.instances[0];
    // Unlike PointToCell, the lookup by point gives null outside the bounds instead of falling
    // back to cell (0, 0).
    EXPECT_EQ(world.GetSquareAt(10, 60), world.GetSquare(0, 0, 1));
    EXPECT_EQ(world.GetSquareAt(100, 100), world.GetSquare(0, 1, 1)) << "upper corner";
    EXPECT_EQ(world.GetSquareAt(100.5f, 10), nullptr) << "outside";
    EXPECT_EQ(world.GetSquareAt(-0.5f, 10), nullptr) << "outside";
    // In this 2 x 2 grid the last index is 1 * 2 + 1 = 3, so -1 and 4 are the nearest indexes
    // outside.
    EXPECT_EQ(world.GetSquareByIndex(0, 3), world.GetSquare(0, 1, 1));
    for (int index : {-1, 4})
        EXPECT_EQ(world.GetSquareByIndex(0, index), nullptr) << index;
    struct Bad {
        int level, column, row;
    };
    // Each entry puts one coordinate out of range and leaves the others at 0, so every bound is
    // tested alone.
    for (const Bad b :
         {Bad{1, 0, 0}, Bad{-1, 0, 0}, Bad{0, 2, 0}, Bad{0, 0, 2}, Bad{0, -1, 0}, Bad{0, 0, -1}})
        EXPECT_EQ(world.GetSquare(b.level, b.column, b.row), nullptr)
            << b.level << " " << b.column << " " << b.row;
    // A world without squares and without a default square has none anywhere.
    Ai_World_Desc plain;
    plain.world_type = 0;
    ASSERT_EQ(f.Load(Ai_World_Text(plain)), "");
    // The world is fetched again after the second load; the reference above was taken from the
    // first.
    EXPECT_EQ(f.data.instances[0]->GetSquareAt(10, 10), nullptr);
}
