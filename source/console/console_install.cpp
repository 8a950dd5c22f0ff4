#include "console/console_install.h"

#include "console/console.h"
#include "console/console_entries.h"
#include "core/settings.h"
#include "kernel/game_application.h"
#include "model/model_library.h"

namespace {

// The console also becomes the process's console instance (the interpreter's handlers and the
// drawing reach it there); its destructor clears the pointer.
CConsoleBase* Create_Console(bool open) {
    CConsole* console = new CConsole(open ? CONSOLE_OPEN : CONSOLE_CLOSED);
    Set_Console_Instance(console);
    return console;
}

CConsole* The_Console() {
    return dynamic_cast<CConsole*>(Game_Console);
}

void Console_Start_Closing() {
    if (CConsole* console = The_Console())
        if (console->State() == CONSOLE_OPEN || console->State() == CONSOLE_OPENING)
            console->Toggle();
}

// The console changed one of the two glare angles: every material's terms anew.
void Console_Glare_Changed(float previous_maximum) {
    if (CGameModelLibrary* library = Game_Model_Library()) {
        const GameSettings& s = Settings();
        library->materials.ComputeGlareTerms(s.GlareSpotMaxAngle, s.GlareMaxAngle, false,
                                             previous_maximum);
    }
}

} // namespace

void Install_Console() {
    Game_Service_Hooks().create_console = Create_Console;
    Game_Service_Hooks().console_start_closing = Console_Start_Closing;
    Console_Recompute_Glare = Console_Glare_Changed;
}
