// The key item of the key-binding pages (see ui_key_item.h).
#include "ui/ui_key_item.h"

#include "kernel/base_server.h"
#include "kernel/message.h"
#include "platform/input_action_table.h"
#include "platform/input_manager.h"
#include "ui/map_mouse.h"
#include "ui/ui_font.h"

#include <string>

namespace {
// Splits a line of the key-binding page into a name text and two binding cells, and runs the
// capture of a new key. Setup builds the children, Apply places them and RefreshLabels fills the
// cells from the input manager. Message picks a cell and calls BeginRebind, which sets UI_EDITING
// and takes the input capture. Execute then polls the input manager until the capture ends,
// releases the input and sends the refresh notice. That notice comes back through Message and
// leads to RefreshLabels again.
constexpr float CHILD_END_TIME = 0.1f;
const float LABEL_COLOUR[3] = {255, 170, 0};
} // namespace

// A null sender goes out as id 0, and without a current kernel nothing is sent.
void UI_Send_Key_Refresh(ExecuteObject* sender) {
    Base_server* kernel = Current_Kernel();
    if (kernel)
        Send_Message(kernel, UI_NOTICE_CODE, sender ? sender->Id() : 0u, MESSAGE_TO_FIRST, "b",
                     int(UI_KEY_REFRESH_NOTICE));
}

CUIKeyItem::CUIKeyItem(int32_t id, const char* text, const UI_Rect& r, float delay, float end,
                       uint16_t flags)
    : CUIItem(r, delay, end, flags), action(id) {
    Setup(text);
}

CUIKeyItem::CUIKeyItem(int32_t id, const char* text, const UI_Rect& r, CUIItem* chained, float end,
                       uint16_t flags)
    : CUIItem(r, chained, end, flags), action(id) {
    Setup(text);
}

CUIKeyItem::~CUIKeyItem() = default;

void CUIKeyItem::Setup(const char* text) {
    kind = UI_KIND_KEY_ITEM;
    CUIItem* chained = Chained_Item();
    // The label has to exist before the cells, because both cells are chained to it. It is itself
    // chained to whatever this item is chained to.
    label.reset(
        new CUIText(text, rect, chained, CHILD_END_TIME, 0, UI_TEXT_REVEAL_TAIL, UI_ALIGN_LEFT));
    label->item_flags &= uint16_t(~UI_HIGHLIGHTABLE);
    for (int i = 0; i < 3; ++i)
        label->color[i] = LABEL_COLOUR[i];
    // The cells start with no text and the whole rectangle; Apply and RefreshLabels below give
    // them their real areas and names.
    for (auto& cell : cells)
        cell.reset(new CUIText("", rect, label.get(), CHILD_END_TIME, 0, UI_TEXT_REVEAL_TAIL,
                               UI_ALIGN_CENTRE));
    selected_cell = 0;
    Apply();
    RefreshLabels();
}

void CUIKeyItem::Apply() {
    const float mid = (rect.left + rect.right) * 0.5f;
    const float q = (rect.right - mid) * 0.5f;
    CUIText* children[3] = {label.get(), cells[0].get(), cells[1].get()};
    // For a rectangle from 0 to 400, mid is 200 and q is 100, so the label gets 0 to 200 and the
    // cells 200 to 300 and 300 to 400.
    const UI_Rect areas[3] = {{rect.left, rect.top, mid, rect.bottom},
                              {mid, rect.top, mid + q, rect.bottom},
                              {mid + q, rect.top, mid + 2 * q, rect.bottom}};
    for (int i = 0; i < 3; ++i) {
        CUIText* c = children[i];
        if (!c)
            continue;
        c->rect = areas[i];
        c->clip = clip;
        c->depth = depth;
        c->Set_Draw_Order(Draw_Order());
        c->SetTextAlways(c->Text().c_str());
        c->Apply();
    }
}

// A name stays null when there is no input manager or no key in that slot, and the cell then shows
// "[-]"; a key named F1 shows "[F1]". The temporary string lives until the SetTextAlways call
// returns, so its c_str() is valid for the call.
void CUIKeyItem::RefreshLabels() {
    const char* names[2] = {nullptr, nullptr};
    if (CDirectInput* input = Input_Manager())
        input->GetActionKeyNames(action, &names[0], &names[1]);
    for (int i = 0; i < 2; ++i)
        if (cells[i])
            cells[i]->SetTextAlways(names[i] ? (std::string("[") + names[i] + "]").c_str() : "[-]");
}

void CUIKeyItem::BeginRebind() {
    SetFullBrightness();
    cells[selected_cell]->SetTextAlways("[?]");
    if (CDirectInput* input = Input_Manager())
        input->BeginRebind(action, selected_cell);
    // From here Message refuses input for this item and Execute polls instead of animating.
    // Without an input manager the flag is set all the same, and the next Execute that polls ends
    // the edit.
    item_flags |= UI_EDITING;
    Set_UI_Captured_Item(this);
}

