#include "kernel/shell.h"

#include "core/settings.h"
#include "sys/data_path.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

sys::Window* Main_Window_Handle = nullptr;
bool Quit_Requested = false;
uint64_t Execute_Ticks = 0;
uint64_t Draw_Ticks = 0;

namespace {

String_class g_settings_file;
// The executable's folder and the file's name in it, when the chosen file lies beside the
// executable; both empty for the default file.
std::string g_settings_folder;
std::string g_settings_leaf;

// Restores the data root on every way out of a read.
class Data_Root_Scope {
  public:
    explicit Data_Root_Scope(const std::string& root) : previous(sys::Data_Root()) {
        sys::Set_Data_Root(root);
    }
    ~Data_Root_Scope() { sys::Set_Data_Root(previous); }
    Data_Root_Scope(const Data_Root_Scope&) = delete;
    Data_Root_Scope& operator=(const Data_Root_Scope&) = delete;

  private:
    std::string previous;
};

bool Is_Regular_File(const char* host_path) {
    struct stat st;
    return stat(host_path, &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

int Build_Number_From_Version_Text(const char* text) {
    if (!text || std::strlen(text) <= 7)
        return 0;
    char first[9];
    std::memcpy(first, text, 8);
    first[8] = 0;
    int number = 0;
    if (std::sscanf(first, "%d", &number) != 1)
        return 0;
    return number;
}

void Choose_Settings_File(const char* executable_host_path) {
    g_settings_folder.clear();
    g_settings_leaf.clear();
    if (executable_host_path && *executable_host_path) {
        // The extension is changed in the file name alone: a dot in a folder name must not
        // cut the path.
        std::string exe = executable_host_path;
        size_t slash = exe.rfind('/');
        std::string folder =
            slash == std::string::npos ? std::string(".") : exe.substr(0, slash ? slash : 1);
        std::string leaf = slash == std::string::npos ? exe : exe.substr(slash + 1);
        std::string ini_leaf = String_class(leaf.c_str()).Change_Extension("ini").Text();
        std::string beside =
            slash == std::string::npos ? ini_leaf : exe.substr(0, slash + 1) + ini_leaf;
        if (!leaf.empty() && Is_Regular_File(beside.c_str())) {
            g_settings_folder = folder;
            g_settings_leaf = ini_leaf;
            g_settings_file.Assign_Text(beside.c_str());
            return;
        }
    }
    g_settings_file.Assign_Text(DEFAULT_SETTINGS_FILE);
}

const String_class& Settings_File_Name() {
    return g_settings_file;
}

bool Settings_File_Is_Beside_Executable() {
    return !g_settings_leaf.empty();
}

void Read_Chosen_Settings_File() {
    if (g_settings_file.Is_Empty())
        return;
    if (g_settings_leaf.empty()) {
        Settings().Read_Settings(g_settings_file.Text());
        return;
    }
    Data_Root_Scope scope(g_settings_folder);
    Settings().Read_Settings(g_settings_leaf.c_str());
}
