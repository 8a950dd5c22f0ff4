// The demo district's table and the world the world writer makes of it: the junctions are where
// their streets' carriageways overlap and of the kind their arms say, every street has a kerbed
// walkway and street lamps on both sides, the buildings stand clear of the streets and of each
// other within their floors and facades, every door is a portal into its interior, every lit
// window faces out of its facade, and one seed makes the same bytes (another seed other ones).
#include "support/test_support.h"
#include "world/geometry_records.h"
#include "writers/demo_city.h"
#include "writers/demo_district.h"
#include "writers/demo_textures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>

namespace {

using namespace writers;

bool Inside(float x, float y, float x0, float y0, float x1, float y1) {
    return x >= x0 && x < x1 && y >= y0 && y < y1;
}

// Whether a street's carriageway goes on beyond a junction's box on its lower or upper side.
bool Goes_On(const District_Street& s, const District_Junction& j, bool upper) {
    return s.east_west ? (upper ? s.to > j.x1 : s.from < j.x0)
                       : (upper ? s.to > j.y1 : s.from < j.y0);
}

TEST(Demo_District, JunctionsAreWhereTheirCarriagewaysMeetAndOfTheirKind) {
    std::map<int, int> kinds;
    for (const District_Junction& j : District_Junctions()) {
        SCOPED_TRACE(j.name);
        const District_Street* a = Find_District_Street(j.streets[0]);
        const District_Street* b = Find_District_Street(j.streets[1]);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        ASSERT_TRUE(a->east_west);
        ASSERT_FALSE(b->east_west);
        float ax0, ay0, ax1, ay1, bx0, by0, bx1, by1;
        a->Carriageway(ax0, ay0, ax1, ay1);
        b->Carriageway(bx0, by0, bx1, by1);
        EXPECT_EQ(j.x0, std::max(ax0, bx0));
        EXPECT_EQ(j.x1, std::min(ax1, bx1));
        EXPECT_EQ(j.y0, std::max(ay0, by0));
        EXPECT_EQ(j.y1, std::min(ay1, by1));
        const int arms = Goes_On(*a, j, false) + Goes_On(*a, j, true) + Goes_On(*b, j, false) +
                         Goes_On(*b, j, true);
        EXPECT_EQ(arms, j.kind);
        ++kinds[j.kind];
        // The box is a junction's surface.
        EXPECT_EQ(District_Surface_At((j.x0 + j.x1) / 2, (j.y0 + j.y1) / 2), SURFACE_JUNCTION);
    }
    // Every pair of streets that cross has its junction.
    size_t meeting = 0;
    for (const District_Street& a : District_Streets())
        for (const District_Street& b : District_Streets())
            if (a.east_west && !b.east_west)
                ++meeting;
    EXPECT_EQ(meeting, District_Junctions().size());
    EXPECT_GE(kinds[JUNCTION_CROSSROADS], 2);
    EXPECT_GE(kinds[JUNCTION_T], 1);
}

// Along both edges of every carriageway, metre by metre away from junctions, crossings' kerbs
// and driveways, the ground beside it is raised, and the cells hold the kerb's face there.
TEST(Demo_District, EveryStreetHasKerbedWalkwaysAndLampsOnBothSides) {
    // The kerb faces of the city: the 1 m edges they cover, by line.
    std::set<std::tuple<bool, int, int>> kerbs; // along x, the edge's line, its start
    for (int cell : Demo_City_Cells()) {
        const World_Geometry_Desc d = Demo_City_Cell_Desc(cell);
        for (const World_Polygon_Desc& p : d.polygons) {
            if (p.property != 0x00A8)
                continue;
            const Vector3D a = d.vertices[p.vertices[0]].position,
                           b = d.vertices[p.vertices[1]].position;
            const bool along_x = a.y == b.y;
            const float lo = along_x ? std::min(a.x, b.x) : std::min(a.y, b.y);
            const float hi = along_x ? std::max(a.x, b.x) : std::max(a.y, b.y);
            for (float s = lo; s < hi - 0.5f; s += 1)
                kerbs.insert({along_x, int(std::lround(along_x ? a.y : a.x)), int(std::lround(s))});
        }
    }
    const auto near_junction = [](float x, float y) {
        for (const District_Junction& j : District_Junctions())
            if (Inside(x, y, j.x0 - 1, j.y0 - 1, j.x1 + 1, j.y1 + 1))
                return true;
        return false;
    };
    for (const District_Street& s : District_Streets()) {
        SCOPED_TRACE(s.name);
        float x0, y0, x1, y1;
        s.Carriageway(x0, y0, x1, y1);
        for (int side = 0; side < 2; ++side) {
            const float edge = s.east_west ? (side ? y1 : y0) : (side ? x1 : x0);
            const float out = side ? 0.5f : -0.5f;
            int metres = 0, kerbed = 0;
            for (float t = s.from + 0.5f; t < s.to; t += 1) {
                const float x = s.east_west ? t : edge + out, y = s.east_west ? edge + out : t;
                const District_Surface beside = District_Surface_At(x, y);
                if (near_junction(x, y) || District_Surface_Is_Road_Level(beside))
                    continue; // a junction's mouth, a driveway into the lot
                ++metres;
                EXPECT_EQ(District_Surface_Z(beside), DISTRICT_WALKWAY_Z) << x << " " << y;
                kerbed += kerbs.count(
                    {s.east_west, int(std::lround(edge)), int(std::lround(std::floor(t)))});
            }
            EXPECT_GT(metres, int(0.7f * (s.to - s.from) - 40)) << "side " << side;
            EXPECT_EQ(kerbed, metres) << "side " << side;
            // Lamps stand on this side's walkway along the street.
            int lamps = 0;
            for (const District_Lamp& l : District_Lamps()) {
                const float across = s.east_west ? l.y : l.x, along = s.east_west ? l.x : l.y;
                const float d = side ? across - edge : edge - across;
                lamps += d > 0 && d < s.walkway && along >= s.from && along <= s.to;
            }
            EXPECT_GE(lamps, 3) << "side " << side;
        }
    }
}

TEST(Demo_District, BuildingsStandClearWithTheirFloorsFacadesAndInteriors) {
    const std::vector<District_Building>& buildings = District_Buildings();
    ASSERT_GE(buildings.size(), 12u);
    std::set<int> facades, floors;
    for (size_t i = 0; i < buildings.size(); ++i) {
        const District_Building& b = buildings[i];
        SCOPED_TRACE(b.name);
        const District_Building_Choice c = Choose_District_Building(i, DEMO_DISTRICT_SEED);
        EXPECT_GE(c.floors, b.floors_min);
        EXPECT_LE(c.floors, b.floors_max);
        EXPECT_GE(b.floors_min, 2);
        EXPECT_LE(b.floors_max, 8);
        facades.insert(b.facade);
        floors.insert(c.floors);
        // Footprints of whole bays; around them walkway (no street, no other building).
        for (float v : {b.x0, b.y0, b.x1, b.y1})
            EXPECT_EQ(std::fmod(v, 4.0f), 0.0f);
        for (float x = b.x0 - 1; x <= b.x1 + 1; x += 1)
            for (float y : {b.y0 - 1, b.y1 + 1})
                EXPECT_EQ(District_Surface_Z(District_Surface_At(x + 0.5f, y + 0.5f)) > 0.1f ||
                              District_Surface_At(x + 0.5f, y + 0.5f) == SURFACE_NONE,
                          true)
                    << x << " " << y;
        for (const District_Street& s : District_Streets()) {
            float x0, y0, x1, y1;
            s.Carriageway(x0, y0, x1, y1);
            EXPECT_TRUE(b.x1 <= x0 || b.x0 >= x1 || b.y1 <= y0 || b.y0 >= y1) << s.name;
        }
        for (size_t k = 0; k < i; ++k) {
            const District_Building& o = buildings[k];
            EXPECT_TRUE(b.x1 <= o.x0 || b.x0 >= o.x1 || b.y1 <= o.y0 || b.y0 >= o.y1) << o.name;
        }
    }
    EXPECT_EQ(facades.size(), 4u) << "brick, plaster, concrete and glass";
    EXPECT_GE(floors.size(), 4u);
    EXPECT_TRUE(floors.count(2));
    EXPECT_TRUE(floors.count(8));

    // The interiors: each behind a door in its building's facade, the house with two floors, a
    // stair rising from one to the other and a shaft through both; the shop with its counter,
    // the office with its desk.
    ASSERT_GE(District_Interiors().size(), 3u);
    std::map<std::string, std::set<int>> fixtures;
    for (const District_Fixture& f : District_Fixtures())
        fixtures[f.location].insert(f.kind);
    for (const District_Interior& in : District_Interiors()) {
        SCOPED_TRACE(in.location);
        const District_Door* door = Find_District_Door(in.location);
        ASSERT_NE(door, nullptr);
        const District_Building* b = Find_District_Building(in.building);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(std::string(door->building), in.building);
        const bool along_x = door->side == SIDE_SOUTH || door->side == SIDE_NORTH;
        EXPECT_GE(door->centre - door->width / 2, along_x ? b->x0 : b->y0);
        EXPECT_LE(door->centre + door->width / 2, along_x ? b->x1 : b->y1);
        EXPECT_EQ(Demo_City_Location(in.location) - 1, uint32_t(&in - District_Interiors().data()));
    }
    EXPECT_EQ(Find_District_Interior("house")->floor_count, 2);
    EXPECT_TRUE(fixtures["house"].count(FIXTURE_STAIR));
    EXPECT_TRUE(fixtures["house"].count(FIXTURE_SHAFT));
    EXPECT_TRUE(fixtures["shop"].count(FIXTURE_COUNTER));
    EXPECT_TRUE(fixtures["office"].count(FIXTURE_DESK));
}

// Each cell's door polygons are portals with a record into their interior, and every lit
// window stands in front of a facade facing away from its building.
TEST(Demo_District, DoorsLeadInAndWindowsFaceOut) {
    std::set<uint32_t> targets;
    size_t windows = 0;
    std::map<const District_Building*, size_t> windows_of;
    for (int cell : Demo_City_Cells()) {
        SCOPED_TRACE("cell " + std::to_string(cell));
        const World_Geometry_Desc d = Demo_City_Cell_Desc(cell);
        for (const Portal_Desc& r : d.portal_records) {
            ASSERT_LT(r.polygon_index, d.polygons.size());
            EXPECT_EQ(d.polygons[r.polygon_index].property, 0x0001);
            targets.insert(r.target);
        }
        const float ox = float(cell & 255) * 64 - 8192, oy = float(cell >> 8) * 64 - 8192;
        for (const World_Window_Desc& w : d.windows) {
            ++windows;
            const Vector3D at(w.placement.position.x + ox, w.placement.position.y + oy,
                              w.placement.position.z);
            const float unit = 3.14159265f / 4096.0f;
            const Matrix3D r = Matrix3D::From_Euler(float(int16_t(w.placement.angles[0])) * unit,
                                                    float(int16_t(w.placement.angles[1])) * unit,
                                                    float(int16_t(w.placement.angles[2])) * unit);
            const Vector3D normal(r.m[0][2], r.m[1][2], r.m[2][2]); // the quad's +z turned
            // Just behind the window lies a building, just in front of it none.
            const Vector3D behind = at - normal * 0.2f, ahead = at + normal * 0.2f;
            EXPECT_EQ(District_Surface_At(behind.x, behind.y), SURFACE_NONE) << at.x << " " << at.y;
            EXPECT_NE(District_Surface_At(ahead.x, ahead.y), SURFACE_NONE) << at.x << " " << at.y;
            EXPECT_NEAR(normal.z, 0, 1e-4f);
            EXPECT_LT(w.model, Demo_City_Window_Models().size());
            for (const District_Building& b : District_Buildings())
                if (Inside(behind.x, behind.y, b.x0, b.y0, b.x1, b.y1))
                    ++windows_of[&b];
        }
    }
    EXPECT_EQ(targets, (std::set<uint32_t>{1, 2, 3}));
    EXPECT_GT(windows, 1000u);
    // One window for every bay of every floor on all four sides, whichever cells they face.
    const std::vector<District_Building>& buildings = District_Buildings();
    for (size_t i = 0; i < buildings.size(); ++i) {
        const District_Building& b = buildings[i];
        const float bays = 2 * (b.x1 - b.x0 + b.y1 - b.y0) / 4;
        EXPECT_EQ(windows_of[&b],
                  size_t(bays) * size_t(Choose_District_Building(i, DEMO_DISTRICT_SEED).floors))
            << b.name;
    }
}

TEST(Demo_District, OneSeedMakesTheSameBytesAndAnotherSeedOtherOnes) {
    const std::vector<uint8_t> first = World_File_Bytes(Demo_City_Desc(1, 11));
    EXPECT_EQ(World_File_Bytes(Demo_City_Desc(1, 11)), first);
    EXPECT_NE(World_File_Bytes(Demo_City_Desc(1, 12)), first);
    const std::vector<Demo_Texture> a = Demo_World_Textures(11), b = Demo_World_Textures(11),
                                    c = Demo_World_Textures(12);
    ASSERT_EQ(a.size(), b.size());
    ASSERT_EQ(a.size(), c.size());
    bool any_other = false;
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(Mt_File_Bytes(a[i].texture), Mt_File_Bytes(b[i].texture)) << a[i].name;
        any_other = any_other || Mt_File_Bytes(a[i].texture) != Mt_File_Bytes(c[i].texture);
        // Every texture carries its mip levels down to 1 x 1.
        EXPECT_EQ(a[i].texture.levels.size(),
                  size_t(std::log2(std::max(a[i].texture.width, a[i].texture.height))) + 1)
            << a[i].name;
    }
    EXPECT_TRUE(any_other);
}

// The poses file names every pose of the table; the README every street, building and
// interior.
TEST(Demo_District, ThePosesFileAndTheReadmeDescribeTheTable) {
    const std::string poses = District_Poses_Text(), readme = Demo_Readme_Text(DEMO_DISTRICT_SEED);
    for (const District_Pose& p : District_Poses()) {
        EXPECT_NE(poses.find(std::string("\n") + p.name + " "), std::string::npos) << p.name;
        EXPECT_NE(readme.find(p.name), std::string::npos) << p.name;
    }
    for (const District_Street& s : District_Streets())
        EXPECT_NE(readme.find(s.name), std::string::npos) << s.name;
    for (const District_Building& b : District_Buildings())
        EXPECT_NE(readme.find(b.name), std::string::npos) << b.name;
    for (const District_Interior& i : District_Interiors())
        EXPECT_NE(readme.find(i.location), std::string::npos) << i.location;
}

} // namespace
