// Plays the game in the main window, headless and in-process, with a script object made by the
// game object's first creation step; shared by the end-to-end tests that drive a running game.
#pragma once

#include "Main/main_window.h"

#include "camera/camera_free.h"
#include "console/console.h"
#include "core/error.h"
#include "core/log.h"
#include "core/settings.h"
#include "entity/model_entity.h"
#include "kernel/base_server.h"
#include "kernel/game_application.h"
#include "kernel/shell.h"
#include "model/model.h"
#include "render/d3d_render_device.h"
#include "support/test_support.h"
#include "support/test_world.h"
#include "sys/input_devices.h"
#include "sys/window.h"
#include "world/placed_entities.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace test {

// SDL's scan codes (USB HID usage numbers) of the keys the end-to-end tests press.
constexpr int SCANCODE_A = 4;
constexpr int SCANCODE_1 = 30; // then 2 to 9; 0 is SCANCODE_0
constexpr int SCANCODE_0 = 39;
constexpr int SCANCODE_RETURN = 40;
constexpr int SCANCODE_UP = 82; // the forward key
constexpr int SCANCODE_SPACE = 44;
constexpr int SCANCODE_GRAVE = 53;       // the CONSOLE action's default key
constexpr int SCANCODE_F7 = 64;          // COMMON_QUICK_SAVE's default key
constexpr int SCANCODE_F8 = 65;          // COMMON_QUICK_LOAD's default key
constexpr int SCANCODE_F10 = 67;         // the main window's close key
constexpr int SCANCODE_PRINTSCREEN = 70; // "SYSRQ", the SNAPSHOT action's default key
constexpr int SCANCODE_KP_7 = 95;
constexpr int SCANCODE_LSHIFT = 225;

// A press and a release pushed onto SDL's event queue, the path a real key takes; with shift,
// the left Shift key is pressed before and released after, all at once (typed faster than the
// game handles keys).
inline void Press_Key(int scancode, bool shift = false) {
    if (shift)
        sys::Script_Push_SDL_Key(SCANCODE_LSHIFT, true);
    sys::Script_Push_SDL_Key(scancode, true);
    sys::Script_Push_SDL_Key(scancode, false);
    if (shift)
        sys::Script_Push_SDL_Key(SCANCODE_LSHIFT, false);
}

// Tilts the view with the mouse through the window layer, one motion of `pixels` a frame,
// until the view's z has come to `target`: down to it when the first step finds the view above
// it, else up to it. The view tells which way the mouse tilts it (the input arrives a few frames
// late): once it goes the wrong way, the other way. Step is true once it is there.
struct View_Tilt {
    bool Step(float view_z, float target, int pixels) {
        if (frames == 0)
            down = view_z > target;
        if (down ? view_z <= target : view_z >= target)
            return true;
        if (frames++ == 0)
            start_z = view_z;
        else if (sense > 0 && (down ? view_z > start_z + 0.05f : view_z < start_z - 0.05f))
            sense = -sense;
        sys::Script_Push_SDL_Mouse_Motion(0, (down ? sense : -sense) * pixels);
        return false;
    }
    int frames = 0, sense = 1;
    bool down = true;
    float start_z = 0;
};

// A key of a typed console line: its scan code, and whether Shift is held with it.
struct Typed_Key {
    int scancode;
    bool shift;
};

// The keys that type a console line (US layout: lower-case letters, digits, blanks, "-", ".",
// ",", "(" and ")"; "\n" presses Enter), then Enter. Any other character fails the test.
inline std::vector<Typed_Key> Console_Line_Keys(const std::string& text) {
    std::vector<Typed_Key> keys;
    for (char c : text) {
        if (c >= 'a' && c <= 'z')
            keys.push_back({SCANCODE_A + (c - 'a'), false});
        else if (c >= '1' && c <= '9')
            keys.push_back({30 + (c - '1'), false});
        else if (c == '0' || c == ')')
            keys.push_back({39, c == ')'});
        else if (c == '(')
            keys.push_back({38, true});
        else if (c == ' ' || c == '-' || c == '.' || c == ',' || c == '\n')
            keys.push_back({c == ' '   ? 44
                            : c == '-' ? 45
                            : c == '.' ? 55
                            : c == ',' ? 54
                                       : 40,
                            false});
        else
            ADD_FAILURE() << "no key types '" << c << "'";
    }
    keys.push_back({SCANCODE_RETURN, false});
    return keys;
}

// The free camera of the current kernel, or null.
inline CameraFree* Free_Camera() {
    Base_server* kernel = Current_Kernel();
    return kernel ? dynamic_cast<CameraFree*>(kernel->Find_Execute_By_Name(FREE_CAMERA_NAME))
                  : nullptr;
}

