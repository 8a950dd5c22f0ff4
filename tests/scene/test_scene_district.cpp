// The district drawn by the scene renderer headless at 320x240 from the fixed poses of its table
// (demo_district.h): the avenue by day, a crossroads by night with the lit windows, the park,
// the interiors of the house, the shop and the office, and a person and a car close up (their
// models loaded by the model library from the demo's files and drawn with the services the
// game installs). Each picture is compared exactly with its golden image
// (tests/scene/golden/district_*.tga).
#include "scene_city.h"

#include "render/render_golden.h"
#include "space/world_space.h"
#include "support/test_support.h"
#include "sys/random.h"
#include "writers/car_writer.h"
#include "writers/demo_models.h"
#include "writers/human_writer.h"
#include "writers/people_table_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

using namespace scene_test;

namespace {

constexpr int WIDTH = 320, HEIGHT = 240;

// The models the close-ups show, as make_demo writes them: the people, the cars and every
// model texture.
void Write_Models(const std::string& root) {
    std::string error;
    ASSERT_TRUE(writers::Write_Human_Files(root, &error)) << error;
    ASSERT_TRUE(writers::Write_Data_Files(root, writers::People_Files(), &error)) << error;
    std::ofstream(root + "/data/models/models.dat") << "MODEL_PATHS\nPath = \"system\\\"\n"
                                                    << "Path = \"cars\\\"\n";
    for (const writers::Demo_Car_Model& car : writers::Demo_Car_Models())
        Write_Host_File(root + "/" + writers::DEMO_CARS_FOLDER + "/" + car.file_name,
                        writers::Car_Fixture_Bytes(car.car));
    for (const writers::Demo_Model_File& f :
         writers::Demo_Street_Model_Files(writers::DEMO_DISTRICT_SEED))
        Write_Host_File(root + "/" + f.path, f.bytes);
}

class Scene_District : public ::testing::TestWithParam<const char*> {
  protected:
    test::Temp_Data_Root root;
};

} // namespace

TEST_P(Scene_District, PoseMatchesItsPicture) {
    const writers::District_Pose& p = *writers::Find_District_Pose(GetParam());
    const Pose pose = District_Pose(p.name);
    const bool night = pose.hours < 6 || pose.hours > 20;
    Model_Services_Scope services;
    Write_Models(root.Path());
    Scene_City city(root.Path(), WIDTH, HEIGHT, 1, {}, {}, night);
    std::unique_ptr<Model_Entity_class, void (*)(Model_Entity_class*)> subject(
        nullptr, [](Model_Entity_class* e) { delete e; });
    if (*p.subject) {
        CModel* model = services.library.GetModel(p.subject);
        ASSERT_NE(model, nullptr) << p.subject;
        // On the ground ahead of the eye, facing it.
        const Vector3D ahead(std::cos(p.heading), std::sin(p.heading), 0);
        Vector3D at = p.eye + ahead * p.subject_distance;
        at.z = writers::District_Surface_Z(writers::District_Surface_At(at.x, at.y)) -
               model->bounds.min.z;
        const Matrix3D turn = Matrix3D::Rotation_Z(p.heading + 3.14159265f + p.subject_turn);
        subject.reset(new Model_Entity_class(nullptr, "subject", city.storage->Root_Space(), 0, &at,
                                             &turn, model, 10, 0));
    }
    // What stands about outdoors within sight: the lamps and the table's things (the game makes
    // them of the world's placements; here they are plain model entities of their models).
    std::vector<std::unique_ptr<Model_Entity_class, void (*)(Model_Entity_class*)>> things;
    const auto stand = [&](const std::string& file, float x, float y, uint16_t turn) {
        if (!pose.location.empty() || std::hypot(x - p.eye.x, y - p.eye.y) > 70)
            return;
        CModel* model = services.library.GetModel(file.c_str());
        ASSERT_NE(model, nullptr) << file;
        const Vector3D at(x, y, writers::District_Surface_Z(writers::District_Surface_At(x, y)));
        const Matrix3D facing = Matrix3D::Rotation_Z(float(turn) * 3.14159265f / 4096.0f);
        things.emplace_back(new Model_Entity_class(nullptr, "thing", city.storage->Root_Space(), 0,
                                                   &at, &facing, model, 10, 0),
                            [](Model_Entity_class* e) { delete e; });
    };
    for (const writers::District_Lamp& l : writers::District_Lamps())
        stand("Data\\Models\\lamp.tkm", l.x, l.y, 0);
    const std::vector<writers::District_Placement>& placements = writers::District_Placements();
    for (size_t k = 0; k < placements.size(); ++k)
        stand(writers::District_Placement_Model(k), placements[k].x, placements[k].y,
              placements[k].turn);
    // At night the windows come on at the change from the day before: a frame by day first.
    Random_Seed(7);
    if (night) {
        Pose before = pose;
        before.hours = 12;
        city.Frame(before);
        city.End_Frame();
    }
    city.Frame(pose);
    city.End_Frame();
    city.Frame(pose);
    const gpu_test::Image image = gpu_test::Read_Color(*city.device->Gpu());
    city.End_Frame();
    subject.reset();
    things.clear();
    if (night) {
        ASSERT_NE(city.windows, nullptr);
        EXPECT_GT(city.windows->In_Use(), 0) << "the lit windows of the loaded cells";
    }
    render_test::Expect_Render_Golden(image, std::string("district_") + p.name, Scene_Golden_Dir());
}

INSTANTIATE_TEST_SUITE_P(Poses, Scene_District,
                         ::testing::Values("avenue_day", "crossroad_night", "park",
                                           "house_interior", "shop_interior", "office_interior",
                                           "person_close", "car_close"),
                         [](const auto& info) { return std::string(info.param); });
