// The steps the end-to-end runs' scripts share: the start of a script's frame, typing a console
// line one key a frame, taking screenshots and waiting for them, finding objects by their names,
// and the run of the executable's body on a demo folder made for one test.
#pragma once

#ifndef MAKE_DEMO_EXECUTABLE
#error "MAKE_DEMO_EXECUTABLE must name the demo folder tool"
#endif

#include "main_window_run.h"

#include "camera/camera_free.h"
#include "console/console.h"
#include "kernel/base_server.h"
#include "kernel/execute_object.h"
#include "kernel/game_application.h"
#include "kernel/shell.h"
#include "people/npc.h"
#include "people/player.h"
#include "render/d3d_render_device.h"
#include "support/test_support.h"
#include "sys/data_path.h"
#include "sys/input_devices.h"
#include "vehicles/car_entity.h"
#include "world/placed_entities.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace test {

// The people of the pavement lose their brains and stand (they walk the walkways otherwise),
// for runs that need the street undisturbed.
inline void Still_The_People() {
    for (auto& [key, entry] : Placed_Entity_Map())
        if (auto* npc = dynamic_cast<HumanEntity*>(entry.entity); npc && npc->Controller()) {
            npc->Set_Controller(nullptr);
            npc->state &= ~HUMAN_PROGRAM;
            npc->Stop();
        }
}

// The game object's step builder that makes one script object of type Script.
template <class Script> void Build_Script(GameApplication&, bool) {
    new Script;
}

// The start of a script's frame: counts it in `frames`. Returns the console, or null once the
// run gives up (no console, or more than `limit` frames): the game is then asked to quit.
inline CConsole* Script_Frame(int& frames, int limit) {
    ++frames;
    CConsole* console = Console_Instance;
    if (!console || frames > limit) {
        Quit_Requested = true;
        return nullptr;
    }
    return console;
}

// The console's text, oldest line first; empty without a console.
inline std::string Scrollback(const CConsole* console) {
    std::string text;
    for (int i = console ? console->Line_Count() - 1 : -1; i >= 0; --i)
        text += console->Line(i).Text();
    return text;
}

// Script_Frame that keeps the console's text (Scrollback) in `scrollback` on every frame once
// the run has given up.
inline CConsole* Script_Frame(int& frames, int limit, std::string& scrollback) {
    CConsole* console = Script_Frame(frames, limit);
    if (!console)
        scrollback = Scrollback(Console_Instance);
    return console;
}

// The local player on a script's frame, with `seen` set to whether it is there; null on a frame
// without one (the script waits for it).
inline CHand* Script_Player(bool& seen) {
    CHand* player = CHand::Local();
    seen = player != nullptr;
    return player;
}

// The first steps of a run that looks down before it acts, one call a frame with the player:
// once the console has stood closed for more than `settle` frames, the player's view is tilted
// with the mouse (View_Tilt, `pixels` a motion) until its direction's z has come to `target`.
// True on the frame it is there and from then on; Settling while it waits for the console.
class Settled_Tilt {
  public:
    Settled_Tilt(float target, int pixels, int settle = 10)
        : target(target), pixels(pixels), settle(settle) {}
    bool There(const CConsole& console, const CHand& player) {
        switch (step) {
        case 0:
            if (console.State() == CONSOLE_CLOSED && ++settled > settle)
                step = 1;
            return false;
        case 1: {
            Vector3D eye, direction;
            player.GetPointAhead(eye, direction);
            if (!tilt.Step(direction.z, target, pixels))
                return false;
            step = 2;
            return true;
        }
        default:
            return true;
        }
    }
    bool Settling() const { return step == 0; }

  private:
    View_Tilt tilt;
    float target;
    int pixels, settle, settled = 0, step = 0;
};

// Types a console line as a typist would: Open presses the CONSOLE key; then, a step a frame,
// once the console is open the line's keys (Console_Line_Keys) and Enter are pressed one key a
// frame, a shifted key with its Shift press and release in the same frame.
class Console_Typist {
  public:
    explicit Console_Typist(std::string letters) : letters(std::move(letters)) {}
    void Open() { Press_Key(SCANCODE_GRAVE); }
    // One frame's step after Open; true from the frame after the one that pressed Enter on.
    bool Typed(const CConsole& console) {
        if (!opened) {
            if (console.State() == CONSOLE_OPEN) {
                opened = true;
                keys = Console_Line_Keys(letters);
            }
            return false;
        }
        if (keys.empty())
            return true;
        Press_Key(keys.front().scancode, keys.front().shift);
        keys.erase(keys.begin());
        return false;
    }
    // The console was seen open.
    bool Opened() const { return opened; }

