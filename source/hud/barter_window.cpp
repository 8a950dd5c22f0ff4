// The barter window (see barter_window.h).
#include "hud/barter_window.h"

#include "ai/ai_universe.h"
#include "ai/ai_world.h"
#include "core/settings.h"
#include "entity/entity_replication.h"
#include "hud/barter_button.h"
#include "hud/hud_world.h"
#include "hud/overhead.h"
#include "items/inventory.h"
#include "items/item_tables.h"
#include "items/small_items.h"
#include "kernel/base_server.h"
#include "model/body_desc.h"
#include "model/model.h"
#include "people/npc.h"
#include "people/player.h"
#include "platform/input_action_table.h"
#include "render/render_device.h"
#include "render/texture_manager.h"
#include "ui/main_menu.h"
#include "ui/ui_services.h"
#include "ui/widgets.h"
#include "vehicles/car_entity.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// The flag bits the rules own. Sync copies just these back to an entity, so other bits that the
// game changes while the window is open are kept.
constexpr uint32_t BARTER_SYNCED_BITS = BARTER_NOT_FOR_BARTER | BARTER_HIDDEN | BARTER_CARRIED |
                                        BARTER_GUARDED | BARTER_GIVEN_CLEARED | BARTER_GIVEN_SET;

// Left and right edges of the two columns' cells.
constexpr float COLUMN_X[2][2] = {{70, 180}, {450, 560}};

// One arrow picture serves the scroll, give and take buttons; the turns passed to Make_Button
// point it the right way, 0 for the up buttons and 2 for the down ones.
const char* const UP = "up-togle.mt";
const char* const UP_LIT = "up-togle1.mt";
const char* const UP_PRESSED = "up-togle3.mt";

// The one open window, or null. The constructor sets it, Close and the destructor clear it, and
// the functions that open a window do nothing while it is set.
CBarterDialogWindow* Open_Window = nullptr;

// The format must take exactly one double. Text beyond 63 characters is cut off.
std::string Format_Money(const char* format, float value) {
    char text[64];
    std::snprintf(text, sizeof text, format, double(value));
    return text;
}

// Buttons take window->pointer as it is now, so the mouse pointer must be made before the first
// button. Each one reports to OnButton with the window as its user data, and is exempt from
// Sleep_All because the window itself may have put the game to sleep.
CBarterButton* Make_Button(CBarterDialogWindow* window, float x0, float y0, float x1, float y1,
                           const char* normal, const char* lit, const char* pressed, int turns) {
    const float rect[4] = {x0, y0, x1, y1};
    auto* button = new CBarterButton(rect, normal, lit, pressed, window->pointer,
                                     &CBarterDialogWindow::OnButton, window, turns);
    button->Set_Flags(EXEC_SLEEP_ALL_EXEMPT);
    return button;
}

// The player bit is tested first, so a holder that also carries one of the later bits still counts
// as the player. A holder with none of the three bits is a container; no holder at all is
// OWNER_NONE.
Barter_Owner Owner_Kind(Model_Entity_class* holder) {
    if (!holder)
        return OWNER_NONE;
    const uint16_t bits = holder->Type_Bits();
    if (bits & CLASS_PLAYER)
        return OWNER_PLAYER;
    if (bits & CLASS_NPC_HUMAN)
        return OWNER_NPC;
    if (bits & CLASS_CAR)
        return OWNER_CAR;
    return OWNER_CONTAINER;
}

} // namespace

// ---- frame tiles ----

void Draw_Frame_Layout(RenderDevice& device, const std::vector<std::string>& rows, float x0,
                       float y0) {
    static UI_Texture_Ref line, corner, junction;
    static const TextureManager* loaded_from = nullptr;
    // The textures are kept between calls and fetched again when the texture manager is another
    // one, since the old references belong to the manager they came from.
    if (!line.Get() || loaded_from != Current_Texture_Manager) {
        loaded_from = Current_Texture_Manager;
        line.Get("line.mt");
        corner.Get("line ugol.mt");
        junction.Get("line perpendikular.mt");
    }
    const float white[4] = {255, 255, 255, 255};
    for (size_t r = 0; r < rows.size(); ++r) {
        const std::string& row = rows[r];
        // A row is read as pairs of kind and digit, one pair for each 32-pixel tile, so "c1l1" is
        // two tiles. The bound keeps both characters of a pair inside the row.
        for (size_t c = 0; c + 1 < row.size() + 1 && 2 * c + 1 < row.size(); ++c) {
            const char kind = row[2 * c], digit = row[2 * c + 1];
            // A pair that Frame_Tile_Coords rejects draws nothing but still takes up its column,
            // so the tiles after it keep their place.
            Quad_Coords coords;
            if (!Frame_Tile_Coords(kind, digit, coords))
                continue;
            Texture_class* texture = kind == 'l'   ? line.Get()
                                     : kind == 'c' ? corner.Get()
                                                   : junction.Get();
            Render_State_Record s = Window_State(1, 13, texture, true);
            device.Set_Render_State(s);
            const float x = x0 + 32.0f * float(c), y = y0 + 32.0f * float(r);
            Draw_Window_Quad(device, x, y, x + 32, y + 32, &coords, white);
        }
    }
}

