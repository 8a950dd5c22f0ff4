// The application shell's process-wide values and start-up helpers: the build number, the
// settings file chosen at start-up, the main window, the quit flag and the frame's tick
// figures. The entry point (source/Main) fills them; the game object, the saved-game loader,
// the input manager and the displays read them. Main thread only.
#pragma once

#include "core/string_class.h"

#include <cstdint>

namespace sys {
class Window;
}

// The settings file used when none lies beside the executable (relative to the data root).
inline constexpr char DEFAULT_SETTINGS_FILE[] = "zentrapo.ini";

// The build number of a version text: when the text is longer than 7 characters, its first 8
// characters read as a decimal integer ("%d"); otherwise, or when they do not start with a
// number, 0. "00020972" gives 20972. The entry point applies it to the version text the build
// gives the program (there is no version block on this system).
int Build_Number_From_Version_Text(const char* text);

// Chooses the settings file: the executable's host path with the extension of its file name
// replaced by "ini" (String_class::Change_Extension on the name alone, so "/opt/v1.2/game"
// gives "/opt/v1.2/game.ini") when that file exists, else DEFAULT_SETTINGS_FILE under the
// data root. A null or empty path chooses the default.
void Choose_Settings_File(const char* executable_host_path);
// The chosen file for messages: the host path of the file beside the executable, or the
// engine name of the default. Empty before Choose_Settings_File.
const String_class& Settings_File_Name();
// True when the chosen file is the one beside the executable.
bool Settings_File_Is_Beside_Executable();
// Reads the chosen file into Settings() over the values in memory (GameSettings::
// Read_Settings). The file beside the executable lies outside the data root: it is read with
// the data root set to the executable's folder for the duration of the call, so names taken
// from data never leave the data root. Nothing happens before Choose_Settings_File.
void Read_Chosen_Settings_File();

// The main window, set when it has been created (null before and after).
extern sys::Window* Main_Window_Handle;
// Set by the main menu's exit command; the message loop ends when it is set.
extern bool Quit_Requested;
// Processor ticks of the last frame's execute and draw steps (sys::Read_Tick_Counter units).
extern uint64_t Execute_Ticks;
extern uint64_t Draw_Ticks;
