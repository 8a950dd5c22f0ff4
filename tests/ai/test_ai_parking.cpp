// Parked cars: spots at the kerb of road sections and in the boxes of parking sections, and how
// many tries filling the boxes makes. The cars themselves are the cars' (AI_Car_Services): here
// they are recorded.
#include "ai_fixture.h"

#include "ai/ai_queries.h"
#include "sys/random.h"

#include <cmath>

using ai_test::City;

namespace {

struct Made_Car : ExecuteObject {
    Made_Car() : ExecuteObject(0, "car") {}
    Vector3D at, parked;
    Matrix3D rotation;
    float height = 0;
    bool kerb = false, box = false;
};

// The cars' services recorded; a non-null space that is never looked into.
struct Car_Recorder {
    AI_Car_Hooks kept = AI_Car_Services();
    static std::vector<std::unique_ptr<Made_Car>>& Cars() {
        static std::vector<std::unique_ptr<Made_Car>> cars;
        return cars;
    }
    alignas(16) char space_bytes[16] = {};
    Space_class* space = reinterpret_cast<Space_class*>(space_bytes);
    Car_Recorder() {
        Cars().clear();
        AI_Car_Hooks& h = AI_Car_Services();
        h.create_car_at = [](const void*, Space_class*, const Vector3D& p, const Matrix3D& r,
                             int) -> ExecuteObject* {
            Cars().push_back(std::make_unique<Made_Car>());
            Cars().back()->at = p;
            Cars().back()->rotation = r;
            return Cars().back().get();
        };
        h.car_measures = [](ExecuteObject*, float& half_width, float& ground) {
            half_width = 0.9f;
            ground = 0.25f;
        };
        h.park_at_kerb = [](ExecuteObject* car, const Vector3D& p, AIWorldSmall&, int) {
            static_cast<Made_Car*>(car)->parked = p;
            static_cast<Made_Car*>(car)->kerb = true;
        };
        h.idle_in_box = [](ExecuteObject* car, float height) {
            static_cast<Made_Car*>(car)->height = height;
            static_cast<Made_Car*>(car)->box = true;
        };
        // Every other person has a car.
        h.choose_car = [](const void* population, int index) -> const void* {
            return index % 2 == 0 ? population : nullptr;
        };
    }
    ~Car_Recorder() {
        AI_Car_Services() = kept;
        Cars().clear();
    }
};

// A main road of 3 + 3 lanes from (20, 60) to (180, 60) between two crossroads that each join
// a second road; a road of 2 + 2 lanes beside it.
writers::Ai_World_Desc Kerb_World() {
    writers::Ai_World_Desc d;
    d.x1 = d.y1 = 200;
    d.crossroads = {2};
    writers::Ai_Road_Desc main, left, right, narrow;
    main.start = {20, 60, 0}, main.end = {180, 60, 2};
    main.forward = main.backward = 3;
    main.back_cross = 0, main.forward_cross = 1;
    left.start = {20, 75, 0}, left.end = {20, 120, 0};
    left.back_cross = 0;
    right.start = {180, 75, 0}, right.end = {180, 120, 0};
    right.back_cross = 1;
    narrow.start = {20, 160, 0}, narrow.end = {180, 160, 0};
    narrow.forward = narrow.backward = 2;
    d.roads = {main, left, right, narrow};
    return d;
}

} // namespace

TEST(AIParking, KerbCarsStandInTheOutermostLaneInsideTheirCell) {
    Car_Recorder cars;
    City city(Kerb_World());
    ASSERT_EQ(city.failure, "");
    AIWorldSmall& w = city.World();
    RoadSection& main = city.Road(0);
    const int dummy_type = 1;
    Random_Seed(77);
    for (int32_t cell : {4, 5, 6, 7}) // the main road's cells (row 1)
        for (int i = 0; i < 20; ++i) {
            Made_Car* car =
                static_cast<Made_Car*>(PlaceParkedCar(main, &dummy_type, w, cars.space, cell));
            ASSERT_NE(car, nullptr);
            ASSERT_TRUE(car->kerb);
            DPoint2 at(car->parked.x, car->parked.y);
            main.WorldToLocal(at);
            // Against the outer edge (12 from the centre line) by its half width.
            EXPECT_NEAR(std::fabs(at.x), 12 - 0.9f, 1e-3f);
            // Inside its cell shrunk by 1, and 5 away from the busy crossroads.
            const float x = car->parked.x;
            EXPECT_GE(x, 50.0f * float(cell - 4) + 1 - 1e-3f);
            EXPECT_LE(x, 50.0f * float(cell - 3) - 1 + 1e-3f);
            EXPECT_GE(at.y, 5.0f - 1e-3f);
            EXPECT_LE(at.y, main.length - 5 + 1e-3f);
            // Its height on the slope, less the ground offset; facing its side's traffic.
            EXPECT_NEAR(car->parked.z, main.Height_At(at.y) - 0.25f, 1e-3f);
            EXPECT_NEAR(car->at.z, main.Height_At(at.y) + 0.5f, 1e-3f);
            const float facing = car->rotation.m[0][0];
            EXPECT_NEAR(facing, at.x < 0 ? 1.0f : -1.0f, 1e-3f);
        }
    // Fewer than three lanes a side: the ten tries are used up.
    EXPECT_EQ(PlaceParkedCar(city.Road(3), &dummy_type, w, cars.space, 13), nullptr);
    // A cell the road does not pass: none.
    EXPECT_EQ(PlaceParkedCar(main, &dummy_type, w, cars.space, 15), nullptr);
    // An occupied kerb lane is passed over.
    const size_t before = Car_Recorder::Cars().size();
    DRoadUser blocker;
    blocker.MoveToLane(&main, (1u << 13) | (1u << 18), 0, main.length);
    EXPECT_EQ(PlaceParkedCar(main, &dummy_type, w, cars.space, 5), nullptr);
    EXPECT_EQ(Car_Recorder::Cars().size(), before);
}