// ---- the rules' view of the real items ----

Barter_Item* Barter_Item_Table::Of(Model_Entity_class* entity) {
    // Each entity gets one Barter_Item, made when it is first asked for. Later calls return that
    // same item without reading the entity again, so the rules can compare items by pointer and
    // their changes are not overwritten by the entity's older values.
    auto found = items.find(entity);
    if (found != items.end())
        return found->second.get();
    auto item = std::make_unique<Barter_Item>();
    item->name = entity->Name().Text();
    item->price = entity->price;
    item->flags = entity->fields.flags;
    item->deleted = entity->Has_Flags(EXEC_DELETED);
    if (auto* clip = dynamic_cast<AmmoClipItem*>(entity)) {
        item->clip = true;
        item->rounds = int(clip->cartridges);
        item->ammo_type = int(clip->ammo_type);
        const CBodyDesc* body = clip->Model() ? clip->Model()->Body_Desc() : nullptr;
        // The type is checked before the cast, because the size field exists only in that kind of
        // body description. A missing model, another type or a negative size gives 0, which the
        // step below replaces: a clip holding 12 rounds then gets capacity 12.
        item->capacity = body && body->Get_Type() == BODY_TYPE_69
                             ? std::max(static_cast<const CBodyDesc69*>(body)->first, 0)
                             : 0;
        // A clip without a known size counts as full: it neither gives nor takes rounds.
        if (item->capacity <= 0)
            item->capacity = item->rounds;
    }
    // The address is taken before the pointer is moved into the map. Moving a unique_ptr leaves
    // the item where it is, so the address stays good for the life of the map entry.
    Barter_Item* raw = item.get();
    entities[raw] = entity;
    items[entity] = std::move(item);
    return raw;
}

// The way back from an item to its entity. The result is null for an item that this table did not
// make, and callers test for that.
Model_Entity_class* Barter_Item_Table::Entity(const Barter_Item* item) const {
    auto found = entities.find(item);
    return found == entities.end() ? nullptr : found->second;
}

// Writes the rules' copy back to the entity: price, the shared flag bits and the rounds of a clip.
// Nothing is written for an item marked deleted.
void Barter_Item_Table::Sync(const Barter_Item& item) const {
    Model_Entity_class* entity = Entity(&item);
    if (!entity || item.deleted)
        return;
    entity->price = item.price;
    // The entity keeps its own bits outside the mask and takes the item's bits inside it. With
    // entity flags 0x10001 and item flags 0x4000 the result is 0x4001: the hidden bit goes, the
    // carried bit comes, bit 0x1 stays.
    entity->fields.flags =
        (entity->fields.flags & ~BARTER_SYNCED_BITS) | (item.flags & BARTER_SYNCED_BITS);
    // The cartridge count is unsigned, so a negative number of rounds would turn into a huge one
    // without the lower limit.
    if (auto* clip = dynamic_cast<AmmoClipItem*>(entity))
        clip->cartridges = uint32_t(std::max(item.rounds, 0));
}

// Covers the items of both inventories, since the two sides share one table. It has to follow any
// change by the rules that the game should see.
void Barter_Item_Table::Sync() const {
    for (const auto& [entity, item] : items)
        Sync(*item);
}

// The owner's kind and ids are read once, here, so this object must be complete before the rules
// are built on it.
Barter_Real_Inventory::Barter_Real_Inventory(CInventory& inventory_, Barter_Item_Table& table_,
                                             CHand* player_)
    : inventory(inventory_), table(table_), player(player_) {
    // Deferred entries become real items so that they can be shown and moved.
    for (int i = 0; i < inventory.Count(); ++i)
        inventory.GetItem(i, 0xFFFFFFFFu);
    Model_Entity_class* holder = inventory.Holder();
    owner = Owner_Kind(holder);
    owner_id = holder ? holder->Id() : 0;
    if (auto* car = dynamic_cast<CarEntity*>(holder))
        car_owner_id = car->owner ? car->owner->Id() : 0;
}