  private:
    std::string letters;
    bool opened = false;
    std::vector<Typed_Key> keys;
};

// Types one console line and closes the console after it, one step a frame: once the console
// has stood closed for more than `settle` frames it is opened with the CONSOLE key and the line
// is typed (Console_Typist); on the frame after the one that pressed Enter the CONSOLE key is
// pressed again. True on that frame and from then on (the console may still be closing).
class Console_Line_Typist {
  public:
    Console_Line_Typist(std::string letters, int settle)
        : typist(std::move(letters)), settle(settle) {}
    bool Typed_And_Closing(const CConsole& console) {
        switch (step) {
        case 0:
            if (console.State() == CONSOLE_CLOSED && ++settled > settle) {
                typist.Open();
                step = 1;
            }
            return false;
        case 1:
            if (!typist.Typed(console))
                return false;
            Press_Key(SCANCODE_GRAVE);
            step = 2;
            return true;
        default:
            return true;
        }
    }

  private:
    Console_Typist typist;
    int settle, settled = 0, step = 0;
};

// Makes the free camera through the console, one step a frame: once the console has closed
// after "GO!" it is opened with the CONSOLE key, "camerafree" and Enter are typed one key a
// frame, and once the camera exists the console is closed again.
class Free_Camera_Typist {
  public:
    // One frame's step; true once the console is closed with the camera made.
    bool Step(const CConsole& console) {
        switch (step) {
        case 0:
            if (console.State() == CONSOLE_CLOSED) {
                typist.Open();
                step = 1;
            }
            return false;
        case 1:
            if (typist.Typed(console) && Free_Camera()) {
                camera_made = true;
                Press_Key(SCANCODE_GRAVE);
                step = 2;
            }
            return false;
        default:
            return console.State() == CONSOLE_CLOSED;
        }
    }
    bool Camera_Made() const { return camera_made; }

  private:
    Console_Typist typist{"camerafree"};
    int step = 0;
    bool camera_made = false;
};

// Asks the render device for a screenshot of this frame (none without a device), counted in
// `shots` (the device writes it into SCREENSHOT_FOLDER, see Screenshots).
inline void Request_Screenshot(int& shots) {
    if (Render_Device)
        Render_Device->screenshot_request = 1;
    ++shots;
}
inline void Request_Screenshot() {
    int uncounted = 0;
    Request_Screenshot(uncounted);
}

// The screenshots of a run, which the device writes into SCREENSHOT_FOLDER of the data root:
// Take presses the SNAPSHOT key; Written is true once the folder holds every one asked for.
class Screenshots {
  public:
    void Take() {
        Press_Key(SCANCODE_PRINTSCREEN);
        ++asked;
    }
    bool Written() const { return Screenshot_Count(folder) == asked; }
    // The step after the last Take: once it is written, F10 closes the window (pressed once).
    // True from then on.
    bool Close_Once_Written() {
        if (!closed && Written()) {
            Press_Key(SCANCODE_F10);
            closed = true;
        }
        return closed;
    }

  private:
    std::string folder = sys::Data_Root() + "/" + SCREENSHOT_FOLDER;
    int asked = 0;
    bool closed = false;
};

// Every state of a list of placed things has its thing found (its `found` is set).
template <class State> bool All_Found(const std::vector<State>& states) {
    for (const State& s : states)
        if (!s.found)
            return false;
    return true;
}

// The objects of type T in the current kernel whose names end with `tail`, in the kernel's order.
template <class T> std::vector<T*> Objects_Named_Ending(const std::string& tail) {
    struct Search {
        const std::string& tail;
        std::vector<T*> found;
    } search{tail, {}};
    if (Base_server* kernel = Current_Kernel())
        kernel->For_Each_Object(
            [](ExecuteObject* object, void* context) {
                auto* s = static_cast<Search*>(context);
                auto* t = dynamic_cast<T*>(object);
                const std::string name = t ? t->Name().Text() : "";
                if (t && name.size() >= s->tail.size() &&
                    name.compare(name.size() - s->tail.size(), s->tail.size(), s->tail) == 0)
                    s->found.push_back(t);
            },
            &search);
    return search.found;
}

// The object of the current kernel with that name that is not being deleted, or null.
inline ExecuteObject* Live_Object_Named(const char* name) {
    Base_server* kernel = Current_Kernel();
    ExecuteObject* object = kernel ? kernel->Find_Execute_By_Name(name) : nullptr;
    return object && !object->Has_Flags(EXEC_DELETED) ? object : nullptr;
}

// The file of an engine name (resolved under the data folder) exists, is a regular file and is
// not empty.
inline bool Host_File_Exists(const char* engine_name) {
    std::string host;
    struct stat st;
    return sys::Resolve_Data_Path(engine_name, host) && stat(host.c_str(), &st) == 0 &&
           S_ISREG(st.st_mode) && st.st_size > 0;
}

