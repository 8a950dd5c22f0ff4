// CBarterDialogWindow ("Barter Dialog Window"): the window through which items change hands
// outside missions - buying from a seller, trading with a person, taking from a container, a
// car or a frightened person. Two columns of item cells (the own inventory on the left, the
// partner's on the right, four visible rows each), a turning view of the selected item, its
// description and price, the own money, and arrow buttons that move the selected item across.
// Moves are tentative (Barter_Rules) until the window closes; closing (the close button or
// Escape) carries them out on the real inventories.
//
// While the window lives input is modal and, in single play only, the game is paused; hits on
// the player are ignored only while the game is paused, and closing wakes only what the window
// put to sleep.
//
// Main thread only.
#pragma once

#include "hud/barter_rules.h"
#include "kernel/execute_object.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class CBarterButton;
class CHand;
class CInventory;
class CModelViewWindow;
class CMousePointer;
class CSprite;
class CTextWindow;
class Model_Entity_class;
class RenderDevice;

inline constexpr char BARTER_WINDOW_NAME[] = "Barter Dialog Window";
constexpr int32_t BARTER_WINDOW_PRIORITY = 100;
constexpr int32_t BARTER_WINDOW_DRAW_ORDER = 2;
constexpr int BARTER_VISIBLE_ROWS = 4;
// The notice that items are being taken (not from a seller), to every entity within
// BARTER_THEFT_REACH of the taker: number 105 with the partner's kernel id (0: none).
constexpr uint8_t BARTER_THEFT_NOTICE = 105;
constexpr uint32_t BARTER_THEFT_NOTICE_CODE = 0x40000002u;
constexpr float BARTER_THEFT_REACH = 200.0f;

// Draws a frame layout: rows of two-character cells (kind 'l' / 'c' / 'j' and an orientation
// digit; two spaces: empty), each a 32 x 32 tile of the 640 x 480 layout from (x0, y0), with
// the tile textures "line.mt", "line ugol.mt" and "line perpendikular.mt".
void Draw_Frame_Layout(RenderDevice& device, const std::vector<std::string>& rows, float x0,
                       float y0);

// The rules' view of the real items of both inventories: one Barter_Item per entity, made on
// first sight from the entity and written back to it (flags, price, clip cartridges) by Sync.
class Barter_Item_Table {
  public:
    Barter_Item* Of(Model_Entity_class* entity);
    Model_Entity_class* Entity(const Barter_Item* item) const;
    // Writes the rules' values back to every entity not deleted.
    void Sync() const;
    void Sync(const Barter_Item& item) const;

  private:
    std::map<Model_Entity_class*, std::unique_ptr<Barter_Item>> items;
    std::map<const Barter_Item*, Model_Entity_class*> entities;
};

// A real inventory as the rules see it. Items given to the own side of a player go through
// the player's take-item operation.
class Barter_Real_Inventory : public Barter_Inventory {
  public:
    Barter_Real_Inventory(CInventory& inventory, Barter_Item_Table& table, CHand* player);
    std::vector<Barter_Item*> Items() const override;
    bool Contains(const Barter_Item* item) const override;
    void Remove(Barter_Item* item) override;
    void Add(Barter_Item* item) override;
    void Delete(Barter_Item* item) override;
    CInventory& inventory;

  private:
    Barter_Item_Table& table;
    CHand* player;
};

class CBarterDialogWindow : public ExecuteObject {
  public:
    // own: the player's carried inventory; partner: the other one. caller data is kept, not
    // used; drop target only names the partner pane. The inventories must outlive the window.
    CBarterDialogWindow(CInventory& own, CInventory& partner, void* caller_data, bool seller_mode,
                        void* drop_target, bool take_only);
    ~CBarterDialogWindow() override;
    void Execute(float dt) override;
    void Draw() override;
    bool Message(uint32_t code, uint32_t sender, uint32_t target, const uint8_t* payload) override;

    // Carries the moves out, deletes the window's objects and the window (deferred); wakes
    // the game when the window paused it. Nothing the second time.
    void Close();
    void RefreshCells();
    static void OnButton(CBarterButton* button, void* window, bool pressed);
    static void OnCellClicked(CSprite* cell, void* window, int pressed);

    // The shown item the selection points at (index into rules->shown), -1 when none.
    int Selected_Index() const;
    bool Shows(const CInventory& a, const CInventory& b) const;
    // 1 buy, 2 spare arrow, 3 give, 4 take, 5 partner down, 6 partner up, 7 own down, 8 own up,
    // 9 close; 0 for none.
    int Button_Number(const CBarterButton* button) const;

    std::vector<std::string> layout;
    CMousePointer* pointer = nullptr;
    CModelViewWindow* item_view = nullptr;
    bool own_active = false;
    int selected_cell = 0;
    // Asked with the button's number (Button_Number) before any button acts; told 0 once the
    // window has closed. Null: every press acts.
    bool (*filter)(int button) = nullptr;
    CBarterButton *buy = nullptr, *spare = nullptr, *give = nullptr, *take = nullptr,
                  *partner_down = nullptr, *partner_up = nullptr, *own_down = nullptr,
                  *own_up = nullptr, *close_button = nullptr;
    bool seller_mode = false, take_only = false;
    void* caller_data = nullptr;
    CTextWindow *description = nullptr, *price_value = nullptr, *price_title = nullptr,
                *money = nullptr, *own_title = nullptr, *partner_title = nullptr;
    CTextWindow* captions[2][BARTER_VISIBLE_ROWS] = {}; // [0] own, [1] partner
    CSprite* cells[2][BARTER_VISIBLE_ROWS] = {};
    int scroll[2] = {0, 0};
    bool paused_game = false, closed = false;
    std::string partner_title_text;

    Barter_Item_Table table;
    std::unique_ptr<Barter_Real_Inventory> own_side, partner_side;
    std::unique_ptr<Barter_Rules> rules;

  private:
    void Set_Money_Label();
    void Set_Label(CTextWindow*& label, float x0, float y0, float x1, float y1,
                   const std::string& text, float char_width, float line_height, bool centred);
    void Drop_Labels();
    void Send_Theft_Notice();
    // Deletes the cell and the caption of a visible row of a column (0 own, 1 partner).
    void Drop_Row(int column, int row);
    std::vector<Model_Entity_class*> Shown_Entities() const;
    int Count(int column) const { return column ? rules->partner_count : rules->own_count; }
};

// The open barter window, or null.
CBarterDialogWindow* Barter_Window();

// Fills the slots that open the barter window (the entity's barter use, the player's trade,
// the menu's shop) and the player's elevator window.
void Install_Barter_Window();