// Keeps the inventory's order but leaves out entries without a real entity, so a position in the
// result need not be the same position in the inventory.
std::vector<Barter_Item*> Barter_Real_Inventory::Items() const {
    std::vector<Barter_Item*> out;
    for (int i = 0; i < inventory.Count(); ++i)
        if (Model_Entity_class* entity = inventory.Real_At(i))
            out.push_back(table.Of(entity));
    return out;
}

bool Barter_Real_Inventory::Contains(const Barter_Item* item) const {
    Model_Entity_class* entity = table.Entity(item);
    return entity && inventory.Contains(entity);
}

// The item is synced first, so that the entity leaves the inventory with the price, flags and
// rounds the rules gave it.
void Barter_Real_Inventory::Remove(Barter_Item* item) {
    table.Sync(*item);
    if (Model_Entity_class* entity = table.Entity(item))
        inventory.Remove(entity, true, true);
}

void Barter_Real_Inventory::Add(Barter_Item* item) {
    table.Sync(*item);
    Model_Entity_class* entity = table.Entity(item);
    if (!entity)
        return;
    // Only the player's own carried inventory goes through AddItem. The partner side is built with
    // a null player, so it takes the plain path.
    if (player && &inventory == Hud_Carried(*player))
        player->AddItem(entity, true, false);
    else
        inventory.Add(entity, false);
    // The take-item operation may have merged or re-flagged it; the rules' flags stand.
    table.Sync(*item);
}

// The inventory deletes by position, so the entity is looked up first. An item that is unknown or
// no longer in this inventory is left alone.
void Barter_Real_Inventory::Delete(Barter_Item* item) {
    Model_Entity_class* entity = table.Entity(item);
    const int index = entity ? inventory.IndexOf(entity) : -1;
    if (index >= 0)
        inventory.DeleteAt(index, true, true, true);
}

// ---- the window ----

CBarterDialogWindow* Barter_Window() {
    return Open_Window;
}

CBarterDialogWindow::CBarterDialogWindow(CInventory& own, CInventory& partner, void* caller,
                                         bool seller, void* drop_target, bool take_only_)
    : ExecuteObject(BARTER_WINDOW_PRIORITY, BARTER_WINDOW_NAME), seller_mode(seller),
      take_only(take_only_), caller_data(caller) {
    Open_Window = this;
    Set_Flags(EXEC_MODAL_INPUT | EXEC_SLEEP_ALL_EXEMPT);
    if (Player_Services().close_message_windows)
        Player_Services().close_message_windows();
    Base_server* kernel = Kernel();
    // A network game goes on while one player barters.
    if (!Settings().Multiplayer && kernel && !kernel->Paused()) {
        kernel->Sleep_All();
        // Remembers that this window did the pausing. If the kernel was already paused, this stays
        // false and closing leaves the game paused.
        paused_game = true;
    }
    UI_Subscribe(this);
    UI_Begin_Modal(this);

    // Null if the local player is not a CHand; the own side then uses the plain inventory
    // operations.
    CHand* player = dynamic_cast<CHand*>(Hud_Local_Player());
    own_side = std::make_unique<Barter_Real_Inventory>(own, table, player);
    partner_side = std::make_unique<Barter_Real_Inventory>(partner, table, nullptr);
    rules = std::make_unique<Barter_Rules>(*own_side, *partner_side, seller_mode);
    // Building the rules already merges clips, so the new round counts are written to the entities
    // before anything is shown.
    table.Sync();
    // Sent as the window opens, before anything has been moved.
    if (!seller_mode)
        Send_Theft_Notice();

    // 13 rows of 18 tiles, two characters each. At 32 pixels a tile the frame is 576 by 416, and
    // Draw works out the width of the backdrop from the first row.
    layout = {"c1l1l1l1l1l1j1l1l1l1l1j7l1l1l1l1l1c2", "l0          l0        l2          l2",
              "l0          l0        l2          l2", "l0          l0        l2          l2",
              "l0          j0l3l3l3l3j4          l2", "l0          l0        l2          l2",
              "l0          l0        l2          l2", "l0          l0        l2          l2",
              "l0          j6l1l1l1l1j2          l2", "l0          l0        l2          l2",
              "l0          l0        l2          l2", "l0          l0        l2          l2",
              "c0l3l3l3l3l3j5l3l3l3l3j3l3l3l3l3l3c3"};
    pointer = new CMousePointer("mouse.mt", "mouse1.mt");
    pointer->Set_Flags(EXEC_SLEEP_ALL_EXEMPT | EXEC_MODAL_INPUT);
    item_view = new CModelViewWindow(Shown_Entities(), 1, 230, 40, 410, 185, 180, 255, 180, 50);
    item_view->Set_Flags(EXEC_SLEEP_ALL_EXEMPT);
    item_view->selected = 0;

    // Buy, spare, give and take share one rectangle. Execute sets their hidden flags so that at
    // most one of them shows at a time.
    buy = Make_Button(this, 290, 300, 350, 330, "buy_no.mt", "buy.mt", "buy_ok.mt", 0);
    spare = Make_Button(this, 290, 300, 350, 330, UP, UP_LIT, UP_PRESSED, 1);
    spare->hidden = true;
    give = Make_Button(this, 290, 300, 350, 330, UP, UP_LIT, UP_PRESSED, 1);
    take = Make_Button(this, 290, 300, 350, 330, UP, UP_LIT, UP_PRESSED, 3);
    partner_down = Make_Button(this, 580, 420, 600, 440, UP, UP_LIT, UP_PRESSED, 2);
    partner_up = Make_Button(this, 580, 65, 600, 85, UP, UP_LIT, UP_PRESSED, 0);
    own_down = Make_Button(this, 202, 420, 222, 440, UP, UP_LIT, UP_PRESSED, 2);
    own_up = Make_Button(this, 202, 40, 222, 60, UP, UP_LIT, UP_PRESSED, 0);
    Set_Money_Label();
    Set_Label(own_title, 70, 40, 180, 90, "Our Inventory", 7, 10, true);
    // "Mission exchange" names the pane of a mission employer; employers come with missions.
    partner_title_text = seller_mode   ? "Seller's trade goods"
                         : drop_target ? "Drop items"
                                       : "Stealing";
    Set_Label(partner_title, 450, 40, 560, 90, partner_title_text, 7, 10, true);
    close_button =
        Make_Button(this, 580, 40, 600, 60, "bar_cross.mt", "bar_cross.mt", "bar_cross.mt", 0);
    // Starts in the own column unless it is empty. If both are empty, Execute settles on the own
    // column and Selected_Index gives -1.
    own_active = rules->own_count > 0;
    selected_cell = 0;
    RefreshCells();
    Set_Draw_Order(BARTER_WINDOW_DRAW_ORDER);
}

