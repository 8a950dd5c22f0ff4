// End to end: the executable's own run (Run_Program) in-process on the demo folder, keys pushed
// onto SDL's event queue. Once the console has closed after "GO!", it is opened and a script of
// lines is typed one key a frame: money and a teleport for the player, a bandit and a car where the
// player looks, a model file's name three times, the listing and the colours of the console
// models, the screen size (the device rebuilt), the AI world check, the test light, then a
// save and a load of the city. The scrollback of the whole script is compared with its
// committed text (kernel ids and entity counts shown as <id> and <n>), and the game's state is
// checked beside it: the frame meter from the start-up, the money, the place, the spawns, the
// models' tints, the rebuilt screen, the saved game written and read back with as many entities.
#include "Main/main_window.h"
#include "run_steps.h"

#include "console/console.h"
#include "devtools/collision_tests.h"
#include "devtools/fps_meter.h"
#include "entity/model_entity.h"
#include "kernel/base_server.h"
#include "kernel/game_application.h"
#include "people/npc.h"
#include "people/player.h"
#include "render/render_device.h"
#include "support/test_support.h"
#include "vehicles/car_entity.h"

#include "sys/data_path.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

namespace {

constexpr int WIDTH = 320, HEIGHT = 240;
constexpr int FRAME_LIMIT = 4000;
constexpr int FRAMES_BETWEEN_LINES = 6;
constexpr int FRAMES_AFTER_SAVE = 15;

struct Run_Result {
    std::string startup, script_text;
    bool meter = false, light_entries = false;
    float money = 0, displayed_fps = 0;
    Vector3D teleported;
    int bandits = 0, cars = 0, console_models = 0, tinted = 0;
    int screen_width = 0, screen_height = 0;
    bool saved = false, map_written = false;
    int frames = 0;
};
Run_Result Result;

int Count_Summoned(bool (*is)(ExecuteObject*)) {
    int n = 0;
    if (Base_server* kernel = Current_Kernel())
        for (ExecuteObject* list : {kernel->First_Awake(), kernel->First_Sleeping()})
            for (ExecuteObject* o = list; o; o = Base_server::Next_In_List(o))
                if (is(o) && std::string(o->Name().Text()).find(" (summoned)") != std::string::npos)
                    ++n;
    return n;
}

// The lines of the script; "paintmodel" takes the kernel id of the first console model.
std::vector<std::string> Script_Lines(const CConsole& console) {
    const std::string first_model_id =
        console.console_models.Count() > 0 ? std::to_string(console.console_models[0]->Id()) : "0";
    return {"cash 1000",
            "teleport 10 20 3",
            "bandit",
            "car",
            "crate",
            "crate",
            "crate",
            "conmodels",
            "paintconmodel 0 (300,-1,5)",
            "paintmodel " + first_model_id + " (300,-1,5)",
            "screenwidth 400",
            "screenheight 300",
            "calculatez -1",
            "lightr 10",
            "lightr",
            "save 0.sav",
            "load 0.sav"};
}

class Devtools_Script : public ExecuteObject {
  public:
    Devtools_Script() : ExecuteObject(10, "devtools script") {}
    void Execute(float) override {
        CConsole* console = test::Script_Frame(Result.frames, FRAME_LIMIT);
        if (!console)
            return;
        if (CHand* player = CHand::Local())
            player->look_pitch = -0.5f;
        switch (step) {
        case 0:
            if (Result.startup.empty())
                Result.startup = test::Scrollback(console);
            if (console->State() == CONSOLE_CLOSED && CHand::Local()) {
                test::Press_Key(test::SCANCODE_GRAVE);
                step = 1;
            }
            break;
        case 1:
            if (console->State() == CONSOLE_OPEN) {
                start_lines = console->Line_Count();
                step = 2;
            }
            break;
        case 2:
            Type_Script(*console);
            break;
        default:
            break;
        }
    }

