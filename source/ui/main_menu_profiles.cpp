// The main menu's users, their profiles and saved-game names (see main_menu.h).
//
// Files, all under "data\savegames\" but the user list ("data\users.lst", the value of the user
// list, element 1 of screen 0: the selected row, the rows' names, "[list_end]"):
//   N.cfg              the settings profile: a SignatureFile with the section "SETTINGS" holding
//                      the values of screens 1 to 34 in order, each screen's value-carrying
//                      elements in element order (no keys: it fits only the same screens);
//   N_keys.cfg         the key profile: a key/value file with the header "KEYS" holding the
//                      input manager's binding block (platform/input_bindings.h);
//   N_savegame_S.zec   a campaign game in slot S (zea for instant action).
// N is the user's row in the user list and S the slot's row in a slot list, in decimal: a
// typed name never reaches a path. Profiles are read and written only while a user is chosen;
// saved games are neither saved nor loaded without one.
#include "core/keyvalue_file.h"
#include "core/settings.h"
#include "platform/input_manager.h"
#include "render/render_device.h"
#include "render/scene_view.h"
#include "sys/data_path.h"
#include "ui/main_menu.h"
#include "ui/signature_file.h"
#include "ui/ui_grid.h"
#include "ui/ui_key_item.h"
#include "ui/ui_kinds.h"
#include "ui/ui_scroll_box.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace {

constexpr char SETTINGS_SECTION[] = "SETTINGS";
constexpr char KEYS_HEADER[] = "KEYS";
// The shadow blending distance's slider maximum (the shadow distance's scaled by the defaults'
// ratio, 30 to 50).
constexpr float SHADOW_BLENDING_SHARE = 0.6f;

// An element of a kind, or null (a language file whose screens differ).
template <class T> T* Element(const CMainMenu& menu, int screen, int element) {
    CUIGrid* grid = menu.Screen(screen);
    return grid ? grid->Element_As<T>(element) : nullptr;
}

float Unit(float v) {
    return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
}

// v = (x - min) / (max - min) and its inverse.
float Linear_Of(float x, float lo, float hi) {
    return hi != lo ? Unit((x - lo) / (hi - lo)) : 0.0f;
}
// v = sqrt((x - min) / (max - min)) and its inverse min + v^2 (max - min).
float Root_Of(float x, float lo, float hi) {
    return std::sqrt(Linear_Of(x, lo, hi));
}
float From_Root(float v, float lo, float hi) {
    v = Unit(v);
    return lo + v * v * (hi - lo);
}

void Set_Slider(const CMainMenu& menu, int screen, int element, float value) {
    if (CUISlider* s = Element<CUISlider>(menu, screen, element))
        s->value = Unit(value);
}
bool Slider(const CMainMenu& menu, int screen, int element, float& value) {
    const CUISlider* s = Element<CUISlider>(menu, screen, element);
    if (s)
        value = Unit(s->value);
    return s != nullptr;
}
void Set_Check(const CMainMenu& menu, int screen, int element, bool value) {
    if (CUICheckBox* c = Element<CUICheckBox>(menu, screen, element))
        c->checked = value;
}
bool Check(const CMainMenu& menu, int screen, int element, bool& value) {
    const CUICheckBox* c = Element<CUICheckBox>(menu, screen, element);
    if (c)
        value = c->checked;
    return c != nullptr;
}
void Set_Box(const CMainMenu& menu, int screen, int element, int value) {
    if (CUIScrollBox* b = Element<CUIScrollBox>(menu, screen, element))
        b->SetIndex(value);
}
bool Box(const CMainMenu& menu, int screen, int element, int& value) {
    const CUIScrollBox* b = Element<CUIScrollBox>(menu, screen, element);
    if (b)
        value = b->Index();
    return b != nullptr;
}

// The three difficulty rows of the human-type factor table: elements (first, second, third).
const int FACTOR_ELEMENTS[3][3] = {{3, 5, 7}, {10, 12, 14}, {17, 19, 21}};
const int MISSION_FACTOR_ELEMENTS[2] = {24, 26};

} // namespace

std::string CMainMenu::Profile_Name() const {
    return std::string(MENU_SAVE_FOLDER) +
           (current_user >= 0 ? std::to_string(current_user) + ".cfg" : "default.cfg");
}

std::string CMainMenu::Key_Profile_Name() const {
    return std::string(MENU_SAVE_FOLDER) +
           (current_user >= 0 ? std::to_string(current_user) + "_keys.cfg" : "default_keys.cfg");
}

bool CMainMenu::Save_Game_Name(std::string& out, const char* extension, int slot) const {
    if (current_user < 0 || slot < 0 || !extension)
        return false;
    out = std::string(MENU_SAVE_FOLDER) + std::to_string(current_user) + "_savegame_" +
          std::to_string(slot) + "." + extension;
    return true;
}

