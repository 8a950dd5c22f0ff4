// The collision test layers, the collision-map writer and the moving test entities: developer
// objects that nothing in a normal run makes.
//
//   Test_BBox_class "Test BBox" (priority 1000, draw order 3): keeps the object named "Sphere"
//     5 units ahead of the free camera ("CameraFree") along its view, moved there through the
//     portals (radius 10, identity orientation; spatial flag 0x100000 set when it moved), and
//     shows four screen squares of "CementRAZ3.mt" made with the texture flags 0, 0x400000,
//     0x200000 and 0x600000 at (100, 100), (250, 100), (400, 100), (550, 100).
//   Test_BBox_Collision_class "Test BBox": sweeps box B backwards along its motion against the
//     world polygons around it in the camera's space for 100 frames, then starts again from a
//     new random start (the state word: 10 start, 12 sweep); draws boxes A (green) and B
//     (yellow), the contact point while in contact, the motion line, the sweep's query box and
//     the box enclosing A and B, while the free camera exists. Its state lives in Box_Test.
//   Write_Collision_Map: "collision.tga", 400 x 400 pixels around (PlayerX, PlayerY), 2.5 units
//     a pixel (row 0 the top of the image at PlayerY - 500): a vertical segment from z = 100 to
//     z = -100 through each point is cast in the view's space (the world's root space without a
//     view): a hit at fraction f is the grey f x 255, no hit red, or blue inside the rectangle
//     -400 < x < 400, -200 < y < 200.
//   Test_Oscillating_Entity, Test_Rotating_Entity, Test_Phase_Entity: model entities that swing
//     about their anchor with a magenta light and a horn, turn about z, or count a phase (the
//     first two are drawn as model entities are).
//
// The sweep's contact point: our polygon sweep gives the time of first contact only; the point
// is the centre of the swept box at that time projected onto the polygon's plane.
//
// Main thread only.
#pragma once

#include "core/bounds.h"
#include "core/math3d.h"
#include "entity/model_entity.h"
#include "kernel/execute_object.h"

#include <cstdint>

class CSoundVoice;
class Texture_class;
class Omni_Light_class;
class Space_class;

constexpr int32_t COLLISION_TEST_PRIORITY = 1000;
constexpr int COLLISION_MAP_SIZE = 400;
constexpr float COLLISION_MAP_STEP = 2.5f;
inline constexpr char COLLISION_MAP_FILE[] = "collision.tga";

class Test_BBox_class : public ExecuteObject {
  public:
    Test_BBox_class();
    ~Test_BBox_class() override;
    void Execute(float frame_time) override;
    void Draw() override;

  private:
    Texture_class* textures[4] = {};
};

// The box test's shared state (it outlives the layer; the state word is 10 at program start).
struct Box_Test_State {
    OrientedBox3D a{{0, 0, 0}, {0, 0, 0}, Matrix3D::Identity()};
    OrientedBox3D b{{0, 0, 0}, {0, 0, 0}, Matrix3D::Identity()};
    Vector3D motion;
    Vector3D line_start;
    Box3D query_box{{0, 0, 0}, {0, 0, 0}};
    Vector3D contact;
    bool collided = false;
    int countdown = 0;
    int state = 10;
};
extern Box_Test_State Box_Test;

class Test_BBox_Collision_class : public ExecuteObject {
  public:
    Test_BBox_Collision_class();
    void Execute(float frame_time) override;
    void Draw() override;
};

// The axes of a box made from a direction: d normalised, (-d.z, 0, d.x) normalised, and their
// cross product normalised, as the matrix rows.
Matrix3D Box_Axes_From(const Vector3D& direction);

// Sweeps the box by the displacement (up to limit) against the polygons of the camera's space
// within its bounds grown by 2: 1 without contact, else 0 with the earliest contact time and
// its point. The query box of the last sweep goes to Box_Test.query_box.
int Test_Box_World_Sweep(const OrientedBox3D& box, const Vector3D& displacement, float limit,
                         float* earliest, Vector3D* contact);
// The largest time at which the moving box touches the plane of a polygon around it (0 when
// none does).
float Test_Box_Plane_Sweep(const OrientedBox3D& box, const Vector3D& displacement);

// The collision map's pixels (0x00RRGGBB, rows top first); the space: the view's, else the
// world's root space; none: every pixel a miss.
void Collision_Map_Pixels(Space_class* space, uint32_t* pixels);
// Writes COLLISION_MAP_FILE; false when it cannot be written.
bool Write_Collision_Map();

class Test_Oscillating_Entity : public Model_Entity_class {
  public:
    Test_Oscillating_Entity(const char* model_file, const char* name, Space_class* space,
                            const Vector3D& position, const Vector3D& velocity);
    ~Test_Oscillating_Entity() override;
    void Execute(float frame_time) override;

    Vector3D anchor;
    Vector3D velocity;
    Omni_Light_class* light = nullptr;
    CSoundVoice* voice = nullptr;
};
// The frame count of the oscillating entities' horn (shared by all of them).
extern int Oscillating_Horn_Counter;

class Test_Rotating_Entity : public Model_Entity_class {
  public:
    Test_Rotating_Entity(const char* model_file, const char* name, Space_class* space,
                         const Vector3D& position, float speed);
    void Execute(float frame_time) override;

    float angle = 0;
    float speed;
};

class Test_Phase_Entity : public Model_Entity_class {
  public:
    Test_Phase_Entity(const char* model_file, const char* name, Space_class* space);
    void Execute(float frame_time) override;
    // Its kernel draw shows nothing.
    using Model_Entity_class::Draw;
    void Draw() override {}

    float phase = 0;
};