CBarterDialogWindow::~CBarterDialogWindow() {
    // A window deleted without Close (the kernel shut down) still gives input back and wakes
    // what it put to sleep; the objects it made are the kernel's to delete then.
    if (!closed) {
        UI_End_Modal();
        UI_Unsubscribe(this);
        // Wakes the game only if this window put it to sleep.
        if (paused_game)
            if (Base_server* kernel = Kernel())
                kernel->Wake_All();
    }
    // Close gives the slot up before the object is destroyed, and another window may hold it by
    // now; that one must not be cleared.
    if (Open_Window == this)
        Open_Window = nullptr;
}

// Same order and length as rules->shown, with a null entity kept in its place, so that
// Selected_Index fits the item view as well.
std::vector<Model_Entity_class*> CBarterDialogWindow::Shown_Entities() const {
    std::vector<Model_Entity_class*> out;
    for (const Barter_Item* item : rules->shown)
        out.push_back(table.Entity(item));
    return out;
}

// The order of the two inventories does not matter. A closed window shows nothing, even while its
// object still exists.
bool CBarterDialogWindow::Shows(const CInventory& a, const CInventory& b) const {
    if (closed)
        return false;
    const CInventory* own = &own_side->inventory;
    const CInventory* partner = &partner_side->inventory;
    return (own == &a && partner == &b) || (own == &b && partner == &a);
}

// A label's text is changed by deleting the old text window and making a new one. The pointer
// passed in must therefore be null or live, and a copy of it kept elsewhere goes stale.
void CBarterDialogWindow::Set_Label(CTextWindow*& label, float x0, float y0, float x1, float y1,
                                    const std::string& text, float char_width, float line_height,
                                    bool centred) {
    if (label)
        Delete_Execute(label);
    label =
        new CTextWindow(x0, y0, x1, y1, text.c_str(), char_width, line_height, 0, 0, 0, 0, centred);
    label->Set_Flags(EXEC_SLEEP_ALL_EXEMPT);
}

// Reads the money afresh, so it has to be called again after each successful move. Without a
// credit card it shows $0.
void CBarterDialogWindow::Set_Money_Label() {
    Set_Label(money, 240, 390, 540, 410, Format_Money("Money: $%g", own_side->Money()), 10, 15,
              false);
}

