// The UI list item (see ui_list.h).
#include "ui/ui_list.h"

#include "platform/input_action_table.h"
#include "sys/data_path.h"
#include "ui/map_mouse.h"
#include "ui/signature_file.h"
#include "ui/ui_font.h"
#include "ui/ui_key_item.h"
#include "ui/ui_kinds.h"
#include "ui/ui_text.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace {
// Keeps a column of owned row items, scrolls it one row at a time and lets editable rows be
// renamed. A row's place follows from its index plus row_offset, which goes negative as the list
// moves on. Input in Message changes the selection directly or sets a direction and UI_SCROLLING;
// Execute then slides the rows and commits the new offset. Renaming goes from Begin_Naming to the
// text row's editor and comes back through OnSlotEdited, which keeps an empty slot at the end.
// LoadValue and SaveValue store the selection and the texts of editable lists.
constexpr float ROW_END_TIME = 0.1f;
} // namespace

CUIList::CUIList(int visible, const UI_Rect& r, float delay, float end, uint16_t flags,
                 float scroll, float mx, float my)
    : CUIItem(r, delay, end, flags) {
    Setup(visible, scroll, mx, my);
}

CUIList::CUIList(int visible, const UI_Rect& r, CUIItem* chained, float end, uint16_t flags,
                 float scroll, float mx, float my)
    : CUIItem(r, chained, end, flags) {
    Setup(visible, scroll, mx, my);
}

CUIList::~CUIList() {
    // The list owns its rows, including those handed to AppendItem.
    for (CUIItem* row : rows)
        delete row;
    rows.clear();
}

void CUIList::Setup(int visible, float scroll, float mx, float my) {
    kind = UI_KIND_LIST;
    // At least one row and a positive scroll time are forced, because both are divisors below.
    visible_rows = std::max(1, visible);
    scroll_time = scroll > 0 ? scroll : 0.1f;
    margin_x = mx, margin_y = my;
    arrow.Get(UI_ARROW_TEXTURE);
    click.Get(UI_CLICK_SOUND);
    // -1 means that nothing is selected yet; the first row added turns it into 0. It has to be set
    // before the empty slot is added further down.
    selected = -1;
    row_offset = 0;
    row_height = rect.Height() / float(visible_rows);
    // A column as wide as a row is high, plus the margin, is kept free on the right for the square
    // arrows.
    row_width = rect.Width() - row_height - margin_x;
    scroll_speed = row_height / scroll_time;
    if (Has(UI_EDITABLE))
        Add_Chained_Text(UI_EMPTY_SLOT, true);
    UpdateHighlight();
}

UI_Rect CUIList::Up_Arrow() const {
    return UI_Rect{rect.right - row_height, rect.top, rect.right, rect.top + row_height};
}

UI_Rect CUIList::Down_Arrow() const {
    return UI_Rect{rect.right - row_height, rect.bottom - row_height, rect.right, rect.bottom};
}

std::string CUIList::Row_Text(int i) const {
    const CUIItem* row = Row(i);
    return row && row->kind == UI_KIND_TEXT ? static_cast<const CUIText*>(row)->Text()
                                            : std::string();
}

void CUIList::LayoutRow(int i) {
    CUIItem* row = Row(i);
    if (!row)
        return;
    // With the list's top at 100, rows 20 high and row_offset -2, row 3 lands at 100 + (3 - 2) *
    // 20 = 120. Rows outside the view get places above or below the list, and the clip rectangle
    // holds them to its area.
    const float top = rect.top + float(i + row_offset) * row_height;
    row->rect = UI_Rect{rect.left, top, rect.left + row_width, top + row_height};
    row->clip = UI_Rect{rect.left, rect.top, rect.right - row_height - margin_x, rect.bottom};
    row->depth = depth;
    row->Set_Draw_Order(Draw_Order());
    if (row->kind == UI_KIND_TEXT)
        static_cast<CUIText*>(row)->SetTextAlways(static_cast<CUIText*>(row)->Text().c_str());
    row->Apply();
    // The list decides which row is lit, in its own UpdateHighlight, so the flag is taken from
    // each row it lays out.
    row->item_flags &= uint16_t(~UI_HIGHLIGHTABLE);
    // A row added to a list that is not shown is closed too, so that it does not appear on its
    // own.
    if (!Has(UI_SHOWN))
        row->Close();
}

