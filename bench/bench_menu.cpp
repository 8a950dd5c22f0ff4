// The main menu's costs:
//   - per mouse move: every item of the menu is an input receiver, so one motion of the mouse
//     reaches the 35 screens of the demo's menu, each element of them and the 73 key rows of
//     the key pages (the input manager hands an analogue action to every receiver). Each
//     iteration delivers one INTERFACE_X and one INTERFACE_Y to all of them;
//   - the missions list of the menu's lists refresh with 50 mission files present: every file
//     is listed and read for its name;
//   - the whole menu's build: every one of the demo's 35 screens made as a grid from its menu
//     description. "ns_per_screen" is the build's cost per screen; its baseline, measured in the
//     same iterations, is opening the same descriptions without building anything, and
//     "ratio" is the build over that baseline.
#include "kernel/base_server.h"
#include "kernel/message.h"
#include "platform/input_action_table.h"
#include "sys/data_path.h"
#include "ui/main_menu.h"
#include "ui/map_mouse.h"
#include "ui/signature_file.h"
#include "ui/ui_font.h"
#include "ui/ui_grid.h"
#include "ui/ui_key_item.h"
#include "ui/ui_list.h"
#include "writers/language_writer.h"
#include "writers/menu_writer.h"

#include <benchmark/benchmark.h>

#include <chrono>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int KEY_ROWS = 73;

void BM_MenuMouseMove(benchmark::State& state) {
    Base_server kernel("bench kernel");
    // The previous kernel is kept so that it can be put back once the screens and key rows are
    // gone.
    Base_server* previous = Current_Kernel();
    Set_Current_Kernel(&kernel);
    Set_Font_List(Font_List_From_Bytes(writers::Demo_Language_Text()));
    CMapMouse cursor(nullptr, nullptr);
    Set_UI_Current_Cursor(&cursor);
    std::vector<std::unique_ptr<CUIGrid>> screens;
    // Borrowed pointers: the screens own their elements, and screens and keys own the rest, so
    // this list must not be used after those vectors are cleared.
    std::vector<ExecuteObject*> receivers{&cursor};
    for (int n = 0; n < MENU_SCREEN_COUNT; ++n) {
        const Menu_Screen_Layout& layout = Menu_Screen_Of(n);
        screens.push_back(std::make_unique<CUIGrid>(layout.rect, nullptr, nullptr, layout.depth));
        SignatureFile file("menu");
        file.OpenBytes(writers::Demo_Screen_Description(n));
        screens.back()->ReadDescription(file);
        // Each screen's elements are listed before the screen itself, which fixes the order of
        // delivery in the timed loop.
        for (int i = 0; i < screens.back()->Element_Count(); ++i)
            receivers.push_back(screens.back()->Element(i));
        receivers.push_back(screens.back().get());
    }
    std::vector<std::unique_ptr<CUIKeyItem>> keys;
    for (int i = 0; i < KEY_ROWS; ++i) {
        // The second coordinate repeats every 30 rows: row 29 gets 390 and row 30 is back at 100.
        keys.push_back(std::make_unique<CUIKeyItem>(
            input_action::MOVE_FORWARD, "Forward",
            UI_Rect{100, 100 + 10.0f * float(i % 30), 500, 110}, 0.0f, 0.1f, uint16_t(UI_SHOWN)));
        receivers.push_back(keys.back().get());
    }
    // One screen is activated and the kernel then runs 40 steps of 0.05, 2.0 in all, before timing
    // starts, so the work of these steps is not measured.
    screens[SCREEN_CAMPAIGN]->Activate();
    for (int i = 0; i < 40; ++i)
        kernel.Execute(0.05f);
    // Both payloads are packed once, ahead of the loop, so an iteration measures delivery and
    // handling but no packing.
    uint8_t x_payload[32], y_payload[32];
    const Message_Arg x_args[] = {Message_Arg(uint32_t(input_action::INTERFACE_X)),
                                  Message_Arg(0.001f)};
    const Message_Arg y_args[] = {Message_Arg(uint32_t(input_action::INTERFACE_Y)),
                                  Message_Arg(-0.001f)};
    // The format "df" has to match the argument array: an unsigned action number, then a float
    // amount.
    Pack_Message_Into(x_payload, sizeof x_payload, "df", x_args, 2);
    Pack_Message_Into(y_payload, sizeof y_payload, "df", y_args, 2);
    const uint32_t code = MESSAGE_IMMEDIATE | MESSAGE_CHANNEL_INPUT;
    // An iteration makes two calls per receiver, and all receivers get the X motion before the
    // first gets the Y motion.
    for (auto _ : state)
        for (const uint8_t* payload : {x_payload, y_payload})
            for (ExecuteObject* r : receivers)
                benchmark::DoNotOptimize(r->Message(code, INPUT_KIND_ANALOG_ACTION, 0, payload));
    state.counters["receivers"] = double(receivers.size());
    // The objects go before the cursor is unset and the font list freed, while the bench kernel is
    // still current. It gets one last step of zero length before the previous kernel returns.
    keys.clear();
    screens.clear();
    Set_UI_Current_Cursor(nullptr);
    Free_Font_List();
    kernel.Execute(0);
    Set_Current_Kernel(previous);
}
BENCHMARK(BM_MenuMouseMove)->Unit(benchmark::kMicrosecond);

constexpr int MISSION_FILES = 50;

