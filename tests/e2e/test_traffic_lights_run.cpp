// End to end: the game with all its wiring (Install_Engine_Services) in the main window,
// headless, on a small test city of its own: the test world with a traffic-light model in the
// place of its street lamp, and an AI world whose crossroad's group has a lamp standing there.
// The start-up loads the AI universe and starts the traffic lights; the scene places the lamp's
// entity as it draws its cell, the AI world links the lamp to it, and in the running game's
// frames the lamp's program turns the entity's lights on and off in turn.
#include "Main/engine_services.h"
#include "run_steps.h"

#include "ai/ai_universe.h"
#include "core/settings.h"
#include "kernel/game_application.h"
#include "model/actions.h"
#include "writers/ai_world_writer.h"
#include "writers/language_writer.h"
#include "writers/model_writer.h"
#include "writers/world_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int FRAME_LIMIT = 4000;
// The street lamp's place in the test world's first cell (the cell's origin is 0, 0).
const Vector3D LAMP(10, 3, 0);

std::string Lamp_Actions() {
    std::string t = "ACTIONS\n[States]\nName = red\nName = green\n[Actions]\n";
    for (const char* colour : {"red", "green", "yellow"}) {
        const std::string c = colour;
        const bool state = c != "yellow";
        t += "Name = svet_" + c + "_turn_on\n" + (state ? "SetState = " + c + "\n" : "");
        t += "Name = svet_" + c + "_blink\n" + (state ? "SetState = " + c + "\n" : "");
        t += "Name = svet_" + c + "_turn_off\n" + (state ? "ClearState = " + c + "\n" : "");
    }
    return t;
}

// An AI world over the first cells: a crossroad of two roads, its group of one lamp at the
// street lamp's place, running 0.4 s green and 0.4 s red.
void Write_Ai_City(test::Temp_Data_Root& root) {
    writers::Ai_World_Desc d;
    d.x0 = d.y0 = 0, d.x1 = d.y1 = 128;
    d.square_size = 32;
    d.world_type = 0;
    d.programs_file = "Data\\AI\\lights.txt";
    d.crossroads = {1};
    d.groups = {{0, 0, 0}};
    writers::Ai_Road_Desc east, north;
    east.start = {20, 10, 0}, east.end = {120, 10, 0};
    east.back_cross = 0;
    north.start = {12, 20, 0}, north.end = {12, 120, 0};
    north.back_cross = 0;
    writers::Ai_Object_Desc lamp;
    lamp.type = 'r';
    lamp.h = 1;
    lamp.models = {{LAMP.x, LAMP.y, LAMP.z, "svet"}};
    east.objects = {lamp};
    d.roads = {east, north};
    std::string error;
    ASSERT_TRUE(writers::Write_Ai_Text_File(root.Host("data/ai/city.aiw"),
                                            writers::Ai_World_Text(d), error))
        << error;
    root.Write_File("data/ai/lights.txt",
                    writers::Ai_Programs_Text({{1, {{0.4f, {"g"}}, {0.4f, {"r"}}}}}));
    writers::Ai_Universe_Desc u;
    u.properties_file = "Data\\AI\\props.txt";
    u.names_file = "Data\\AI\\names.txt";
    u.geometries = {{"city", "Data\\AI\\city.aiw", {{0, 0, ""}}}};
    root.Write_File("data/ai/universe.txt", writers::Ai_Universe_Text(u));
}

// The test world with the traffic-light model in its street lamp's place.
void Write_Test_City(test::Temp_Data_Root& root) {
    writers::World_File_Desc world = writers::Sample_World_Desc();
    world.models[0] = "Data\\Models\\svetofor.tkm";
    root.Write_File("data/models/test_city.tkw", writers::World_File_Bytes(world));
    writers::Tkm_Model model = writers::Box_Prop();
    model.nodes[0].name = "traffic_light";
    root.Write_File("data/models/svetofor.tkm", writers::Tkm_Bytes(model));
    root.Write_File("data/models/svetofor.act", Lamp_Actions());
    // The language file the start-up needs.
    root.Write_File("data/default.lng", writers::Demo_Language_Text());
    Write_Ai_City(root);
}

struct Seen {
    bool started = false;            // the traffic lights had started when the script first ran
    bool linked = false;             // the lamp's model got the placed entity
    std::vector<std::string> lights; // each change of the entity's lights, in order
    int frames = 0;
};
Seen Found;

class Traffic_Script : public ExecuteObject {
  public:
    Traffic_Script() : ExecuteObject(10, "traffic script") {}
    void Execute(float) override {
        if (!test::Script_Frame(Found.frames, FRAME_LIMIT))
            return;
        AIWorldSmall* world = Main_AI_World;
        if (!world || world->traffic.groups.empty())
            return;
        const DMasterLight& group = *world->traffic.groups[0];
        if (Found.frames == 1)
            Found.started = group.state >= 0;
        Model_Entity_class* entity = test::Placed_Entity_At(LAMP, 0.01f, 1.0f);
        if (!entity || group.lamps.empty())
            return;
        Found.linked = group.lamps[0]->models[0].entity == entity;
        const CActions* actions = entity->Actions();
        if (!actions)
            return;
        const std::string lights = std::string(actions->GetState("green") ? "green" : "") +
                                   (actions->GetState("red") ? "red" : "");
        if (Found.lights.empty() || Found.lights.back() != lights)
            Found.lights.push_back(lights);
        if (Found.lights.size() >= 4)
            Quit_Requested = true;
    }
};

void Build_Script(GameApplication&, bool) {
    new Traffic_Script;
}

} // namespace

TEST(TrafficLightsRun, TheLampOfTheCrossroadSwitchesItsEntitysLightsInTheRunningGame) {
    test::Temp_Data_Root root;
    Write_Test_City(root);
    Log_Set_File(root.Host("engine.log").c_str());
    Log_Set_Stdout(false);
    GameSettings& s = Settings();
    s.World.Assign_Text("Data\\Models\\test_city.tkw");
    s.AIWorldFile.Assign_Text("Data\\AI\\universe.txt");
    s.PlayerX = 2, s.PlayerY = 3, s.PlayerZ = 1.5f;
    s.FullScreen = 0, s.Logo = 0, s.Sound = 0, s.InitialConsole = 0;
    s.InitialMenu = 0; // the run starts in the city
    s.ScreenWidth = 320, s.ScreenHeight = 240, s.TrueColor = 1;
    Install_Engine_Services();
    Found = Seen();
    const std::string failure = test::Play_In_Main_Window("traffic lights", 320, 240, Build_Script);
    const std::string log = root.Read_File("engine.log");
    ASSERT_EQ(failure, "") << log;
    EXPECT_TRUE(Found.started) << "the game's start-up started the traffic lights";
    EXPECT_TRUE(Found.linked) << log;
    ASSERT_GE(Found.lights.size(), 4u) << "frames: " << Found.frames;
    // The lamp turns from green to red and back, one colour at a time.
    for (size_t i = 0; i < Found.lights.size(); ++i)
        EXPECT_TRUE(Found.lights[i] == "green" || Found.lights[i] == "red")
            << i << ": '" << Found.lights[i] << "'";
    EXPECT_NE(log.find("Reset traffic lights"), std::string::npos);
}