void CMainMenu::LoadProfile() {
    if (current_user < 0)
        return;
    SignatureFile profile(Profile_Name().c_str());
    if (profile.OpenRead()) {
        profile.FindSection(SETTINGS_SECTION);
        for (int n = 1; n < MENU_SCREEN_COUNT; ++n)
            screens[n]->LoadValues(profile);
    } else {
        Options_From_Settings();
    }
    CDirectInput* input = Input_Manager();
    KeyValueFile keys;
    if (keys.Open(Key_Profile_Name().c_str(), KEYS_HEADER)) {
        while (keys.Next_Line())
            if (input)
                input->LoadBindings(keys);
        keys.Close();
    } else if (input) {
        const Menu_Key_Page& page = Menu_Key_Page_Of(0);
        for (int i = 0; i < page.count; ++i)
            input->RestoreDefaultBinding(page.actions[i]);
    }
    UI_Send_Key_Refresh(this);
}

void CMainMenu::SaveProfile() {
    if (current_user < 0)
        return;
    std::string folder;
    if (sys::Resolve_Data_Path("data\\Savegames", folder)) {
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
        sys::Flush_Directory_Cache();
    }
    SignatureFile profile(Profile_Name().c_str());
    if (profile.OpenWrite()) {
        profile.WriteSection(SETTINGS_SECTION);
        for (int n = 1; n < MENU_SCREEN_COUNT; ++n)
            screens[n]->SaveValues(profile);
        profile.Close();
    }
    KeyValueFile keys;
    if (keys.Open(Key_Profile_Name().c_str(), KEYS_HEADER, true)) {
        if (CDirectInput* input = Input_Manager())
            input->SaveBindings(keys);
        keys.Close();
    }
    Options_To_Settings();
}

void CMainMenu::Options_From_Settings() {
    const GameSettings& s = Settings();
    const CMainMenu& m = *this;
    Set_Slider(m, SCREEN_VIDEO, 4, Linear_Of(s.Gamma, s.GammaMin, s.GammaMax));
    Set_Slider(m, SCREEN_VIDEO, 6, Root_Of(s.FarPlane, s.FarPlaneMin, s.FarPlaneMax));
    Set_Box(m, SCREEN_VIDEO, 8, 2 * (Scene_Far_Transparent == 0) + (Scene_Far_Fog == 0));
    Set_Slider(m, SCREEN_VIDEO, 10, Root_Of(s.MMVD, s.MMVDMin, s.MMVDMax));
    Set_Slider(m, SCREEN_VIDEO, 12,
               Root_Of(s.HumanLODMultiplier, s.LODMultiplierMin, s.LODMultiplierMax));
    Set_Slider(m, SCREEN_VIDEO, 14,
               Root_Of(s.CarLODMultiplier, s.LODMultiplierMin, s.LODMultiplierMax));
    Set_Slider(m, SCREEN_VIDEO, 16,
               Root_Of(s.LODDistanceMultiplier, s.LODMultiplierMin, s.LODMultiplierMax));
    Set_Slider(m, SCREEN_VIDEO, 18, Root_Of(s.ShadowDistance, 0.0f, s.ShadowDistanceMax));
    Set_Box(m, SCREEN_VIDEO, 20, s.StaticLightmaps == 0);
    Set_Box(m, SCREEN_VIDEO, 22, s.DynamicLightmaps == 0);
    Set_Check(m, SCREEN_VIDEO, 27, (s.MapMarkerBits & 0x1) != 0);
    Set_Check(m, SCREEN_VIDEO, 29, (s.MapMarkerBits & 0x8) != 0);
    Set_Slider(m, SCREEN_SOUND, 2, s.SoundVolume[3]);
    Set_Slider(m, SCREEN_SOUND, 4, s.SoundVolume[1]);
    Set_Slider(m, SCREEN_SOUND, 6, s.SoundVolume[0]);
    Set_Slider(m, SCREEN_SOUND, 8, s.SoundVolume[2]);
    Set_Check(m, SCREEN_MOUSE, 2, s.InvertVerticalMouseAxis != 0);
    Set_Slider(m, SCREEN_MOUSE, 4,
               Linear_Of(s.MouseSensitivity, s.MouseSensitivityMin, s.MouseSensitivityMax));
    Set_Check(m, 33, 2, s.AlwaysRun != 0);
    Set_Check(m, 33, 4, s.CrouchToggle != 0);
    const Menu_Game_State& game = Menu_State();
    for (int screen : {SCREEN_CAMPAIGN_APPEARANCE, SCREEN_INSTANT_APPEARANCE}) {
        for (int row = 0; row < 3; ++row) {
            const Human_Type_Factor& f = game.human_factors[row];
            Set_Slider(m, screen, FACTOR_ELEMENTS[row][0], f.first * 0.5f);
            Set_Slider(m, screen, FACTOR_ELEMENTS[row][1], float(f.second));
            Set_Slider(m, screen, FACTOR_ELEMENTS[row][2], f.third * 0.5f);
        }
        for (int k = 0; k < 2; ++k)
            Set_Slider(m, screen, MISSION_FACTOR_ELEMENTS[k], s.MissionFactor[k] * 0.5f);
    }
}