void CUIList::Layout() {
    for (int i = 0; i < Row_Count(); ++i)
        LayoutRow(i);
}

void CUIList::Apply() {
    // These three depend on the rectangle and have to be renewed before Layout uses them;
    // row_offset is kept, so the scroll position survives a resize.
    row_height = rect.Height() / float(visible_rows);
    row_width = rect.Width() - row_height - margin_x;
    scroll_speed = row_height / scroll_time;
    Layout();
}

CUIText* CUIList::Add_Chained_Text(const char* text, bool editable) {
    auto* row = new CUIText(text, rect, this, ROW_END_TIME, 0, UI_TEXT_REVEAL_TAIL, UI_ALIGN_LEFT);
    if (editable)
        row->item_flags |= UI_EDITABLE;
    // The row goes into the vector first, since LayoutRow finds it by index.
    rows.push_back(row);
    LayoutRow(Row_Count() - 1);
    if (selected == -1)
        selected = 0;
    return row;
}

CUIText* CUIList::AddTextRow(const char* text) {
    return Add_Chained_Text(text, false);
}

CUIKeyItem* CUIList::AddKeyRow(int32_t action, const char* label) {
    auto* row = new CUIKeyItem(action, label, rect, this, ROW_END_TIME, 0);
    // LayoutRow clears this flag on the row item only, and the label clears its own in
    // CUIKeyItem::Setup, so the two cells are done here.
    row->Cell(0)->item_flags &= uint16_t(~UI_HIGHLIGHTABLE);
    row->Cell(1)->item_flags &= uint16_t(~UI_HIGHLIGHTABLE);
    rows.push_back(row);
    LayoutRow(Row_Count() - 1);
    if (selected == -1)
        selected = 0;
    return row;
}

// Takes ownership: the item must come from new and must not be deleted by the caller.
void CUIList::AppendItem(CUIItem* item) {
    if (!item)
        return;
    rows.push_back(item);
    LayoutRow(Row_Count() - 1);
    if (selected == -1)
        selected = 0;
}

void CUIList::AddFiles(const char* wildcard) {
    // Split into folder, prefix and extension: "maps/a*.txt" gives "maps/", "maps/a" and "txt". A
    // missing star or dot is npos, the largest value, so the min below ignores it. An empty
    // wildcard becomes "*.*", whose extension "*" takes the folder branch.
    std::string pattern = wildcard && *wildcard ? wildcard : "*.*";
    const size_t slash = pattern.find_last_of("\\/");
    const std::string folder = slash == std::string::npos ? "" : pattern.substr(0, slash + 1);
    const std::string file = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
    const size_t star = file.find('*');
    const size_t dot = file.rfind('.');
    const std::string prefix = folder + file.substr(0, std::min(star, dot));
    const std::string extension = dot == std::string::npos ? "" : file.substr(dot + 1);
    std::vector<std::string> names;
    if (extension == "*") {
        // Any file of the folder.
        std::string host;
        if (sys::Resolve_Data_Path(folder.empty() ? "." : folder.c_str(), host)) {
            // With the error code, a folder that cannot be opened gives an empty loop instead of
            // an exception.
            std::error_code error;
            for (const auto& entry : std::filesystem::directory_iterator(host, error))
                if (entry.is_regular_file(error))
                    names.push_back(entry.path().filename().string());
            // Directory iteration has no defined order, so the names are sorted.
            std::sort(names.begin(), names.end());
        }
    } else {
        names = sys::List_Files(prefix.c_str(), extension.c_str());
    }
    for (const std::string& name : names)
        AddTextRow(name.c_str());
}

void CUIList::CopyRows(const CUIList& other) {
    Clear();
    for (int i = 0; i < other.Row_Count(); ++i) {
        if (other.Row(i)->kind != UI_KIND_TEXT)
            continue;
        // The texts are copied into new rows, so the two lists share no items. Rows of other kinds
        // are left out.
        auto* row = new CUIText(other.Row_Text(i).c_str(), rect, 0.0f, ROW_END_TIME, 0,
                                UI_TEXT_REVEAL_TAIL, UI_ALIGN_LEFT);
        rows.push_back(row);
        LayoutRow(Row_Count() - 1);
    }
    if (selected == -1)
        selected = 0;
}