// The camera began at the player start (it looks along +x there) and moved by `presses`
// presses of numpad 7.
inline void Expect_Flown_Forward(const Vector3D& start, const Vector3D& end, int presses,
                                 const GameSettings& s) {
    EXPECT_NEAR(start.x, s.PlayerX, 1e-4f);
    EXPECT_NEAR(start.y, s.PlayerY, 1e-4f);
    EXPECT_NEAR(start.z, s.PlayerZ, 1e-4f);
    EXPECT_NEAR(end.x - start.x, float(presses) * FREE_CAMERA_MOVE_STEP, 1e-3f);
    EXPECT_NEAR(end.y, start.y, 1e-4f);
    EXPECT_NEAR(end.z, start.z, 1e-4f);
}

// A 24-bit uncompressed TGA as rows of 0xRRGGBB, top row first; empty when it is no such file.
inline std::vector<uint32_t> Read_Tga(const std::string& path, int& width, int& height) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (b.size() < 18 || b[2] != 2 || b[16] != 24)
        return {};
    width = b[12] | b[13] << 8;
    height = b[14] | b[15] << 8;
    const size_t start = 18 + b[0];
    if (b.size() < start + size_t(width) * size_t(height) * 3)
        return {};
    const bool top_first = (b[17] & 0x20) != 0;
    std::vector<uint32_t> pixels(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const size_t i = start + (size_t(y) * size_t(width) + size_t(x)) * 3;
            const int row = top_first ? y : height - 1 - y;
            pixels[size_t(row) * size_t(width) + size_t(x)] =
                uint32_t(b[i + 2]) << 16 | uint32_t(b[i + 1]) << 8 | b[i];
        }
    return pixels;
}

// The number of pixels at which two pictures of the same size differ (the shorter one's
// length when the sizes differ).
inline int Differing_Pixels(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    int differing = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        differing += a[i] != b[i];
    return differing;
}

// The first two screenshots of a host folder ("screen1.tga", "screen2.tga") are width x height
// and more than 1 / divisor of their pixels differ.
inline void Expect_First_Screenshots_Differ(const std::string& folder, int width, int height,
                                            int divisor = 20) {
    int w1 = 0, h1 = 0, w2 = 0, h2 = 0;
    const std::vector<uint32_t> first = Read_Tga(folder + "/screen1.tga", w1, h1);
    const std::vector<uint32_t> second = Read_Tga(folder + "/screen2.tga", w2, h2);
    ASSERT_EQ(w1, width);
    ASSERT_EQ(w2, width);
    ASSERT_EQ(h1, height);
    ASSERT_EQ(h2, height);
    EXPECT_GT(Differing_Pixels(first, second), int(first.size()) / divisor);
}

// The screenshots ("screen*") the device has written into a host folder.
inline int Screenshot_Count(const std::string& folder) {
    std::error_code error;
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        count += entry.path().filename().string().rfind("screen", 0) == 0;
    return count;
}

// The same for the run's screenshots in the root's SCREENSHOT_FOLDER.
inline void Expect_Screenshots_Differ(const Temp_Data_Root& root, int width, int height,
                                      int divisor) {
    Expect_First_Screenshots_Differ(root.Host(SCREENSHOT_FOLDER), width, height, divisor);
}

#ifdef MAKE_DEMO_EXECUTABLE
// Makes the demo data folder in the root with the real make_demo tool and points the log at
// the root's engine.log (off standard output).
inline void Make_Demo_Folder_With_Log(Temp_Data_Root& root) {
    const std::string make = std::string(MAKE_DEMO_EXECUTABLE) + " " + root.Path() + " > " +
                             root.Host("make_demo.txt") + " 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0) << root.Read_File("make_demo.txt");
    Log_Set_File(root.Host("engine.log").c_str());
    Log_Set_Stdout(false);
}
#endif

// Runs the executable's own body (Run_Program) in-process on the demo folder in the root: the
// demo's settings file gets a small window, a quick console and whether the game opens on the
// main menu appended (read after the demo's lines: the last value of a key stands; the runs
// start in the city unless they ask for the menu), the script's step builder is installed and
// the keyboard focus stood in for during the run, and all is put back afterwards. Returns the
// exit code and the engine log's text; the log is then pointed at /dev/null, since the
// allocator logs its statistics at process end once the log was started (not into the removed
// root, the working directory or the test's output).
// The random seed of the demo runs' games: one seed for every run, so that a run sees the same
// people, cars and walks every time (the machine's load still changes the frames' lengths).
inline uint32_t& Demo_Run_Seed() {
    static uint32_t seed = 1;
    return seed;
}

