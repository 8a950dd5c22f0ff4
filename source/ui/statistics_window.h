// CStatisticsWindow ("Statistics"): the player's statistics while its action
// (COMMON_STATISTICS) is toggled. In single play a 3D model ("data\models\statistics.tkm") swings
// open with texts and a progress bar on it (people killed, missions completed, failed and taken,
// the rank with its progress, the money); in a network game a framed score table of up to eight
// players (name, rank, kills, deaths, money). An open main menu hides the window without
// changing its state.
//
// What the statistics need of subsystems still to come (missions, the people's kill counts, the
// HUD's frame tiles) sits behind Statistics_Services(); a null entry gives the value its line
// names.
//
// Main thread only.
#pragma once

#include "kernel/execute_object.h"
#include "ui/ui_rect.h"

#include <memory>
#include <string>
#include <vector>

class CLitWidgetModel;
class CUIGrid;
class CUIProgressBar;
class CUIText;
class CHand;

inline constexpr char STATISTICS_NAME[] = "Statistics";
inline constexpr char STATISTICS_MODEL[] = "data\\models\\statistics.tkm";
inline constexpr char STATISTICS_PART[] = "Box03";
constexpr int STATISTICS_ROWS = 8;
constexpr int STATISTICS_COLUMNS = 7;
inline constexpr const char* STATISTICS_RANKS[6] = {"Woodly", "Glassly",   "Tinly",
                                                    "Sandly", "Ferrously", "Plasticly"};
inline constexpr const char* STATISTICS_HEADINGS[STATISTICS_COLUMNS] = {
    "Player", "Rank", "Kills", "Died", "Suicide", "Money", "Favorite weapon"};

struct Statistics_Hooks {
    // People of a kind (0 civilian .. 3) the player killed; null: 0.
    int (*people_killed)(const CHand& player, int kind) = nullptr;
    // The mission list's counts and current-mission flag; null: 0 and false.
    int (*missions_completed)() = nullptr;
    int (*missions_failed)() = nullptr;
    bool (*mission_running)() = nullptr;
    // The experience of the mission list's highest level; null: none (a very large value).
    float (*highest_experience)() = nullptr;
};
Statistics_Hooks& Statistics_Services();

// The HUD's chamfered frame tile: "c" corner, "l" line, "j" junction, turned by the digit in
// quarter turns, drawn with "line ugol.mt", "line.mt" and "line perpendikular.mt" over
// (x, y, x + width, y + height) of the 640 x 480 screen; a blank draws nothing. The HUD may put
// its own drawing in the hook; null: the tile's texture drawn here.
extern void (*Frame_Tile_Hook)(float x, float y, char letter, char digit, float width,
                               float height);
void DrawFrameTile(float x, float y, char letter, char digit, float width, float height);

class CStatisticsWindow : public ExecuteObject {
  public:
    explicit CStatisticsWindow(int32_t action);
    ~CStatisticsWindow() override;
    void Execute(float frame_time) override;
    void Draw() override;
    bool Message(uint32_t code, uint32_t sender, uint32_t target, const uint8_t* payload) override;
    void Open();
    void Close();
    void SetCellText(int column, int row, const char* text);
    void SetCellNumber(int column, int row, long number);
    // Fills the score table from the players (network games).
    void Fill_Table();

    int State() const { return state; }
    CUIGrid* Table() const { return table.get(); }
    CLitWidgetModel* Model() const { return model; }
    CUIText* Text(int i) const { return texts[i]; }
    CUIProgressBar* Bar() const { return bar; }

    int32_t action;
    float scale_x = 1, scale_y = 1;
    bool shown = true;
    std::vector<std::string> frame_layout;

  private:
    void Build_Texts();
    void Delete_Texts();
    void Show_Texts(bool open);
    int state = 3;
    CLitWidgetModel* model = nullptr; // owned
    CUIText* texts[8] = {};           // owned
    CUIProgressBar* bar = nullptr;    // owned
    std::unique_ptr<CUIGrid> table;
};