  private:
    void Type_Script(CConsole& console) {
        if (!keys.empty()) {
            test::Press_Key(keys.front().scancode, keys.front().shift);
            keys.erase(keys.begin());
            return;
        }
        if (wait > 0) {
            --wait;
            return;
        }
        const std::vector<std::string> lines = Script_Lines(console);
        if (next < lines.size()) {
            const bool saving = lines[next].rfind("save", 0) == 0;
            const bool loading = lines[next].rfind("load", 0) == 0;
            if (loading)
                Check_Before_Load(console);
            keys = test::Console_Line_Keys(lines[next]);
            wait = saving || loading ? FRAMES_AFTER_SAVE : FRAMES_BETWEEN_LINES;
            ++next;
            return;
        }
        Result.script_text = test::Scrollback(&console);
        Result.displayed_fps = Displayed_FPS;
        Result.light_entries = console.Find_Entry("LightR") && console.Find_Entry("LightB");
        Base_server* kernel = Current_Kernel();
        Result.meter = kernel && kernel->Find_Execute_By_Name(FPS_METER_NAME);
        Result.map_written = Write_Collision_Map();
        Quit_Requested = true;
        step = 3;
    }
    // Before the load: what the script made so far.
    void Check_Before_Load(CConsole& console) {
        if (CHand* player = CHand::Local()) {
            Result.money = player->GetMoney();
            Result.teleported = player->fields.position;
        }
        Result.bandits = Count_Summoned(
            [](ExecuteObject* o) { return HumanEntity::From_Execute(o) != nullptr; });
        Result.cars = Count_Summoned([](ExecuteObject* o) {
            return dynamic_cast<CarEntity*>(Model_Entity_class::From_Execute(o)) != nullptr;
        });
        Result.console_models = console.console_models.Count();
        for (ExecuteObject* m : console.console_models)
            if (Model_Entity_class* e = Model_Entity_class::From_Execute(m)) {
                uint8_t r = 0, g = 0, b = 0;
                e->GetColor(r, g, b);
                Result.tinted += r == 44 && g == 255 && b == 5;
            }
        if (Render_Device) {
            Result.screen_width = Render_Device->Get_Screen_Width();
            Result.screen_height = Render_Device->Get_Screen_Height();
        }
        std::string host;
        struct stat st;
        Result.saved =
            sys::Resolve_Data_Path("0.sav", host) && stat(host.c_str(), &st) == 0 && st.st_size > 0;
    }