// selected and row_offset keep their values; LoadValue clamps the selection once it has refilled
// the rows.
void CUIList::Clear() {
    for (CUIItem* row : rows)
        delete row;
    rows.clear();
}

void CUIList::DeleteRow(int index) {
    if (index < 0 || index >= Row_Count())
        return;
    delete rows[size_t(index)];
    rows.erase(rows.begin() + index);
    // Places follow from the index, so the rows after the deleted one move up by one.
    Layout();
}

void CUIList::Move_Cursor_To(const UI_Rect& r) {
    if (CMapMouse* cursor = UI_Current_Cursor())
        cursor->Move_To(r.left, r.top);
}

void CUIList::SelectPrevious() {
    if (selected > 0) {
        click.Play_Once();
        --selected;
        CUIItem* row = Selected_Row();
        // A visible row draws the cursor to itself. Otherwise the list scrolls by one row, and the
        // cursor stays where it is.
        if (row && row->IsVisible() && UI_Current_Cursor()) {
            Move_Cursor_To(row->rect);
        } else {
            // The sign of scroll_speed is the direction: positive moves the rows down and shows
            // earlier ones, negative moves them up.
            scroll_speed = std::fabs(scroll_speed);
            item_flags |= UI_SCROLLING;
        }
    }
    SetFullBrightness();
}

void CUIList::SelectNext() {
    if (selected < Row_Count() - 1) {
        click.Play_Once();
        ++selected;
        CUIItem* row = Selected_Row();
        if (row && row->IsVisible() && UI_Current_Cursor()) {
            Move_Cursor_To(row->rect);
        } else {
            scroll_speed = -std::fabs(scroll_speed);
            item_flags |= UI_SCROLLING;
        }
    }
    SetFullBrightness();
}

void CUIList::Execute(float dt) {
    Run_Open_Animation(dt);
    if (!Has(UI_SCROLLING) || Has_Flags(EXEC_DELETED))
        return;
    // With rows 20 high and a scroll time of 0.1 the speed is 200. Frames of 0.04 shift the rows
    // by 8 and then 16; the third brings the timer to 0.12, so row_offset changes by one and the
    // timer returns to 0.
    scroll_timer += dt;
    if (scroll_timer > scroll_time) {
        if (scroll_speed > 0) {
            ++row_offset;
        } else {
            // The speed is left positive after an upward move. The loop below is not affected, as
            // the timer is zeroed first and the rows land exactly on their grid.
            scroll_speed = -scroll_speed;
            --row_offset;
        }
        scroll_timer = 0;
        item_flags &= uint16_t(~UI_SCROLLING);
    }
    for (int i = 0; i < Row_Count(); ++i) {
        CUIItem* row = rows[size_t(i)];
        const float top =
            float(i + row_offset) * row_height + scroll_speed * scroll_timer + rect.top;
        // Only top and bottom change during a scroll; sides and clip stay as LayoutRow set them.
        // Apply passes the move on to a key row's child texts.
        row->rect.top = top;
        row->rect.bottom = top + row_height;
        row->Apply();
    }
    SetFullBrightness();
}

void CUIList::Draw() {
    if (!Has(UI_APPEARED) || UI_Zoom_View())
        return;
    UI_Render_State.texture0 = arrow.Get();
    UI_Render_State.u0 = UI_Render_State.v0 = 0;
    UI_Render_State.u1 = UI_Render_State.v1 = 256;
    const UI_Rect up = Up_Arrow(), down = Down_Arrow();
    // Both arrows use one texture, turned by one quarter for up and three for down.
    DrawQuad(up.left, up.top, up.right, up.bottom, 1);
    DrawQuad(down.left, down.top, down.right, down.bottom, 3);
    DrawFrame();
}