void CBarterDialogWindow::Send_Theft_Notice() {
    Model_Entity_class* taker = own_side->inventory.Holder();
    Model_Entity_class* owner = partner_side->inventory.Holder();
    Base_server* kernel = Kernel();
    uint8_t buffer[32];
    // The partner is named by its kernel id, which the receivers resolve; no address travels.
    if (!taker || !kernel ||
        !Pack_Replication(BARTER_THEFT_NOTICE, {Rep_Int('d', owner ? owner->Id() : 0)}, buffer,
                          sizeof buffer))
        return;
    // The message goes out under the taker's id, once to each entity id found within reach of the
    // taker. An owner id of 0 in it means that the partner inventory has no holder.
    for (uint32_t target : taker->Entity_Ids_Around(BARTER_THEFT_REACH))
        kernel->Message(BARTER_THEFT_NOTICE_CODE, taker->Id(), target, buffer);
}

void CBarterDialogWindow::Drop_Row(int column, int row) {
    if (cells[column][row])
        Delete_Execute(cells[column][row]);
    if (captions[column][row])
        Delete_Execute(captions[column][row]);
    // Clearing the pointers makes a second drop harmless and lets RefreshCells tell that it has to
    // make the row anew.
    cells[column][row] = nullptr;
    captions[column][row] = nullptr;
}

// Execute removes these three on each pass and makes again the ones the selection calls for, so
// none is left over from an earlier selection.
void CBarterDialogWindow::Drop_Labels() {
    for (CTextWindow** label : {&description, &price_title, &price_value})
        if (*label) {
            Delete_Execute(*label);
            *label = nullptr;
        }
}

// Turns the active column, its scroll and the selected cell into an index in rules->shown, where
// the own items come first. With 5 own groups, the partner column scrolled by 2 and cell 1
// selected, the index is 1 + 2 + 5 = 8. Past the end it gives -1.
int CBarterDialogWindow::Selected_Index() const {
    const int index = selected_cell + (own_active ? scroll[0] : scroll[1] + rules->own_count);
    return index >= 0 && index < int(rules->shown.size()) ? index : -1;
}

// Fills the rows that have a group behind them. Rows beyond the end of a column are skipped here
// and removed by Execute.
void CBarterDialogWindow::RefreshCells() {
    for (int column = 0; column < 2; ++column) {
        const int count = Count(column);
        for (int k = 0; k < BARTER_VISIBLE_ROWS; ++k) {
            const int g = scroll[column] + k;
            if (g >= count)
                continue;
            const std::vector<Barter_Group>& groups =
                column ? rules->partner_groups : rules->own_groups;
            const Barter_Group& group = groups[size_t(g)];
            // Entry g of a column's groups matches entry g of that column's part of rules->shown,
            // so the partner's part starts at own_count.
            Barter_Item* item = rules->shown[size_t(column ? rules->own_count + g : g)];
            Model_Entity_class* entity = table.Entity(item);
            const CItemInfo* info = Items_Table().Find(item->name.c_str());
            // An item without an entry or picture in the table gets an empty picture and can still
            // be selected and moved.
            const Picture picture = info && info->picture ? *info->picture : Picture();
            const float x1 = COLUMN_X[column][0], x2 = COLUMN_X[column][1];
            // An existing sprite is kept and only given the new picture, while its caption is made
            // anew each time.
            if (CSprite* cell = cells[column][k]) {
                cell->SetPicture(picture);
            } else {
                cell = new CSprite(UI_Rect{x1, 60.0f + 100 * k, x2, 110.0f + 100 * k}, picture,
                                   pointer, &CBarterDialogWindow::OnCellClicked, this);
                cell->Set_Flags(EXEC_SLEEP_ALL_EXEMPT);
                cells[column][k] = cell;
            }
            (void)entity;
            // Three items in one group with condition 75 read as "3 x name 75%"; a single item at
            // full condition is just its name.
            std::string caption =
                group.count == 1 ? item->name : std::to_string(group.count) + " x " + item->name;
            if (std::fabs(group.condition - 100.0f) > BARTER_CONDITION_EPSILON)
                caption += Format_Money(" %.0f%%", group.condition);
            Set_Label(captions[column][k], x1, 115.0f + 100 * k, x2, 165.0f + 100 * k, caption, 7,
                      10, true);
        }
    }
    for (auto& column : cells)
        for (CSprite* cell : column)
            if (cell)
                cell->selected = false;
    // The selected row may have no sprite, as in an empty column.
    if (CSprite* cell = cells[own_active ? 0 : 1][selected_cell])
        cell->selected = true;
    if (item_view) {
        item_view->Set_Entities(Shown_Entities());
        // Selected_Index gives -1 when nothing is selected; the view is then set to entry 0.
        item_view->selected = std::max(Selected_Index(), 0);
    }
}

