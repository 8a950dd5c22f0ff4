// The scroll boxes: one value between a left and a right arrow ("scroller_arrow.mt", the right
// one mirrored), shown by an inner text item (ui/ui_text.h) that the box owns:
//   CUIScrollBox      (kind 7) one of a list of strings; when editable the shown string can be
//                     typed over and the list is stored with the value;
//   CUIFloatScrollBox (kind 8) an integer between a minimum and a maximum, changed by a step or
//                     typed in with digits and '-' (the typed text is taken over, brought into
//                     the range, on the frame after editing ends).
// With h the box's height and e = h + 2 x the frame margin x: the arrows are the squares at
// either end, the inner text spans (left + e, top, right - e, bottom), centred.
//
// Values on file (the grid's values, ui/ui_grid.h): a scroll box writes its selected index and,
// when editable, its strings as a list (the shown string copied back into the list first); a
// float scroll box writes its value as a pair. A selected index read from a file is clamped into
// the list.
#pragma once

#include "ui/ui_text.h"

#include <memory>
#include <string>
#include <vector>

class SignatureFile;

// What both boxes share: the arrows, the click sound and the inner text.
class CUIArrowBox : public CUIItem {
  public:
    ~CUIArrowBox() override;
    void Draw() override;
    bool Message(uint32_t code, uint32_t sender, uint32_t target, const uint8_t* payload) override;
    void Close() override;
    void Open() override;
    void SetFullBrightness() override;
    void UpdateHighlight() override;
    void GetSize(float& width, float& height) override;
    void Apply() override;

    CUIText* Inner() const { return inner.get(); }
    // Back or forward by one, as the arrows do (nothing while the inner text opens or edits).
    virtual void Back() = 0;
    virtual void Forward() = 0;

    UI_Texture_Ref arrow;
    UI_Sound_Ref click;

  protected:
    CUIArrowBox(const UI_Rect& rect, float appear_delay, float end_time, uint16_t flags);
    CUIArrowBox(const UI_Rect& rect, CUIItem* chained, float end_time, uint16_t flags);
    // Makes the inner text (after the kind's own set-up), chained as the box is.
    void Make_Inner(const char* text, float mx, float my);
    UI_Rect Inner_Rect() const;
    bool Inner_Busy() const { return inner && inner->Has(UI_OPENING | UI_EDITING); }
    virtual void Editing_Begun() {}

    std::unique_ptr<CUIText> inner;
};

class CUIScrollBox : public CUIArrowBox {
  public:
    CUIScrollBox(const std::vector<std::string>& strings, const UI_Rect& rect, float appear_delay,
                 float end_time, uint16_t flags, float margin_x, float margin_y);
    CUIScrollBox(const std::vector<std::string>& strings, const UI_Rect& rect, CUIItem* chained,
                 float end_time, uint16_t flags, float margin_x, float margin_y);

    void Previous() { Back(); }
    void Next() { Forward(); }
    void Back() override;
    void Forward() override;
    // The selected index; SetIndex shows the string at once (clamped into the list).
    int Index() const { return index; }
    void SetIndex(int value);
    // Replaces the strings (the index clamped, the shown string set).
    void Set_Strings(const std::vector<std::string>& list);
    const std::vector<std::string>& Strings() const { return strings; }
    void LoadValue(SignatureFile& file);
    void SaveValue(SignatureFile& file);

  private:
    void Setup(const std::vector<std::string>& list, float mx, float my);
    std::vector<std::string> strings;
    int index = 0;
};

class CUIFloatScrollBox : public CUIArrowBox {
  public:
    CUIFloatScrollBox(int value, const UI_Rect& rect, float appear_delay, float end_time,
                      int minimum, int maximum, int step, uint16_t flags, float margin_x,
                      float margin_y);
    CUIFloatScrollBox(int value, const UI_Rect& rect, CUIItem* chained, float end_time, int minimum,
                      int maximum, int step, uint16_t flags, float margin_x, float margin_y);
    void Execute(float frame_time) override;
    void Back() override;
    void Forward() override;
    // The digits 0 to 9 and '-'.
    static bool AcceptChar(char c);
    int Value() const { return value; }
    // Sets the value (clamped) and shows it.
    void SetValue(int v);
    void LoadValue(SignatureFile& file);
    void SaveValue(SignatureFile& file);

    bool typed = false;
    int value = 0, minimum = 0, maximum = 0, step = 1;

  protected:
    void Editing_Begun() override { typed = true; }

  private:
    void Setup(int v, int lo, int hi, int st, float mx, float my);
    void Change(int v);
};
