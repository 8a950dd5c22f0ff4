// The lighting developer commands through the console entries the manager registers, with a
// stand-in free camera and a stand-in maker of physical test entities.
#include "dynamic_light_fixture.h"

#include "core/console_entry.h"
#include "core/file_manager.h"
#include "kernel/base_server.h"
#include "kernel/game_application.h"
#include "space/space_entity.h"
#include "space/world_space.h"
#include "support/test_support.h"
#include "world/geometry_storage.h"
#include "world/lighting_commands.h"
#include "writers/location_writer.h"
#include "writers/world_writer.h"

#include <gtest/gtest.h>

#include <string>

using namespace dlfix;

namespace {

// Catches console output in memory: each Print call adds one element to lines, so the tests can
// check how many messages a command gave and their exact text, newline included. The text is
// copied into a std::string and so does not depend on the String_class passed in.
struct Capturing_Console : CConsoleBase {
    std::vector<std::string> lines;
    void Print(const String_class& text) override { lines.push_back(text.Text()); }
};

// A free camera without a body in any world. It carries FREE_CAMERA_NAME, counts the notifications
// it gets and stores the position it is given. The start position {1, 2, 3} differs from the
// points the tests send, so an unchanged camera can be told from a moved one.
struct Camera : ExecuteObject, Free_Camera_View {
    Camera() : ExecuteObject(100, FREE_CAMERA_NAME) {}
    // Null until a test sets it, which leaves the commands without a view space to work in.
    Space_class* space = nullptr;
    Vector3D position{1, 2, 3};
    int moving = 0, refreshed = 0;
    Space_class* View_Space() override { return space; }
    void Set_View_Position(const Vector3D& p) override { position = p; }
    void Mark_View_Moving() override { ++moving; }
    void Refresh_View_Links() override { ++refreshed; }
};

struct Made {
    std::string model, name;
    Space_class* space;
    Vector3D position;
    ExecuteObject* object;
};
// Make_Test_Entity is a free function and cannot reach the fixture, so it records its calls here.
// SetUp empties the list, so the sizes and indices a test checks count from its own first entity.
std::vector<Made> made;
ExecuteObject* Make_Test_Entity(const char* model, const char* name, Space_class* space,
                                const Vector3D& position) {
    auto* object = new ExecuteObject(TEST_ENTITY_PRIORITY, name);
    made.push_back({model, name, space, position, object});
    return object;
}

// Gives each test its own kernel, console and manager, installed through the process-wide pointers
// the commands work with. TearDown resets those pointers before the members they refer to are
// destroyed.
class Commands : public ::testing::Test {
  protected:
    void SetUp() override {
        made.clear();
        previous_console = Game_Console;
        Game_Console = &console;
        Set_Current_Kernel(&kernel);
        // Made last, because its entries are registered in the console that Game_Console points at
        // by then; Call looks them up there.
        manager = new Dynamic_Light_Manager_class(std::make_unique<Scene>());
    }
    void TearDown() override {
        // Deleted while the test's console is still installed, since the entries leave the console
        // together with the manager. A test that has deleted the manager itself leaves null here,
        // and deleting null does nothing.
        delete manager;
        Lighting_Test_Entity_Maker = nullptr;
        Set_Current_Kernel(nullptr);
        Game_Console = previous_console;
    }
    // Calls the registered entry as the console does: the argument in its value first.
    void Call(const char* name, const Vector3D* argument = nullptr) {
        ConsoleEntry* e = console.Find_Entry(name);
        // A failed ASSERT returns from Call only, so the calling test goes on to its own checks.
        ASSERT_NE(e, nullptr) << name;
        // Without an argument the entry's value stays as it was; "apteka" is called that way
        // because it is a plain command, not a vector.
        if (argument) {
            float* v = e->value.Vector();
            v[0] = argument->x, v[1] = argument->y, v[2] = argument->z;
        }
        e->handler(&e->value, e->extra);
    }
    Base_server kernel{"test kernel"};
    Capturing_Console console;
    CConsoleBase* previous_console = nullptr;
    Dynamic_Light_Manager_class* manager = nullptr;
};

TEST_F(Commands, RegisteredWithTheManagerAndGoneWithIt) {
    struct Case {
        const char* name;
        int32_t kind;
    } cases[] = {{"stolb", CONSOLE_VECTOR}, {"goto", CONSOLE_VECTOR}, {"apteka", CONSOLE_COMMAND}};
    for (const Case& c : cases) {
        const ConsoleEntry* e = console.Find_Entry(c.name);
        ASSERT_NE(e, nullptr) << c.name;
        EXPECT_EQ(e->kind, c.kind);
        EXPECT_NE(e->handler, nullptr);
    }
    EXPECT_EQ(Current_Dynamic_Light_Manager, manager);
    EXPECT_EQ(manager->Name().Text(), std::string(DYNAMIC_LIGHT_MANAGER_NAME));
    EXPECT_EQ(manager->Priority(), 100);
    delete manager;
    // Keeps TearDown from deleting the manager a second time.
    manager = nullptr;
    EXPECT_EQ(Current_Dynamic_Light_Manager, nullptr);
    for (const Case& c : cases)
        EXPECT_EQ(console.Find_Entry(c.name), nullptr) << c.name;
}

// Shows the order of the checks: with both camera and maker absent "stolb" reports the camera, and
// only once a camera exists does it report the maker.
TEST_F(Commands, WithoutCameraOrMakerOneLineSaysSo) {
    const Vector3D p{5, 6, 7};
    Call("goto", &p);
    ASSERT_EQ(console.lines.size(), 1u);
    EXPECT_EQ(console.lines[0], "goto: there is no free camera\n");
    Call("stolb", &p);
    ASSERT_EQ(console.lines.size(), 2u);
    EXPECT_EQ(console.lines[1], "stolb: there is no free camera\n");
    // Constructing the camera is enough for the command to find it; no pointer is handed over.
    new Camera();
    Call("stolb", &p);
    ASSERT_EQ(console.lines.size(), 3u);
    EXPECT_EQ(console.lines[2], "stolb: physical entities cannot be made in this build\n");
    // An id of 0 means that no post stands, so the refused commands have left nothing recorded.
    EXPECT_EQ(Current_Test_Post_Id(), 0u);
}

TEST_F(Commands, GotoMovesTheFreeCamera) {
    auto* camera = new Camera();
    const Vector3D p{5, 6, 7};
    Call("goto", &p);
    EXPECT_EQ(camera->position, p);
    EXPECT_EQ(camera->moving, 1);
    EXPECT_TRUE(console.lines.empty());
}

// A second post replaces the first, which the kernel deletes at its next step.
TEST_F(Commands, SecondPostReplacesTheFirst) {
    Lighting_Test_Entity_Maker = Make_Test_Entity;
    auto* camera = new Camera();
    Space_class space{9};
    camera->space = &space;
    const Vector3D a{1, 1, 1}, b{2, 2, 2};
    Call("stolb", &a);
    Call("stolb", &b);
    ASSERT_EQ(made.size(), 2u);
    for (const Made& m : made) {
        EXPECT_EQ(m.model, TEST_POST_MODEL);
        EXPECT_EQ(m.name, TEST_POST_NAME);
        EXPECT_EQ(m.space, &space);
    }
    EXPECT_EQ(made[1].position, b);
    // The kernel makes no step in this test, so the first post is only marked and can still be
    // read through its pointer.
    EXPECT_TRUE(made[0].object->Has_Flags(EXEC_DELETED));
    EXPECT_FALSE(made[1].object->Has_Flags(EXEC_DELETED));
    EXPECT_EQ(Current_Test_Post_Id(), made[1].object->Id());
}

// Without a world holding a matching location, "apteka" places the lamp and nothing else.
TEST_F(Commands, AptekaWithoutItsLocationOnlyPlacesTheLamp) {
    Lighting_Test_Entity_Maker = Make_Test_Entity;
    auto* camera = new Camera();
    // Static, so that the lambda below can count without a capture; it is set to 0 separately
    // because a static keeps its value if the test runs again in the same process.
    static int handed = 0;
    handed = 0;
    Lighting_View_Space_Sink = [](Space_class*) { ++handed; };
    Call("apteka");
    Lighting_View_Space_Sink = nullptr;
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].model, TEST_LAMP_MODEL);
    EXPECT_EQ(made[0].name, TEST_LAMP_NAME);
    EXPECT_EQ(made[0].position, (Vector3D{-20, 100, 0}));
    EXPECT_EQ(handed, 0);
    EXPECT_EQ(camera->moving, 0);
    EXPECT_EQ(camera->position, (Vector3D{1, 2, 3}));
}