// The last of them, or null.
template <class T> T* Last_Named_Ending(const std::string& tail) {
    const std::vector<T*> found = Objects_Named_Ending<T>(tail);
    return found.empty() ? nullptr : found.back();
}

// A run of the executable's own body (Run_Program) on a demo folder made for one test: the
// folder is made at construction with `settings` appended to its settings file (a fatal failure
// of the test when make_demo fails); Play runs it with a script, expects exit code 0 and keeps
// the engine log.
inline uint32_t& Recorded_Clock() {
    static uint32_t ms = 0;
    return ms;
}

// Takes the player into the parked car standing at a place (or into the car given), one call a
// frame: finds the car, stands the player beside its left door, presses the use key (Enter) 30
// frames later and waits, at most 300 frames, until the player drives it.
class Car_Boarding {
  public:
    enum Result { RUNNING, SEATED, FAILED };
    explicit Car_Boarding(const Vector3D& place_) : place(place_) {}
    explicit Car_Boarding(CarEntity& given) : car(&given), place_unset(true) {}
    Result Step(CHand& player) {
        switch (stage) {
        case 0:
            if (!car)
                car = dynamic_cast<CarEntity*>(Placed_Entity_At(place, 2.0f, 3.0f));
            if (!car)
                return FAILED;
            Stand_Beside_Left_Door(player, *car);
            if (place_unset) {
                // A car given may head any way: the player faces its side.
                const Vector3D left = car->fields.orientation.Column(1);
                player.fields.orientation = Matrix3D::Rotation_Z(std::atan2(-left.y, -left.x));
            }
            stage = 1;
            return RUNNING;
        case 1:
            if (++waited > 30) {
                Press_Key(SCANCODE_RETURN);
                waited = 0;
                stage = 2;
            }
            return RUNNING;
        default:
            if (player.Parent() == car && car->Player_Drives())
                return SEATED;
            return ++waited > 300 ? FAILED : RUNNING;
        }
    }
    CarEntity* car = nullptr;

  private:
    Vector3D place;
    bool place_unset = false;
    int stage = 0, waited = 0;
};

// Car_Boarding for the runs that drive the parked car off at once, one call a frame: once the
// player is seated the forward key (UP) goes down and stays held; when the boarding fails F10
// closes the window. `car_found` and `seated` are set as they become known. The boarding's
// result.
inline Car_Boarding::Result Board_To_Drive(Car_Boarding& boarding, CHand& player, bool& car_found,
                                           bool& seated) {
    const Car_Boarding::Result result = boarding.Step(player);
    if (result == Car_Boarding::SEATED) {
        car_found = seated = true;
        sys::Script_Push_SDL_Key(SCANCODE_UP, true);
    } else if (result == Car_Boarding::FAILED) {
        car_found = boarding.car != nullptr;
        Press_Key(SCANCODE_F10);
    }
    return result;
}

class Demo_Run {
  public:
    explicit Demo_Run(const std::string& settings = "") {
        Make_Demo_Folder_With_Log(root);
        if (!settings.empty())
            std::ofstream(root.Host("zentrapo.ini"), std::ios::app) << settings;
    }
    const std::string& Play(int width, int height, Entity_Step_Builder script) {
        const int code =
            Run_Demo_Program(root, width, height, script, log, initial_menu, start_traffic);
        EXPECT_EQ(code, 0) << log;
        return log;
    }
    // Play under recorded input (the input layer's scripted source) with the game's clock a
    // fake one that advances RECORDED_FRAME_MS at every reading from 0, so that every run sees
    // the same frames.
    const std::string& Play_Recorded(int width, int height, Entity_Step_Builder script) {
        Game_Services& services = Game_Service_Hooks();
        const auto saved_clock = services.milliseconds;
        Recorded_Clock() = 0;
        services.milliseconds = [] { return Recorded_Clock() += RECORDED_FRAME_MS; };
        sys::Use_Scripted_Input(true);
        Play(width, height, script);
        sys::Use_Scripted_Input(false);
        services.milliseconds = saved_clock;
        return log;
    }
    static constexpr uint32_t RECORDED_FRAME_MS = 33;
    // The host path of the device's screenshot folder.
    std::string Screens() const { return root.Host(SCREENSHOT_FOLDER); }

    Temp_Data_Root root;
    std::string log;
    // The game opens on the main menu (the demo's own setting); the runs start in the city
    // unless they set it.
    bool initial_menu = false;
    // The demo's start traffic (data/ai/traffic.ini) stays for the run.
    bool start_traffic = false;
};

} // namespace test