void CMainMenu::Options_To_Settings() {
    GameSettings& s = Settings();
    const CMainMenu& m = *this;
    float v = 0;
    int n = 0;
    bool on = false;
    if (Box(m, SCREEN_VIDEO, 2, n))
        s.DeviceNumber = n;
    if (Slider(m, SCREEN_VIDEO, 4, v))
        s.Gamma = s.GammaMin + (s.GammaMax - s.GammaMin) * v;
    if (Slider(m, SCREEN_VIDEO, 6, v))
        s.FarPlane = From_Root(v, s.FarPlaneMin, s.FarPlaneMax);
    if (Box(m, SCREEN_VIDEO, 8, n)) {
        Scene_Far_Transparent = n < 2;
        Scene_Far_Fog = (n % 2) == 0;
    }
    if (Slider(m, SCREEN_VIDEO, 10, v))
        s.MMVD = From_Root(v, s.MMVDMin, s.MMVDMax);
    if (Slider(m, SCREEN_VIDEO, 12, v))
        s.HumanLODMultiplier = From_Root(v, s.LODMultiplierMin, s.LODMultiplierMax);
    if (Slider(m, SCREEN_VIDEO, 14, v))
        s.CarLODMultiplier = From_Root(v, s.LODMultiplierMin, s.LODMultiplierMax);
    if (Slider(m, SCREEN_VIDEO, 16, v))
        s.LODDistanceMultiplier = From_Root(v, s.LODMultiplierMin, s.LODMultiplierMax);
    if (Slider(m, SCREEN_VIDEO, 18, v)) {
        s.ShadowDistance = v * v * s.ShadowDistanceMax;
        s.ShadowBlendingDistance = v * v * s.ShadowDistanceMax * SHADOW_BLENDING_SHARE;
    }
    if (Box(m, SCREEN_VIDEO, 20, n))
        s.StaticLightmaps = n == 0;
    if (Box(m, SCREEN_VIDEO, 22, n))
        s.DynamicLightmaps = n == 0;
    if (Check(m, SCREEN_VIDEO, 27, on))
        s.MapMarkerBits = uint8_t(on ? s.MapMarkerBits | 0x1 : s.MapMarkerBits & ~0x1);
    if (Check(m, SCREEN_VIDEO, 29, on))
        s.MapMarkerBits = uint8_t(on ? s.MapMarkerBits | 0x8 : s.MapMarkerBits & ~0x8);
    const int volume_slots[4][2] = {{2, 3}, {4, 1}, {6, 0}, {8, 2}};
    for (const auto& slot : volume_slots)
        if (Slider(m, SCREEN_SOUND, slot[0], v))
            s.SoundVolume[slot[1]] = v;
    if (Check(m, SCREEN_MOUSE, 2, on))
        s.InvertVerticalMouseAxis = on;
    if (Slider(m, SCREEN_MOUSE, 4, v))
        s.MouseSensitivity =
            s.MouseSensitivityMin + (s.MouseSensitivityMax - s.MouseSensitivityMin) * v;
    if (Check(m, 33, 2, on))
        s.AlwaysRun = on;
    if (Check(m, 33, 4, on))
        s.CrouchToggle = on;

    // The difficulty: the instant action's screen while an instant-action mission is chosen.
    Menu_Game_State& game = Menu_State();
    const int screen =
        game.mission_name.empty() ? SCREEN_CAMPAIGN_APPEARANCE : SCREEN_INSTANT_APPEARANCE;
    for (int row = 0; row < 3; ++row) {
        Human_Type_Factor& f = game.human_factors[row];
        if (Slider(m, screen, FACTOR_ELEMENTS[row][0], v))
            f.first = v * 2.0f;
        if (Slider(m, screen, FACTOR_ELEMENTS[row][1], v))
            f.second = int32_t(v);
        if (Slider(m, screen, FACTOR_ELEMENTS[row][2], v))
            f.third = v * 2.0f;
    }
    for (int k = 0; k < 2; ++k)
        if (Slider(m, SCREEN_INSTANT_APPEARANCE, MISSION_FACTOR_ELEMENTS[k], v)) {
            s.MissionFactor[k] = v * 2.0f;
            Set_Slider(m, SCREEN_CAMPAIGN_APPEARANCE, MISSION_FACTOR_ELEMENTS[k],
                       s.MissionFactor[k]);
        }
}