TEST(AIParking, BoxesOfAParkingSection) {
    Car_Recorder cars;
    City city;
    ASSERT_EQ(city.failure, "");
    AIWorldSmall& w = city.World();
    auto& lot = static_cast<ParkingSection&>(city.Road(5)); // 4 boxes on the right, 5 x 2.5
    const int type = 1;
    Random_Seed(3);
    std::vector<float> alongs;
    for (int i = 0; i < 40; ++i) {
        Made_Car* car = static_cast<Made_Car*>(PlaceCarInBox(lot, &type, w, cars.space));
        ASSERT_NE(car, nullptr);
        EXPECT_TRUE(car->box);
        DPoint2 at(car->at.x, car->at.y);
        lot.WorldToLocal(at);
        EXPECT_NEAR(at.x, -(4 + 2.5f), 1e-4f) << "beyond the right lanes by half a box";
        alongs.push_back(at.y);
        EXPECT_NEAR(car->rotation.m[1][0], 1.0f, 1e-4f) << "facing across to its lanes";
    }
    std::sort(alongs.begin(), alongs.end());
    EXPECT_NEAR(alongs.front(), 1.25f, 1e-4f) << "box 0 half a box width from the start";
    EXPECT_NEAR(alongs.back(), 3.5f * 2.5f, 1e-4f);
    // Angled boxes: box 0 at along 0.
    lot.box_sides |= BOXES_ANGLED;
    Random_Seed(0);
    Made_Car* angled = static_cast<Made_Car*>(PlaceCarInBox(lot, &type, w, cars.space));
    ASSERT_NE(angled, nullptr);
    DPoint2 at(angled->at.x, angled->at.y);
    lot.WorldToLocal(at);
    EXPECT_NEAR(at.y, 0.0f, 1e-4f) << "the first draw of seed 0 is box 0";
    EXPECT_NEAR(at.x, -(4 + 0.70710677f * 5), 1e-4f);
    // None without a car type, without boxes, without a space.
    EXPECT_EQ(PlaceCarInBox(lot, nullptr, w, cars.space), nullptr);
    lot.box_count = 0;
    EXPECT_EQ(PlaceCarInBox(lot, &type, w, cars.space), nullptr) << "no box to draw";
    EXPECT_EQ(PlaceCarInBox(lot, &type, w, nullptr), nullptr) << "no space of the world";
}

TEST(AIParking, FillingBoxesStopsWhenItsShareIsPlaced) {
    Car_Recorder cars;
    City city;
    ASSERT_EQ(city.failure, "");
    AIWorldSmall& w = city.World();
    auto& lot = static_cast<ParkingSection&>(city.Road(5)); // 4 boxes
    std::vector<ExecuteObject*> created;
    const int population = 0;
    // A capacity equal to its own boxes and one car wanted: one try, placed or not.
    EXPECT_EQ(FillBoxes(lot, 0, 1, 4, w, cars.space, &population, created), 1);
    EXPECT_EQ(created.size(), 1u);
    EXPECT_EQ(FillBoxes(lot, 1, 2, 4, w, cars.space, &population, created), 1)
        << "person 1 has no car; its try does not place one";
    EXPECT_EQ(created.size(), 1u);
    // No capacity in the cell: its share would divide by it; one try, and no more.
    EXPECT_EQ(FillBoxes(lot, 1, 5, 0, w, cars.space, &population, created), 1);
    // At most the first whole number of tries not below 0.8 of its boxes.
    const size_t before = Car_Recorder::Cars().size();
    EXPECT_LE(FillBoxes(lot, 0, 100, 1, w, cars.space, &population, created), 4);
    EXPECT_LE(Car_Recorder::Cars().size() - before, 4u);
    // Populating a square needs the world's space, which a bare world has not.
    EXPECT_EQ(w.PopulateCarsInSquare(0, 0, 5, &population, true), 0);
    EXPECT_EQ(w.FillParkingAreas(0, 5, &population, created), 0);
}
