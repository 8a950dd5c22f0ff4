// CUIList (kind 9): the menu's vertical list (saved games, users, missions, key bindings):
// rows of equal height (the height / the visible rows), one of them selected, an up and a down
// arrow at the right edge; when the selection moves past the visible rows the rows glide by one
// row height over the scroll time. The rows are items of their own (text items or key items)
// that the list owns and places; rows outside the list are cut off by their clip rectangle.
//
// An editable list (item flag 0x8) is a list of slots: it always ends with a slot "Empty";
// choosing a slot (Enter, or a click on the selected row) lets the player type its name,
// "Empty" becoming "New savegame" first; when the last slot has been named a new "Empty" slot
// follows it. Editable lists keep their rows with the menu's values; plain lists are filled by
// their owner.
//
// Rows are laid out at top + (i + row offset) x row height, the offset of the last slide
// included, so rows added or re-laid out after a slide stay in step with the others.
//
// Value on file (editable lists only): the selected index ("%i"), the texts of the text rows one
// per line, then "[list_end]". Reading replaces the rows; the index read is clamped into the
// rows, at most UI_LIST_MAX_ROWS rows are taken, and a list read without rows gets its "Empty"
// slot.
#pragma once

#include "ui/ui_item.h"

#include <string>
#include <vector>

class CUIText;
class SignatureFile;

inline constexpr char UI_EMPTY_SLOT[] = "Empty";
inline constexpr char UI_NEW_SLOT[] = "New savegame";
constexpr int UI_LIST_MAX_ROWS = 1000;

typedef void (*UI_List_Callback)(void* argument);

class CUIList : public CUIItem {
  public:
    CUIList(int visible_rows, const UI_Rect& rect, float appear_delay, float end_time,
            uint16_t flags, float scroll_time, float margin_x, float margin_y);
    CUIList(int visible_rows, const UI_Rect& rect, CUIItem* chained, float end_time, uint16_t flags,
            float scroll_time, float margin_x, float margin_y);
    ~CUIList() override;

    void Execute(float frame_time) override;
    void Draw() override;
    bool Message(uint32_t code, uint32_t sender, uint32_t target, const uint8_t* payload) override;
    void Close() override;
    void Open() override;
    void SetFullBrightness() override;
    void UpdateHighlight() override;
    void GetSize(float& width, float& height) override;
    void Apply() override;

    CUIText* AddTextRow(const char* text);
    class CUIKeyItem* AddKeyRow(int32_t action, const char* label);
    void AppendItem(CUIItem* item);
    // One row per file of the engine wildcard ("Data\Missions\*.mis"; "*.*" when none), sorted
    // by name, directories left out.
    void AddFiles(const char* wildcard);
    void CopyRows(const CUIList& other);
    void Clear();
    void DeleteRow(int index);
    void SelectPrevious();
    void SelectNext();
    void LoadValue(SignatureFile& file);
    void SaveValue(SignatureFile& file);

    int Row_Count() const { return int(rows.size()); }
    CUIItem* Row(int i) const { return i >= 0 && i < Row_Count() ? rows[size_t(i)] : nullptr; }
    // The selected row, or null when the selection names none.
    CUIItem* Selected_Row() const { return Row(selected); }
    // The text of row i (empty for a row that is not a text item).
    std::string Row_Text(int i) const;
    // The end of naming a slot (the end-edit callback of the row, argument: the list).
    static void OnSlotEdited(void* list);

    int visible_rows = 1;
    int row_offset = 0;
    UI_Texture_Ref arrow;
    UI_Sound_Ref click;
    float row_width = 0, row_height = 0;
    float scroll_timer = 0, scroll_speed = 0;
    int selected = -1;
    float scroll_time = 0.1f;
    UI_List_Callback list_callback = nullptr;
    void* list_argument = nullptr;

  private:
    void Setup(int rows, float scroll, float mx, float my);
    void LayoutRow(int index);
    void Layout();
    CUIText* Add_Chained_Text(const char* text, bool editable);
    void Move_Cursor_To(const UI_Rect& r);
    bool Begin_Naming();
    UI_Rect Up_Arrow() const;
    UI_Rect Down_Arrow() const;

    std::vector<CUIItem*> rows; // owned
};
