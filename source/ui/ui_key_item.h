// CUIKeyItem (kind 10): one line of the key-binding pages: the action's name on the left half
// and its two bindings in two cells on the right half, each the key's name in brackets ("[-]"
// for an empty slot). Enter, or a click on the selected cell, shows "[?]" there and hands the
// next pressed key, button or wheel notch to the input manager as that binding; no other item
// takes input until the capture ends. When it ends the item sends the key-name refresh notice
// (the immediate message 2, "b" 120, to the first object that accepts it), on which every key
// item shows its bindings again (a key taken by one action may have been taken from another).
//
// The refresh notice is taken only from this machine: a message that the network transport is
// delivering from another player never makes the key items re-read (ui/ui_net.h).
//
// The item draws nothing itself; its three child texts draw themselves. An item destroyed while
// a capture runs lets go of the input; the input manager finishes the capture on its own.
#pragma once

#include "ui/ui_text.h"

#include <memory>

constexpr uint8_t UI_KEY_REFRESH_NOTICE = 120; // 'x'
constexpr uint32_t UI_NOTICE_CODE = 0x40000002u;

// Sends the key-name refresh notice.
void UI_Send_Key_Refresh(ExecuteObject* sender);

class CUIKeyItem : public CUIItem {
  public:
    CUIKeyItem(int32_t action, const char* label, const UI_Rect& rect, float appear_delay,
               float end_time, uint16_t flags);
    CUIKeyItem(int32_t action, const char* label, const UI_Rect& rect, CUIItem* chained,
               float end_time, uint16_t flags);
    ~CUIKeyItem() override;

    void Execute(float frame_time) override;
    bool Message(uint32_t code, uint32_t sender, uint32_t target, const uint8_t* payload) override;
    void Close() override;
    void Open() override;
    void SetFullBrightness() override;
    void UpdateHighlight() override;
    void GetSize(float& width, float& height) override;
    void Apply() override;

    void RefreshLabels();
    void BeginRebind();
    bool Capturing() const { return Has(UI_EDITING); }

    CUIText* Label() const { return label.get(); }
    CUIText* Cell(int i) const { return cells[i & 1].get(); }

    int32_t action = 0;
    int selected_cell = 0;

  private:
    void Setup(const char* text);
    std::unique_ptr<CUIText> label;
    std::unique_ptr<CUIText> cells[2];
};