// The free camera as a world object, in the space it is made in.
struct World_Camera : Executable_Entity_class, Free_Camera_View {
    explicit World_Camera(Space_class* space)
        : Executable_Entity_class(FREE_CAMERA_NAME, space, 100) {
        // Places the entity around the same point that position starts with; the two must agree
        // for the camera to begin consistent.
        Move_To(Sphere3D({5, 5, 1}, 0.2f), space);
    }
    Space_class* View_Space() override { return Owner(); }
    // Only stores the point. The entity itself stays where it is until a later Move_To, which the
    // test issues by hand.
    void Set_View_Position(const Vector3D& p) override { position = p; }
    void Mark_View_Moving() override { Space_Entity_class::flags |= SENT_MOVED; }
    void Refresh_View_Links() override { ++refreshed; }
    Vector3D position{5, 5, 1};
    int refreshed = 0;
};

// A clock that stands still, so file handling in the test does not depend on real time.
uint64_t Zero_Clock() {
    return 0;
}

// "apteka" in a world whose second location bears the name: the lamp goes to the world root
// space, and the installed view sink places the free camera in the location, so that its next
// move puts it at the origin of the location's frame directly.
TEST_F(Commands, AptekaTakesTheFoundLocationAsTheSpaceOfTheView) {
    test::Temp_Data_Root root;
    writers::World_File_Desc world = writers::Sample_World_Desc();
    writers::Logic_Location_Desc pharmacy;
    // The word "apteka" stands inside a longer name, so the search has to match part of a name.
    pharmacy.name = "old_apteka_2";
    pharmacy.geometry_index = 0;
    world.logic_locations[1] = writers::Logic_Location_Bytes(pharmacy);
    root.Write_File("world.tkw", writers::World_File_Bytes(world));
    File_Manager files(Zero_Clock);
    auto storage = std::make_unique<World_Geometry_Storage>("world.tkw", files);
    // The hooks are shared by the whole process, so their values are kept here before the install
    // and put back at the end.
    const View_Space_Sink saved_sink = Lighting_View_Space_Sink;
    const Apply_Stored_Lights_Hook saved_stored = Apply_Stored_Lights;
    const Entity_Step_Builder saved_step = Get_Entity_Step_Builder(ENTITY_STEP_DYNAMIC_LIGHTS);
    Install_Dynamic_Light_Step();
    EXPECT_EQ(Lighting_View_Space_Sink, &Take_View_Space);
    Lighting_Test_Entity_Maker = Make_Test_Entity;
    auto* camera = new World_Camera(storage->Root_Space());
    ASSERT_EQ(camera->Owner(), static_cast<Space_class*>(storage->Root_Space()));

    Call("apteka");
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].space, static_cast<Space_class*>(storage->Root_Space()));
    // Index 1 is the location replaced above.
    Space_class* location = storage->Get_Location_Space(1, 0);
    ASSERT_NE(location, nullptr) << "loaded by the search";
    EXPECT_EQ(camera->refreshed, 1);
    EXPECT_EQ(camera->position, Vector3D(0, 0, 0));
    EXPECT_EQ(camera->Owner(), location);
    EXPECT_TRUE(camera->Space_Entity_class::Flags() & SENT_FIRST_PLACEMENT);
    // Its next step's move: straight to the origin of the location.
    camera->Move_To(Sphere3D(camera->position, 0.2f), nullptr);
    // The move passed a null space, yet the camera stays in the location that the sink gave it.
    EXPECT_EQ(camera->Owner(), location);
    EXPECT_EQ(camera->Sphere().center, Vector3D(0, 0, 0));

    // The camera goes first, because it still stands in a space belonging to the storage.
    delete camera;
    storage.reset();
    Lighting_View_Space_Sink = saved_sink;
    Apply_Stored_Lights = saved_stored;
    Set_Entity_Step_Builder(ENTITY_STEP_DYNAMIC_LIGHTS, saved_step);
}

TEST(DynamicLightStep, InstalledForTheCreationTable) {
    // Cleared first, so a builder found afterwards can only come from the install; the call
    // returns the old one for restoring.
    const Entity_Step_Builder previous =
        Set_Entity_Step_Builder(ENTITY_STEP_DYNAMIC_LIGHTS, nullptr);
    Install_Dynamic_Light_Step();
    EXPECT_NE(Get_Entity_Step_Builder(ENTITY_STEP_DYNAMIC_LIGHTS), nullptr);
    Set_Entity_Step_Builder(ENTITY_STEP_DYNAMIC_LIGHTS, previous);
}

} // namespace