void CBarterDialogWindow::OnCellClicked(CSprite* cell, void* user, int pressed) {
    auto* window = static_cast<CBarterDialogWindow*>(user);
    // Only the press counts, not the release. After Close the cells are gone, so a late click must
    // do nothing.
    if (!pressed || window->closed)
        return;
    for (int column = 0; column < 2; ++column)
        for (int k = 0; k < BARTER_VISIBLE_ROWS; ++k) {
            CSprite* c = window->cells[column][k];
            if (!c)
                continue;
            // Every other cell in both columns is deselected, so one selection is shared by the
            // two columns.
            c->selected = c == cell;
            if (c == cell) {
                window->own_active = column == 0;
                window->selected_cell = k;
            }
        }
    if (window->item_view)
        window->item_view->selected = std::max(window->Selected_Index(), 0);
}

void CBarterDialogWindow::OnButton(CBarterButton* button, void* user, bool pressed) {
    auto* window = static_cast<CBarterDialogWindow*>(user);
    if (!pressed || window->closed)
        return;
    CBarterDialogWindow& w = *window;
    // The opener's filter is asked before any button acts, the close button included, and a false
    // answer drops the press.
    if (w.filter && !w.filter(w.Button_Number(button)))
        return;
    auto scroll_down = [&](int column) {
        // Scrolling stops when the last group reaches the bottom row: with two groups more than
        // there are visible rows, the scroll ends at 2.
        if (w.scroll[column] < w.Count(column) - BARTER_VISIBLE_ROWS) {
            ++w.scroll[column];
            // The selected cell moves against the scroll so that the same item stays selected. At
            // cell 0 it can't move, and the selection passes to the next item.
            if (w.own_active == (column == 0) && w.selected_cell >= 1)
                --w.selected_cell;
        }
    };
    auto scroll_up = [&](int column) {
        if (w.scroll[column] >= 1) {
            --w.scroll[column];
            // The same correction upwards; on the last visible row the selection passes to the
            // item before.
            if (w.own_active == (column == 0) && w.selected_cell < BARTER_VISIBLE_ROWS - 1)
                ++w.selected_cell;
        }
    };
    if (button == w.own_down)
        scroll_down(0);
    else if (button == w.own_up)
        scroll_up(0);
    else if (button == w.partner_down)
        scroll_down(1);
    else if (button == w.partner_up)
        scroll_up(1);
    else if (button == w.close_button) {
        w.Close();
        // Must not reach RefreshCells below, which would make new cells for a window that is
        // already closed.
        return;
    } else if (button == w.buy || button == w.take || button == w.give || button == w.spare) {
        const int index = w.Selected_Index();
        if (index >= 0 && w.rules->Move(index)) {
            // A move can change prices and flags, the money on the card among them, so the
            // entities follow at once and not only when the window closes.
            w.table.Sync();
            w.Set_Money_Label();
            const int column = w.own_active ? 0 : 1;
            const int count = w.Count(column);
            // The move may have taken the last group of the active column. A scroll that now
            // points past the end goes back by one page, but not below 0.
            if (w.scroll[column] >= count)
                w.scroll[column] = std::max(w.scroll[column] - BARTER_VISIBLE_ROWS, 0);
            // If the selection was on the last group and that group is gone, it steps up a row.
            // With scroll 0, cell 2 and the count falling from 3 to 2, the test 2 == 2 + 0 holds
            // and cell 1 is selected.
            if (count == w.selected_cell + w.scroll[column])
                --w.selected_cell;
            // A column that has become empty would leave -1 here, and the value is used as an
            // array index.
            w.selected_cell = std::max(w.selected_cell, 0);
        }
    }
    w.RefreshCells();
}