void BM_MenuMissionList(benchmark::State& state) {
    char folder_template[] = "/tmp/bench_menu_XXXXXX";
    // The result points into folder_template, so it stays valid for the whole function. On failure
    // nothing global has been changed yet, and the early return has nothing to restore.
    const char* folder = mkdtemp(folder_template);
    if (!folder) {
        state.SkipWithError("no temporary folder");
        return;
    }
    // Held as a string of its own, since the root is replaced on the next line and restored at the
    // end.
    const std::string previous_root = sys::Data_Root();
    sys::Set_Data_Root(folder);
    // An ofstream does not create missing folders, so the path has to exist before the files are
    // written.
    std::filesystem::create_directories(std::string(folder) + "/Data/Missions");
    // Gives m100.mis to m149.mis, names of equal length whose alphabetical order is also their
    // numeric order. Each temporary stream closes its file at the end of the statement, so the
    // files are complete before they are listed.
    for (int i = 0; i < MISSION_FILES; ++i)
        std::ofstream(std::string(folder) + "/Data/Missions/m" + std::to_string(100 + i) + ".mis")
            << writers::Mission_File_Text("Errand " + std::to_string(i));
    Base_server kernel("bench kernel");
    Base_server* previous = Current_Kernel();
    Set_Current_Kernel(&kernel);
    Set_Font_List(Font_List_From_Bytes(writers::Demo_Language_Text()));
    {
        // The inner block destroys the grid before the font list is freed and the previous kernel
        // returns.
        const Menu_Screen_Layout& layout = Menu_Screen_Of(SCREEN_MISSIONS);
        CUIGrid grid(layout.rect, nullptr, nullptr, layout.depth);
        SignatureFile file("menu");
        file.OpenBytes(writers::Demo_Screen_Description(SCREEN_MISSIONS));
        grid.ReadDescription(file);
        // The grid owns the list, so this pointer is good only inside the block.
        CUIList* list = grid.Element_As<CUIList>(2);
        std::vector<std::string> files;
        for (auto _ : state) {
            Fill_Mission_List(list, files);
            benchmark::DoNotOptimize(files.data());
        }
        // Taken from the vector after the last refresh, so it shows what the listing returned and
        // not the constant MISSION_FILES.
        state.counters["missions"] = double(files.size());
    }
    Free_Font_List();
    kernel.Execute(0);
    Set_Current_Kernel(previous);
    sys::Set_Data_Root(previous_root);
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_MenuMissionList)->Unit(benchmark::kMicrosecond);

void BM_MenuBuildAllScreens(benchmark::State& state) {
    Base_server kernel("bench kernel");
    Base_server* previous = Current_Kernel();
    Set_Current_Kernel(&kernel);
    Set_Font_List(Font_List_From_Bytes(writers::Demo_Language_Text()));
    // The texts are generated once, outside the loop, so neither the baseline nor the build pays
    // for making them.
    std::vector<std::string> descriptions;
    for (int n = 0; n < MENU_SCREEN_COUNT; ++n)
        descriptions.push_back(writers::Demo_Screen_Description(n));
    using Clock = std::chrono::steady_clock;
    // Totals over all iterations; both passes handle the same number of screens, so the totals can
    // be divided directly.
    double build_ns = 0, baseline_ns = 0;
    int64_t screens_built = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        // Baseline pass: opens each description and drops it. DoNotOptimize keeps the otherwise
        // unused file from being optimised away.
        for (int n = 0; n < MENU_SCREEN_COUNT; ++n) {
            SignatureFile file("menu");
            file.OpenBytes(descriptions[size_t(n)]);
            benchmark::DoNotOptimize(&file);
        }
        // One reading ends the baseline and starts the build, leaving no gap between them.
        const Clock::time_point opened = Clock::now();
        std::vector<std::unique_ptr<CUIGrid>> screens;
        for (int n = 0; n < MENU_SCREEN_COUNT; ++n) {
            const Menu_Screen_Layout& layout = Menu_Screen_Of(n);
            screens.push_back(
                std::make_unique<CUIGrid>(layout.rect, nullptr, nullptr, layout.depth));
            // The build opens each description again, so its time includes the baseline's work: 10
            // us of opening and 50 us of building in total give a ratio of 5, not 4.
            SignatureFile file("menu");
            file.OpenBytes(descriptions[size_t(n)]);
            screens.back()->ReadDescription(file);
        }
        // Read while the screens are still alive, so destroying them is not part of build_ns.
        const Clock::time_point built = Clock::now();
        baseline_ns += std::chrono::duration<double, std::nano>(opened - start).count();
        build_ns += std::chrono::duration<double, std::nano>(built - opened).count();
        screens_built += MENU_SCREEN_COUNT;
        // The pause also keeps the teardown out of the benchmark's own time, which covers both
        // passes and is therefore not the build time alone.
        state.PauseTiming();
        screens.clear();
        kernel.Execute(0);
        state.ResumeTiming();
    }
    // Guards both divisions. With 10 iterations of 35 screens the first divisor is 350, so 700000
    // ns of building gives 2000 per screen.
    if (screens_built > 0 && baseline_ns > 0) {
        state.counters["ns_per_screen"] = build_ns / double(screens_built);
        state.counters["ratio"] = build_ns / baseline_ns;
    }
    Free_Font_List();
    kernel.Execute(0);
    Set_Current_Kernel(previous);
}
BENCHMARK(BM_MenuBuildAllScreens)->Unit(benchmark::kMicrosecond);

} // namespace