    int step = 0;
    int start_lines = 0;
    size_t next = 0;
    int wait = 0;
    std::vector<test::Typed_Key> keys;
};

// The echo of the script's first line (the console spells a known name as it is registered).
constexpr char FIRST_ECHO[] = ">Cash 1000";

// The script's part of the scrollback, with the numbers that change with everything else the
// game makes (kernel ids, entity counts) written as <id> and <n>.
std::string Script_Part(const std::string& scrollback) {
    std::string text = scrollback.substr(scrollback.find(FIRST_ECHO));
    text = std::regex_replace(text, std::regex(">PaintModel [0-9]+ "), ">PaintModel <id> ");
    text =
        std::regex_replace(text, std::regex("(Saving|Loading) [0-9]+ entities"), "$1 <n> entities");
    return text;
}

// The committed pictures are run-length coded TGA files (type 10, 24 bits, bottom row first):
// packets of a count byte (bit 7 set: one pixel repeated (count & 0x7f) + 1 times; clear: that
// many + 1 pixels as they are) and their pixels.
std::string Run_Length_Tga(const std::vector<uint32_t>& top_first, int width, int height) {
    std::string out(18, '\0');
    out[2] = 10;
    out[12] = char(width & 255), out[13] = char(width >> 8);
    out[14] = char(height & 255), out[15] = char(height >> 8);
    out[16] = 24;
    std::vector<uint32_t> pixels;
    for (int y = height - 1; y >= 0; --y)
        pixels.insert(pixels.end(), top_first.begin() + ptrdiff_t(y) * width,
                      top_first.begin() + ptrdiff_t(y + 1) * width);
    auto put = [&](uint32_t p) {
        out += char(p & 255);
        out += char((p >> 8) & 255);
        out += char((p >> 16) & 255);
    };
    for (size_t i = 0; i < pixels.size();) {
        size_t run = 1;
        while (i + run < pixels.size() && run < 128 && pixels[i + run] == pixels[i])
            ++run;
        if (run > 1) {
            out += char(0x80 | (run - 1));
            put(pixels[i]);
            i += run;
            continue;
        }
        size_t raw = 1;
        while (i + raw < pixels.size() && raw < 128 &&
               (i + raw + 1 >= pixels.size() || pixels[i + raw] != pixels[i + raw + 1]))
            ++raw;
        out += char(raw - 1);
        for (size_t k = 0; k < raw; ++k)
            put(pixels[i + k]);
        i += raw;
    }
    return out;
}

std::vector<uint32_t> Decoded_Tga(const std::string& b, int& width, int& height) {
    if (b.size() < 18 || b[2] != 10)
        return {};
    width = uint8_t(b[12]) | uint8_t(b[13]) << 8;
    height = uint8_t(b[14]) | uint8_t(b[15]) << 8;
    std::vector<uint32_t> bottom_first;
    auto pixel = [&](size_t at) {
        return at + 3 <= b.size() ? uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 |
                                        uint32_t(uint8_t(b[at + 2])) << 16
                                  : 0u;
    };
    for (size_t at = 18; at < b.size() && bottom_first.size() < size_t(width) * height;) {
        const uint8_t head = uint8_t(b[at++]);
        const size_t n = (head & 0x7f) + 1u;
        for (size_t k = 0; k < n; ++k)
            bottom_first.push_back(pixel((head & 0x80) ? at : at + 3 * k));
        at += (head & 0x80) ? 3 : 3 * n;
    }
    std::vector<uint32_t> top_first;
    for (int y = height - 1; y >= 0 && bottom_first.size() == size_t(width) * height; --y)
        top_first.insert(top_first.end(), bottom_first.begin() + ptrdiff_t(y) * width,
                         bottom_first.begin() + ptrdiff_t(y + 1) * width);
    return top_first;
}

TEST(DevtoolsRun, AConsoleScriptOnTheDemoCityThroughTheRealStartUp) {
    test::Demo_Run run("FPSLimit = 60\n");
    if (HasFatalFailure())
        return;
    Result = Run_Result();
    const std::string& log = run.Play(WIDTH, HEIGHT, test::Build_Script<Devtools_Script>);
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
    ASSERT_NE(Result.script_text.find(FIRST_ECHO), std::string::npos)
        << "frames " << Result.frames << "\n"
        << Result.script_text;
    // The frame meter is made at its start-up step and has a figure by the end.
    EXPECT_NE(Result.startup.find("  FPS info\n"), std::string::npos) << Result.startup;
    EXPECT_TRUE(Result.meter);
    EXPECT_GT(Result.displayed_fps, 0.0f);
    EXPECT_TRUE(Result.light_entries);
    EXPECT_FLOAT_EQ(Result.money, 1000.0f);
    EXPECT_NEAR(Result.teleported.x, 10.0f, 0.01f);
    EXPECT_NEAR(Result.teleported.y, 20.0f, 0.01f);
    EXPECT_EQ(Result.bandits, 1);
    EXPECT_EQ(Result.cars, 1);
    EXPECT_EQ(Result.console_models, 3);
    EXPECT_EQ(Result.tinted, 1) << "ConModel 0 is tinted twice with the same colour";
    EXPECT_EQ(Result.screen_width, 400);
    EXPECT_EQ(Result.screen_height, 300);
    EXPECT_TRUE(Result.saved);
    // The load reads back as many entities as the save wrote.
    std::smatch saved, loaded;
    const std::regex saving("Saving ([0-9]+) entities"), loading("Loading ([0-9]+) entities");
    ASSERT_TRUE(std::regex_search(Result.script_text, saved, saving)) << Result.script_text;
    ASSERT_TRUE(std::regex_search(Result.script_text, loaded, loading)) << Result.script_text;
    EXPECT_EQ(saved[1], loaded[1]);
    test::Expect_Text_Golden(test::Golden_Text_Path(__FILE__, "devtools_console_script.txt"),
                             Script_Part(Result.script_text));

    // The collision map of the demo's ground floor: 400 x 400, as committed.
    ASSERT_TRUE(Result.map_written);
    int width = 0, height = 0;
    const std::vector<uint32_t> map =
        test::Read_Tga(run.root.Host(COLLISION_MAP_FILE), width, height);
    ASSERT_EQ(width, COLLISION_MAP_SIZE);
    ASSERT_EQ(height, COLLISION_MAP_SIZE);
    const std::string golden_path = test::Golden_Text_Path(__FILE__, "demo_collision_map.tga");
    if (std::getenv("UPDATE_GOLDEN"))
        std::ofstream(golden_path, std::ios::binary) << Run_Length_Tga(map, width, height);
    std::ifstream in(golden_path, std::ios::binary);
    ASSERT_TRUE(in) << "missing golden picture " << golden_path;
    const std::string golden((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
    int golden_width = 0, golden_height = 0;
    const std::vector<uint32_t> expected = Decoded_Tga(golden, golden_width, golden_height);
    ASSERT_EQ(expected.size(), map.size()) << golden_path;
    EXPECT_EQ(test::Differing_Pixels(expected, map), 0) << golden_path;
}

} // namespace