void CBarterDialogWindow::Execute(float) {
    if (Has_Flags(EXEC_DELETED) || closed)
        return;
    for (auto& column : cells)
        for (CSprite* cell : column)
            if (cell)
                cell->selected = false;
    // An empty active column hands the selection to the other one. With both empty, the second
    // test brings it back to the own column, so this always settles.
    if (own_active && rules->own_count == 0)
        own_active = false, selected_cell = 0;
    if (!own_active && rules->partner_count == 0)
        own_active = true, selected_cell = 0;
    const int active = own_active ? 0 : 1;
    if (CSprite* cell = cells[active][selected_cell])
        cell->selected = true;
    // Removes the rows that a move or a shorter column left without a group.
    for (int column = 0; column < 2; ++column)
        for (int k = 0; k < BARTER_VISIBLE_ROWS; ++k)
            if (scroll[column] + k >= Count(column))
                Drop_Row(column, k);
    const int index = Selected_Index();
    if (item_view)
        item_view->selected = std::max(index, 0);
    Drop_Labels();
    if (index >= 0) {
        Model_Entity_class* entity = table.Entity(rules->shown[size_t(index)]);
        const Barter_Item& item = *rules->shown[size_t(index)];
        if (entity && entity->item_description)
            Set_Label(description, 240, 200, 400, 290, entity->item_description->Text(), 8, 13,
                      false);
        // The price belongs to the partner's goods when there is a seller. A credit card on the
        // partner's side shows it in the other modes too, since its price is the money on it.
        if ((seller_mode || item.name == BARTER_CREDIT_CARD) && !own_active) {
            Set_Label(price_title, 240, 350, 540, 370, "Price:", 10, 15, false);
            Set_Label(price_value, 310, 350, 420, 370, Format_Money("$%g", item.price), 10, 15,
                      false);
        }
    }
    // With the partner's column active, a seller's goods show buy and others show take. With the
    // own column active, give shows unless there is a seller or the window is for taking only;
    // then none of them shows.
    const bool mode = own_active ? (seller_mode || take_only) : seller_mode;
    buy->hidden = !(mode && !own_active);
    take->hidden = mode || own_active;
    give->hidden = mode || !own_active;
    spare->hidden = true;
    UI_Add_To_Draw_List(this);
}

void CBarterDialogWindow::Draw() {
    RenderDevice* device = UI_Device();
    if (!device || Has_Flags(EXEC_DELETED) || closed)
        return;
    device->Reset_Render_State();
    // The right edge of the frame: 18 tiles plus one for the left margin of 32, times 32, is 608.
    // The bottom edge, 448, is fixed in the call below and fits 13 rows.
    const float x = float(layout.front().size() / 2 + 1) * 32.0f;
    device->Set_Render_State(Window_State(2, 4, nullptr, false));
    const float rgba[4] = {0, 0, 0, 192};
    // The dark backdrop goes first so that the frame lines lie on top of it.
    Draw_Window_Quad(*device, 32, 32, x, 448, nullptr, rgba);
    Draw_Frame_Layout(*device, layout, 32, 32);
}

bool CBarterDialogWindow::Message(uint32_t code, uint32_t sender, uint32_t,
                                  const uint8_t* payload) {
    int32_t action = 0;
    bool release = false;
    if (closed || !Hud_Digital_Action(code, sender, payload, action, release) ||
        action != input_action::INTERFACE_ESC || release)
        return false;
    // Escape closes without asking the filter beforehand, unlike the close button; Close then
    // tells it with 0.
    Close();
    return false;
}

void CBarterDialogWindow::Close() {
    if (closed)
        return;
    // Set before the rest, so that a callback or a second Close during the steps below returns at
    // once.
    closed = true;
    // The moves are carried out on the real inventories now. The sync after it is needed because
    // Commit also clears a flag on items that did not move.
    rules->Commit();
    table.Sync();
    Drop_Labels();
    for (ExecuteObject* object : std::initializer_list<ExecuteObject*>{
             pointer, item_view, buy, spare, give, take, partner_down, partner_up, own_down, own_up,
             close_button, own_title, partner_title, money})
        if (object)
            Delete_Execute(object);
    pointer = nullptr, item_view = nullptr, money = own_title = partner_title = nullptr;
    buy = spare = give = take = partner_down = partner_up = own_down = own_up = close_button =
        nullptr;
    for (int column = 0; column < 2; ++column)
        for (int k = 0; k < BARTER_VISIBLE_ROWS; ++k)
            Drop_Row(column, k);
    // The destructor skips these steps once closed is set, so input has to be given back and the
    // game woken here.
    UI_Unsubscribe(this);
    UI_End_Modal();
    // Only what this window put to sleep wakes: a network game was never paused here.
    if (paused_game)
        if (Base_server* kernel = Kernel())
            kernel->Wake_All();
    paused_game = false;
    Model_Entity_class* own_owner = own_side->inventory.Holder();
    Model_Entity_class* partner_owner = partner_side->inventory.Holder();
    if (auto* player = dynamic_cast<CHand*>(own_owner))
        player->ReleaseHud();
    if (auto* npc = dynamic_cast<HumanEntity*>(partner_owner))
        npc->SendRelay();
    // Freed before the filter is called, so an opener that reacts by opening another window is not
    // refused.
    if (Open_Window == this)
        Open_Window = nullptr;
    Delete_Execute(this);
    // The opener learns of the close, whether by the close button or by Escape.
    if (filter)
        filter(0);
}