// Returns true when the selected row was taken for editing, and Message then reports the input as
// handled. The list's own UI_EDITING flag bars a second start until OnSlotEdited clears it.
bool CUIList::Begin_Naming() {
    CUIItem* row = Selected_Row();
    if (!row || row->kind != UI_KIND_TEXT || !row->Has(UI_EDITABLE) || Has(UI_EDITING))
        return false;
    auto* text = static_cast<CUIText*>(row);
    item_flags |= UI_EDITING;
    // An unused slot swaps its placeholder for the new-slot text, while a row that has a name is
    // edited as it stands.
    if (text->TextEquals(UI_EMPTY_SLOT))
        text->SetTextAlways(UI_NEW_SLOT);
    if (text->Has(UI_SHOWN) && text->Has(UI_EDITABLE) && !text->Has(UI_OPENING | UI_EDITING))
        text->BeginEdit(OnSlotEdited, this);
    return true;
}

bool CUIList::Message(uint32_t code, uint32_t sender, uint32_t, const uint8_t* payload) {
    // Input is refused during a scroll, so one row's movement finishes before the next begins.
    if (Refuses_Input(code) || Has(UI_SCROLLING) || !Cursor_Inside())
        return false;
    int32_t action = 0;
    bool release = false;
    float amount = 0;
    if (sender == INPUT_KIND_DIGITAL_ACTION &&
        UI_Read_Action(code, sender, payload, action, release, amount)) {
        if (Has(UI_SWALLOW)) {
            item_flags &= uint16_t(~UI_SWALLOW);
            return false;
        }
        if (!release) {
            CMapMouse* cursor = UI_Current_Cursor();
            CUIItem* row = Selected_Row();
            switch (action) {
            case input_action::INTERFACE_1: {
                const UI_Rect up = Up_Arrow(), down = Down_Arrow();
                // In an editable list the first click selects a row and a second click on it
                // starts naming. In other lists a click on the selected row falls through to the
                // search at the end.
                if (row && cursor->IsInside(row->rect) && row->IsVisible() && Has(UI_EDITABLE)) {
                    Move_Cursor_To(row->rect);
                    if (Begin_Naming())
                        return true;
                } else if (cursor->IsInside(up)) {
                    if (selected > 0) {
                        click.Play_Once();
                        // Once the first row is in view there is nothing left to scroll, so only
                        // the selection moves. Otherwise the rows scroll and the selection moves
                        // only if it would leave the view: with rows 3 to 6 visible, a selected
                        // row 6 becomes 5, while a selected row 4 stays.
                        if (Row(0) && Row(0)->IsVisible()) {
                            --selected;
                        } else {
                            scroll_speed = std::fabs(scroll_speed);
                            item_flags |= UI_SCROLLING;
                            const CUIItem* below = Row(selected + 1);
                            if (selected == Row_Count() - 1 || (below && !below->IsVisible()))
                                --selected;
                        }
                    }
                    // The cursor is kept on the arrow, so repeated clicks go on scrolling.
                    Move_Cursor_To(up);
                } else if (cursor->IsInside(down)) {
                    if (selected < Row_Count() - 1) {
                        click.Play_Once();
                        // The mirror of the up arrow: with rows 3 to 6 visible, a selected row 3
                        // becomes 4 as row 3 scrolls out, and a selected row 5 stays.
                        if (Row(Row_Count() - 1) && Row(Row_Count() - 1)->IsVisible()) {
                            ++selected;
                        } else {
                            scroll_speed = -std::fabs(scroll_speed);
                            item_flags |= UI_SCROLLING;
                            const CUIItem* above = Row(selected - 1);
                            if (selected == 0 || (above && !above->IsVisible()))
                                ++selected;
                        }
                    }
                    Move_Cursor_To(down);
                } else {
                    // The first row that is both under the cursor and visible is selected; a click
                    // between rows and arrows leaves the selection alone.
                    for (int i = 0; i < Row_Count(); ++i)
                        if (cursor->IsInside(rows[size_t(i)]->rect) &&
                            rows[size_t(i)]->IsVisible()) {
                            selected = i;
                            break;
                        }
                    SetFullBrightness();
                }
                break;
            }
            case input_action::INTERFACE_ENTER:
                if (row) {
                    Move_Cursor_To(row->rect);
                    if (Begin_Naming())
                        return true;
                }
                break;
            case input_action::INTERFACE_UP:
                SelectPrevious();
                break;
            case input_action::INTERFACE_DOWN:
                SelectNext();
                break;
            default:
                break;
            }
        }
    }
    return Base_Message(code, sender, payload);
}

