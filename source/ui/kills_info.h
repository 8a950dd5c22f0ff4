// A network game's two screen objects beside the HUD.
//
// CKillsInfo ("Kills info"): the multiplayer ranks and score factors of
// "Data\MultiplayerLevels.dat", and the kill feed: up to ten lines of killer, weapon icon and
// victim in the upper right corner (laid out in the 640 x 480 screen, 32 units a row), each for
// UI_KILL_LINE_SECONDS. Lines stack from the top in the order the kills came; every shown line
// counts down (a lone line goes too), and when the oldest has gone the others move up. An
// eleventh kill while ten lines show takes the oldest line's place.
//
// The file "Data\MultiplayerLevels.dat": a key/value file (core/keyvalue_file.h) with the header
// "MULTIPLAYERLEVELS"; keys in any case: "Rank" (a text, once per rank, lowest first; at most
// UI_MAX_RANKS, each cut to 255 characters), "MaxLevel" (100), "KillProgress" (1),
// "KilledProgress" (-1), "SuicideProgress" (-1); a later number replaces an earlier one; a file
// that cannot be opened leaves the defaults and no ranks. The player's score code applies the
// factors (people/player.h, Kill_Rank_Parameters).
//
// Rank names (UI_Rank_Index): the first for the lowest score, the last for the highest, else
// index floor(s x (n - 3) + 1.5) for the score s clamped to plus or minus MaxLevel and divided
// by it, the index kept inside 1 .. n - 2 (a table of fewer than three names gives its first or
// last).
//
// CTextEntryList: the message window: ten lines at the top left (a CUIStrings,
// ui/ui_message_box.h) with the session's messages, and on COMMON_SEND_MESSAGE an edit line
// under them in which Enter sends the typed text to everyone (locally and to the other
// players). A received line is shown only when it comes from this machine's own message window
// or from a player the transport knows; the name shown is the transport's name of that player
// (this machine's own name for its lines), the text is cut to 255 characters and stripped of
// control bytes. Escape ends the edit line; so does the action again (the letter of that key
// still types while the line is being edited).
#pragma once

#include "kernel/execute_object.h"
#include "ui/ui_message_box.h"
#include "ui/ui_services.h"

#include <string>
#include <vector>

class CUIPicture;
class CUIText;
class Model_Entity_class;

inline constexpr char KILLS_INFO_NAME[] = "Kills info";
inline constexpr char MULTIPLAYER_LEVELS_FILE[] = "Data\\MultiplayerLevels.dat";
inline constexpr char MULTIPLAYER_LEVELS_HEADER[] = "MULTIPLAYERLEVELS";
inline constexpr char KILLS_ICON_TEXTURE[] = "weapon.mt";
constexpr int UI_KILL_LINES = 10;
constexpr float UI_KILL_LINE_SECONDS = 15.0f;
constexpr int UI_MAX_RANKS = 1000;
constexpr uint8_t UI_CHAT_MESSAGE = 50; // '2'
constexpr int UI_CHAT_MAX_TEXT = 255;
inline constexpr char TEXT_ENTRY_LIST_NAME[] = "Text entry list";

// The rank of a score (see the top of this file); -1 without rank names.
int UI_Rank_Index(float score, float lowest, float highest, float max_level, int names);

class CKillsInfo : public ExecuteObject {
  public:
    explicit CKillsInfo(const char* file_name);
    ~CKillsInfo() override;
    void Execute(float frame_time) override;

    // Reads the ranks file over the defaults.
    void Load(const char* file_name);
    // A kill of a network game (nothing when one of the three is missing; a suicide shows only
    // the icon and the victim).
    void AddKill(Model_Entity_class* killer, Model_Entity_class* weapon,
                 Model_Entity_class* victim);
    // The same with the names and the icon's texture rectangle given.
    void Add_Line(const std::string& killer, const std::string& victim, bool suicide,
                  Texture_class* icon_texture, const float icon_uv[4]);
    void LayoutRows();
    // The texts of the shown lines, top first: "killer | victim".
    std::vector<std::string> Shown_Lines() const;

    std::vector<std::string> ranks;
    float max_level = 100.0f, kill_progress = 1.0f, killed_progress = -1.0f,
          suicide_progress = -1.0f;
    struct Line {
        CUIText* killer = nullptr;
        CUIPicture* icon = nullptr;
        CUIText* victim = nullptr;
        float timer = -1.0f;
    };
    Line lines[UI_KILL_LINES];
    int top = 0;
    int next = 0;
    UI_Texture_Ref icon_texture;
};

// The one kills info (null when there is none).
CKillsInfo* Kills_Info();
// The name the feed and the statistics show for an entity: a player's name for a player's
// entity, else its entity name.
std::string UI_Entity_Name(const Model_Entity_class* entity);

class CTextEntryList : public CUIStrings {
  public:
    CTextEntryList();
    ~CTextEntryList() override;
    void Execute(float frame_time) override;
    bool Message(uint32_t code, uint32_t sender, uint32_t target, const uint8_t* payload) override;

    CUIText* Edit_Line() const { return edit_line; }
    // Shows a line as it arrived (the checks of the top of this file); false when refused.
    bool Receive(uint32_t sender, const uint8_t* payload);

    UI_Rect edit_rect;

  private:
    void Open_Edit_Line();
    void Close_Edit_Line();
    void Send_Typed();
    CUIText* edit_line = nullptr; // owned
    bool edit_pending = false;    // the line opened this frame; editing begins with the next
};