// Numbers run from 1 in the order of the array: buy is 1, close_button is 9. 0 stands for no
// button and is also what Close passes to the filter. Changing the order changes the numbers that
// filters receive.
int CBarterDialogWindow::Button_Number(const CBarterButton* button) const {
    const CBarterButton* const order[] = {buy,        spare,    give,   take,        partner_down,
                                          partner_up, own_down, own_up, close_button};
    for (int i = 0; i < 9; ++i)
        if (button && order[i] == button)
            return i + 1;
    return 0;
}

// ---- the slots that open it ----

namespace {

// False when no window is open or either pointer does not lead to an inventory.
bool Shows_Inventories(void* first, void* second) {
    CBarterDialogWindow* window = Barter_Window();
    CInventory* a = CInventory::From(first);
    CInventory* b = CInventory::From(second);
    return window && a && b && window->Shows(*a, *b);
}

// A container's or a body's inventory used by the player: taking and giving, no seller.
void Open_Entity_Barter(Model_Entity_class&, void* own, void* other) {
    CInventory* a = CInventory::From(own);
    CInventory* b = CInventory::From(other);
    // An inventory can't be traded with itself. No pointer is kept, because the window enters
    // itself in Open_Window and has itself deleted in Close.
    if (a && b && a != b && !Barter_Window())
        new CBarterDialogWindow(*a, *b, nullptr, false, nullptr, false);
}

// The trade with a person: mode NPC_BARTER_SELLING is a seller's (buying with money), any
// other mode an exchange.
void Open_Person_Barter(CHand& player, CInventory& other, int mode) {
    CInventory* own = Hud_Carried(player);
    if (own && own != &other && !Barter_Window())
        new CBarterDialogWindow(*own, other, nullptr, mode == NPC_BARTER_SELLING, nullptr, false);
}

// Returns null, with the money untouched, when the two inventories are the same or a window is
// already open.
ExecuteObject* Open_Shop(CInventory& ours, CInventory& stock, float money,
                         bool (*closed)(int button)) {
    if (&ours == &stock || Barter_Window())
        return nullptr;
    // The money must be set first: the window copies the card's price when it first sees the card
    // and shows it in its label.
    ours.SetMoney(money);
    auto* window = new CBarterDialogWindow(ours, stock, nullptr, true, nullptr, false);
    window->filter = closed;
    return window;
}

// Compares the handle with the open window without reading through it, so a handle to a shop that
// has since closed just gives null.
CBarterDialogWindow* Shop_Of(ExecuteObject* shop) {
    CBarterDialogWindow* window = Barter_Window();
    return window && window == shop ? window : nullptr;
}

} // namespace

void Install_Barter_Window() {
    Model_Entity_class::Behaviour_Hooks& behaviour = Model_Entity_class::Behaviour_Services();
    behaviour.barter_shows = Shows_Inventories;
    behaviour.open_barter = Open_Entity_Barter;
    Player_Trade_Services().open_barter = Open_Person_Barter;
    Main_Menu_Hooks& menu = Main_Menu_Services();
    menu.open_shop = Open_Shop;
    menu.shop_buy_button = [](ExecuteObject* shop) {
        CBarterDialogWindow* window = Shop_Of(shop);
        // 0, which is no button's number, if that shop is no longer open.
        return window ? window->Button_Number(window->buy) : 0;
    };
    menu.shop_stock_selected = [](ExecuteObject* shop) {
        CBarterDialogWindow* window = Shop_Of(shop);
        // True while the selection is in the partner's column, which holds the shop's stock.
        return window && !window->own_active;
    };
    // The host screen lists the districts of the main AI world (the one the player starts
    // in): the locations a hosted game can be played in.
    menu.location_names = []() {
        // The list is empty as long as there is no main AI world.
        return Main_AI_World ? Main_AI_World->district_names : std::vector<std::string>();
    };
    menu.shop_list_filled = [](ExecuteObject* shop) {
        CBarterDialogWindow* window = Shop_Of(shop);
        // Counts both columns, so the player's own items alone are enough to make it true.
        return window && !window->rules->shown.empty();
    };
}