inline int Run_Demo_Program(Temp_Data_Root& root, int width, int height, Entity_Step_Builder script,
                            std::string& log, bool initial_menu = false,
                            bool start_traffic = false) {
    // The demo's start traffic only in the runs that ask for it: the others want the streets
    // as they script them.
    if (!start_traffic)
        std::remove(root.Host("data/ai/traffic.ini").c_str());
    std::ofstream(root.Host("zentrapo.ini"), std::ios::app)
        << "ScreenWidth = " << width << "\nScreenHeight = " << height
        << "\nConsoleOpenTime = 0.1\nInitialMenu = " << (initial_menu ? 1 : 0) << "\n";
    Entity_Step_Builder previous = Set_Entity_Step_Builder(ENTITY_STEP_MODEL_LABELS, script);
    sys::Script_Focus(true);
    Game_Services& services = Game_Service_Hooks();
    const auto kept_seed = services.random_seed;
    services.random_seed = [] { return Demo_Run_Seed(); };
    // No settings file stands beside this executable: the demo's one is chosen.
    const int code = Run_Program(root.Host("game").c_str(), 0);
    services.random_seed = kept_seed;
    sys::Script_Reset();
    Set_Entity_Step_Builder(ENTITY_STEP_MODEL_LABELS, previous);
    Quit_Requested = false;
    log = root.Read_File("engine.log");
    Log_Set_File("/dev/null");
    return code;
}

// Points the log at the root's engine.log (off standard output) and sets a small headless game
// on the test world: windowed 320 x 240 in true colour, without the intro, sound or an open
// console.
inline void Use_Test_World_Game(const Temp_Data_Root& root) {
    Log_Set_File(root.Host("engine.log").c_str());
    Log_Set_Stdout(false);
    GameSettings& s = Settings();
    s.World.Assign_Text(TEST_WORLD);
    s.FullScreen = 0, s.Logo = 0, s.Sound = 0, s.InitialConsole = 0;
    s.ScreenWidth = 320, s.ScreenHeight = 240, s.TrueColor = 1;
}

// Runs the main window until the game quits; returns the text of an engine error that ended it,
// empty when it ended by a quit. The script's step builder, the quit flag, the window system and
// the log (which the caller pointed at its file) are put back afterwards.
inline std::string Play_In_Main_Window(const char* title, int width, int height,
                                       Entity_Step_Builder script) {
    Entity_Step_Builder previous = Set_Entity_Step_Builder(ENTITY_STEP_MODEL_LABELS, script);
    Quit_Requested = false;
    std::string failure;
    try {
        MainWindow* window = new MainWindow(title, width, height, 0, false);
        Main_Window = window;
        window->Run();
        delete window;
    } catch (const Engine_Error& e) {
        failure = e.Text();
    }
    Main_Window = nullptr;
    Quit_Requested = false;
    Set_Entity_Step_Builder(ENTITY_STEP_MODEL_LABELS, previous);
    sys::Window_System_Shutdown();
    Log_Set_File(nullptr);
    Log_Set_Stdout(true);
    return failure;
}

// The placed entity standing at a place (x and y within xy, its height within z), and its
// placement key; null when there is none.
inline Model_Entity_class* Placed_Entity_At(const Vector3D& place, float xy, float z,
                                            uint32_t* key = nullptr) {
    for (auto& [k, entry] : Placed_Entity_Map()) {
        auto* entity = dynamic_cast<Model_Entity_class*>(entry.entity);
        if (!entity)
            continue;
        const Vector3D& at = entity->fields.position;
        if (std::fabs(at.x - place.x) < xy && std::fabs(at.y - place.y) < xy &&
            std::fabs(at.z - place.z) < z) {
            if (key)
                *key = k;
            return entity;
        }
    }
    return nullptr;
}

// Puts a walker beside a car's left door (1.8 units out along the car's left axis, 1 unit above
// the car's position), turned toward the door, in the car's space.
inline void Stand_Beside_Left_Door(Model_Entity_class& walker, Model_Entity_class& car) {
    const Vector3D left = car.fields.orientation.Column(1);
    Vector3D at = car.fields.position + left * 1.8f;
    at.z = car.fields.position.z + 1.0f;
    walker.fields.position = at;
    walker.fields.orientation = Matrix3D::Rotation_Z(-1.5707963f);
    static_cast<Space_Entity_class&>(walker).Set_Position(at, walker.Sphere().radius,
                                                          Space_Entity_class::Get_Space(&car));
}

// The lowest point of an entity's model box in the world.
inline float Model_Box_Bottom(Model_Entity_class& entity) {
    Box3D box;
    Box3D::Transform(box, entity.Model()->bounds, entity.fields.orientation,
                     entity.fields.position);
    return box.min.z;
}

} // namespace test