// Called by the text row when its edit ends, with the list as the argument given in Begin_Naming.
void CUIList::OnSlotEdited(void* argument) {
    auto* list = static_cast<CUIList*>(argument);
    if (!list)
        return;
    list->item_flags &= uint16_t(~UI_EDITING);
    const int last = list->Row_Count() - 1;
    auto* text = last >= 0 && list->Row(last)->kind == UI_KIND_TEXT
                     ? static_cast<CUIText*>(list->Row(last))
                     : nullptr;
    // Restores the rule that the last row is an empty slot. A last row left blank gets the
    // placeholder back; if it was given a name, a new slot is added, so "A" and a slot renamed to
    // "B" become "A", "B" and a slot. Renaming an earlier row adds nothing.
    if (text && text->Text().empty())
        text->SetTextAlways(UI_EMPTY_SLOT);
    if (!text || !text->TextEquals(UI_EMPTY_SLOT))
        list->Add_Chained_Text(UI_EMPTY_SLOT, true);
    // Called last, so the callback finds the list with its closing slot in place.
    if (list->list_callback)
        list->list_callback(list->list_argument);
}

void CUIList::Close() {
    CUIItem::Close();
    for (CUIItem* row : rows)
        row->Close();
}

void CUIList::Open() {
    CUIItem::Open();
    for (CUIItem* row : rows)
        row->Open();
}

void CUIList::SetFullBrightness() {
    UpdateHighlight();
    if (CUIItem* row = Selected_Row())
        row->SetFullBrightness();
}

void CUIList::UpdateHighlight() {
    for (CUIItem* row : rows) {
        // The range test relies on the numeric order of the kind constants. Kinds from picture to
        // check box are set to normal directly, and the others run their own UpdateHighlight.
        if (row->kind >= UI_KIND_PICTURE && row->kind <= UI_KIND_CHECK_BOX)
            row->brightness = UI_NORMAL_BRIGHTNESS;
        else
            row->UpdateHighlight();
    }
    // Done after the loop, which would otherwise dim the selected row again.
    if (Cursor_Inside())
        if (CUIItem* row = Selected_Row())
            row->SetFullBrightness();
}

void CUIList::GetSize(float& width, float& height) {
    const float h = UI_Current_Font_Height();
    if (h < 0)
        return CUIItem::GetSize(width, height);
    // The extra h is the arrow column, which is as wide as a row is high.
    width = h + UI_Screen_Width();
    height = float(visible_rows) * h;
}

// Reads in the order SaveValue writes: first the selection, then the list. Lists that are not
// editable skip both, which keeps the file in step.
void CUIList::LoadValue(SignatureFile& file) {
    if (!Has(UI_EDITABLE))
        return;
    selected = file.ReadInt();
    Clear();
    int taken = 0;
    for (const char* line; (line = file.ReadLine()) != nullptr;) {
        if (SignatureFile::Is_List_End(line))
            break;
        // Rows beyond the limit are still read, only not added, so the file stands after the
        // list's end for the next reader.
        if (taken++ < UI_LIST_MAX_ROWS)
            Add_Chained_Text(line, true);
    }
    // The clamp below needs at least one row, since its upper bound would otherwise be -1. A
    // stored selection of 7 with three rows becomes 2.
    if (rows.empty())
        Add_Chained_Text(UI_EMPTY_SLOT, true);
    // The selection must name a row.
    selected = std::clamp(selected, 0, Row_Count() - 1);
}

void CUIList::SaveValue(SignatureFile& file) {
    if (!Has(UI_EDITABLE))
        return;
    file.WriteInt(selected);
    std::vector<std::string> texts;
    for (int i = 0; i < Row_Count(); ++i)
        if (rows[size_t(i)]->kind == UI_KIND_TEXT)
            texts.push_back(Row_Text(i));
    file.WriteList(texts);
}
