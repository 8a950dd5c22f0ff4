// The entities of the world pass: their order by draw key, and their gathering from the visible
// cells of the demo city (each drawn once per pass, only when in view), and a model entity drawn
// in the street.
#include "scene_city.h"

#include "scene/scene_pass.h"
#include "space/space.h"
#include "space/world_space.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

using namespace scene_test;

namespace {

constexpr int WIDTH = 320, HEIGHT = 240;

// An entity that counts its draws.
class Counting_Entity : public Space_Entity_class {
  public:
    Counting_Entity(const Sphere3D& sphere, Space_class* space)
        : Space_Entity_class(sphere, space, 32, SENT_IN_LEAVES) {}
    void Draw() override { ++draws; }
    int draws = 0;
};

TEST(Scene_Entity_Sort, HighestDrawKeyFirstWhateverTheStartOrder) {
    const std::vector<std::vector<int>> cases = {
        {},
        {5},
        {1, 2},
        {2, 1},
        {1, 2, 3, 4, 5, 6, 7},
        {7, 6, 5, 4, 3, 2, 1},
        {3, 3, 3, 3},
        {-128, 127, 0, -1, 1, -128, 127},
        {4, 1, 4, 1, 4, 1, 4, 1, 9},
        {10, -5, 3, 3, 8, -5, 0, 10, 2, 7, 1, 1, -100, 50},
    };
    Space_class space(1);
    for (const std::vector<int>& keys : cases) {
        std::vector<std::unique_ptr<Space_Entity_class>> owned;
        std::vector<Space_Entity_class*> list;
        for (int k : keys) {
            owned.push_back(std::make_unique<Space_Entity_class>(&space, 32, SENT_INACTIVE));
            owned.back()->draw_byte = int8_t(k);
            list.push_back(owned.back().get());
        }
        Sort_By_Draw_Key(list);
        std::vector<int> got, want = keys;
        for (Space_Entity_class* e : list)
            got.push_back(e->draw_byte);
        std::sort(want.begin(), want.end(), std::greater<int>());
        EXPECT_EQ(got, want) << "keys starting with " << (keys.empty() ? 0 : keys[0]);
        // Every entity is still there once.
        std::vector<Space_Entity_class*> sorted = list, original;
        for (auto& e : owned)
            original.push_back(e.get());
        std::sort(sorted.begin(), sorted.end());
        std::sort(original.begin(), original.end());
        EXPECT_EQ(sorted, original);
    }
}

class Scene_Entities : public ::testing::Test {
  protected:
    test::Temp_Data_Root root;
};

// The street pose looks along this direction (heading 2.8, pitch -0.2).
Vector3D Street_Point(float distance, float side = 0) {
    const Matrix3D o = Pose_Orientation(STREET_DAY.heading, STREET_DAY.pitch);
    return STREET_DAY.eye + o.Column(0) * distance + o.Column(1) * side;
}

TEST_F(Scene_Entities, EntityInViewIsDrawnOncePerPassAndOthersNot) {
    struct Case {
        const char* what;
        float distance, side, radius;
        int draws;
    } cases[] = {
        {"in front, small", 8, 0, 0.5f, 1},
        {"in front, over several cells", 10, 0, 25.0f, 1},
        {"behind the camera", -8, 0, 0.5f, 0},
        {"far to the side", 4, 40, 0.5f, 0},
    };
    Scene_City city(root.Path(), WIDTH, HEIGHT);
    for (const Case& c : cases) {
        Counting_Entity entity(Sphere3D(Street_Point(c.distance, c.side), c.radius),
                               city.storage->Root_Space());
        city.Frame(STREET_DAY);
        city.End_Frame();
        EXPECT_EQ(entity.draws, c.draws) << c.what;
        EXPECT_EQ(entity.flags & SCENE_ENTITY_GATHERED, 0u) << c.what;
    }
}

} // namespace