void CUIKeyItem::Execute(float dt) {
    if (Has_Flags(EXEC_DELETED) || !Has(UI_SHOWN))
        return;
    if (!Has(UI_EDITING)) {
        Run_Open_Animation(dt);
        return;
    }
    const CDirectInput* input = Input_Manager();
    if (!input || input->IsRebindDone()) {
        item_flags &= uint16_t(~UI_EDITING);
        // Only this item's own capture is dropped; one that another item holds by now stays in
        // place.
        if (UI_Captured_Item() == this)
            Set_UI_Captured_Item(nullptr);
        UpdateHighlight();
        UI_Send_Key_Refresh(this);
        // The direct call replaces "[?]" here even when no kernel was there to carry the notice.
        RefreshLabels();
    }
}

bool CUIKeyItem::Message(uint32_t code, uint32_t sender, uint32_t, const uint8_t* payload) {
    if (Has_Flags(EXEC_DELETED))
        return false;
    // Handled before the visibility and capture tests, so hidden key items re-read their names
    // too. Returning false leaves the notice unaccepted, so it can go on to the other key items.
    if ((code & MESSAGE_CHANNEL_MASK) == MESSAGE_CHANNEL_GAME) {
        Message_Reader reader(payload);
        // A notice of this machine only: one that a peer sent is not obeyed.
        if (reader.Read_Byte() == UI_KEY_REFRESH_NOTICE && reader.Ok() &&
            UI_Delivering_Player() == 0)
            RefreshLabels();
        return false;
    }
    CUIItem* captured = UI_Captured_Item();
    if ((captured && captured != this) || !UI_Current_Cursor() || !IsVisible() || !Has(UI_SHOWN) ||
        !Has(UI_CLICKABLE) || Has(UI_EDITING) || Has(UI_DISABLED))
        return false;
    int32_t id = 0;
    bool release = false;
    float amount = 0;
    if ((code & MESSAGE_CHANNEL_MASK) == MESSAGE_CHANNEL_INPUT && Cursor_Inside() &&
        UI_Read_Action(code, sender, payload, id, release, amount)) {
        const CMapMouse* cursor = UI_Current_Cursor();
        if (sender == INPUT_KIND_ANALOG_ACTION &&
            (id == input_action::INTERFACE_X || id == input_action::INTERFACE_Y)) {
            // The selection follows the cursor between the cells; over the label it stays on the
            // last one.
            for (int i = 0; i < 2; ++i)
                if (cursor->IsInside(cells[i]->rect)) {
                    selected_cell = i;
                    break;
                }
        } else if (sender == INPUT_KIND_DIGITAL_ACTION) {
            // One digital action, press or release, is eaten and the flag is spent with it.
            if (Has(UI_SWALLOW)) {
                item_flags &= uint16_t(~UI_SWALLOW);
                return false;
            }
            if (!release) {
                // A click counts only on the selected cell, while Enter works with the cursor
                // anywhere inside the item.
                if (id == input_action::INTERFACE_1 &&
                    cursor->IsInside(cells[selected_cell]->rect)) {
                    BeginRebind();
                } else if (id == input_action::INTERFACE_ENTER) {
                    BeginRebind();
                } else if (id == input_action::INTERFACE_LEFT ||
                           id == input_action::INTERFACE_RIGHT) {
                    selected_cell = id == input_action::INTERFACE_LEFT ? 0 : 1;
                    UpdateHighlight();
                }
            }
        }
    }
    return Base_Message(code, sender, payload);
}

void CUIKeyItem::Close() {
    CUIItem::Close();
    for (CUIText* c : {label.get(), cells[0].get(), cells[1].get()})
        if (c)
            c->Close();
}

void CUIKeyItem::Open() {
    CUIItem::Open();
    for (CUIText* c : {label.get(), cells[0].get(), cells[1].get()})
        if (c)
            c->Open();
}

void CUIKeyItem::SetFullBrightness() {
    if (cells[selected_cell])
        cells[selected_cell]->brightness = UI_FULL_BRIGHTNESS;
}

void CUIKeyItem::UpdateHighlight() {
    // Both cells are dimmed first, so after a change of selection the old one does not stay lit.
    for (auto& c : cells)
        if (c)
            c->brightness = UI_NORMAL_BRIGHTNESS;
    if (Cursor_Inside() && Has(UI_CLICKABLE) && !Has(UI_DISABLED) && cells[selected_cell])
        cells[selected_cell]->brightness = UI_HIGHLIGHT_BRIGHTNESS;
}

void CUIKeyItem::GetSize(float& width, float& height) {
    const CUIFont* f = UI_Current_Font();
    if (!f)
        return CUIItem::GetSize(width, height);
    width =
        (f->glyphs[uint8_t('[')].width + f->glyphs[uint8_t(']')].width) * 2.0f + UI_Screen_Width();
    height = f->box_height;
}
