// The simple kinds of menu element (each a CUIItem, ui/ui_item.h):
//   CUIPicture     (kind 1) a texture drawn over the rectangle with quarter turns: the menus'
//                  arrows and the grid's quit button;
//   CUIModelItem   (kind 2) a model entity turning once every 3 seconds in a frame, upright as
//                  the items table shows it; it neither lights up nor takes clicks;
//   CUICheckBox    (kind 4) "checbox.mt" / "checbox_on.mt", toggled by a press;
//   CUIProgressBar (kind 5) a fill in the item's colour with the bright cap "skroll2.mt";
//   CUISlider      (kind 6) "min.mt", the track "cirk_slide.mt", "max.mt" and the knob
//                  "cirkl.mt"; stepped by the ends and the arrow actions, jumped by a click on
//                  the track, dragged by the knob.
// Every kind draws only once it has appeared and while the zoom view is off. Textures are taken
// by name (handle 0: untextured); "menuarrows.wav" plays for clicks.
//
// The model view names its entity by kernel id, so an entity that dies leaves an empty frame.
//
// Preferred sizes (h the height of the font list's current font; the screen size without
// fonts): picture and model view the screen; check box h x h; progress bar 1.125 h + the screen
// width by h; slider 5 h + the screen width by h (so bars and sliders fill the width of a cell).
#pragma once

#include "core/bounds.h"
#include "core/math3d.h"
#include "ui/ui_item.h"

class CModel;
class Model_Entity_class;

// The bounding sphere of a model's points: the centre is the mean of every point of every
// geometry node (in model space, through the node's transform), the radius the largest
// distance of one of them from it; radius -1 for a model without points.
Sphere3D Model_Point_Sphere(const CModel& model);

class CUIPicture : public CUIItem {
  public:
    CUIPicture(const char* texture_name, int quarter_turns, const UI_Rect& rect, float appear_delay,
               float end_time, uint16_t flags);
    CUIPicture(const char* texture_name, int quarter_turns, const UI_Rect& rect, CUIItem* chained,
               float end_time, uint16_t flags);
    void Draw() override;
    void Set_Texture(const char* texture_name);
    // The texture drawn: one set from outside (not owned), else the named one.
    Texture_class* Texture() const { return external_texture ? external_texture : texture.Get(); }

    float u0 = 0, v0 = 0, u1 = 256, v1 = 256;
    UI_Texture_Ref texture;
    Texture_class* external_texture = nullptr;
    int quarter_turns = 0;

  private:
    void Setup(const char* texture_name, int turns);
};

class CUIModelItem : public CUIItem {
  public:
    CUIModelItem(Model_Entity_class* entity, const UI_Rect& rect, float appear_delay,
                 float end_time, uint16_t flags, float margin_x, float margin_y);
    CUIModelItem(Model_Entity_class* entity, const UI_Rect& rect, CUIItem* chained, float end_time,
                 uint16_t flags, float margin_x, float margin_y);
    void Execute(float frame_time) override;
    void Draw() override;
    void SetModel(Model_Entity_class* entity);
    Model_Entity_class* Entity() const;

    Sphere3D bounds;
    Matrix3D orientation = Matrix3D::Identity();
    float spin_period = 3.0f;
    float spin_time = 0;

  private:
    void Setup(Model_Entity_class* entity, float mx, float my);
    uint32_t entity_id = 0;
};

class CUICheckBox : public CUIItem {
  public:
    CUICheckBox(bool checked, const UI_Rect& rect, float appear_delay, float end_time,
                uint16_t flags);
    CUICheckBox(bool checked, const UI_Rect& rect, CUIItem* chained, float end_time,
                uint16_t flags);
    void Draw() override;
    bool Message(uint32_t code, uint32_t sender, uint32_t target, const uint8_t* payload) override;
    void GetSize(float& width, float& height) override;
    // Unchanged when equal or while opening.
    void Set(bool value);

    UI_Texture_Ref off_texture, on_texture;
    UI_Sound_Ref click;
    bool checked = false;

  private:
    void Setup(bool value);
};

class CUIProgressBar : public CUIItem {
  public:
    CUIProgressBar(const UI_Rect& rect, float appear_delay, float end_time, float value,
                   float minimum, float maximum, uint16_t flags);
    CUIProgressBar(const UI_Rect& rect, CUIItem* chained, float end_time, float value,
                   float minimum, float maximum, uint16_t flags);
    void Draw() override;
    void GetSize(float& width, float& height) override;
    void Set(float value);

    UI_Texture_Ref cap;
    float value = 0, minimum = 0, maximum = 1;

  private:
    void Setup(float v, float lo, float hi);
};

class CUISlider : public CUIItem {
  public:
    CUISlider(const UI_Rect& rect, float appear_delay, float end_time, float value, float minimum,
              float maximum, uint16_t flags);
    CUISlider(const UI_Rect& rect, CUIItem* chained, float end_time, float value, float minimum,
              float maximum, uint16_t flags);
    void Draw() override;
    bool Message(uint32_t code, uint32_t sender, uint32_t target, const uint8_t* payload) override;
    void GetSize(float& width, float& height) override;
    void Set(float value);
    // The knob's centre: left + (width - 5h) x value / (maximum - minimum) + 2.5h.
    float Knob_Centre() const;

    UI_Texture_Ref track, knob, min_end, max_end;
    UI_Sound_Ref click;
    float drag_offset = 0;
    bool dragging = false;
    float value = 0, minimum = 0, maximum = 1, step = 0.1f;

  private:
    void Setup(float v, float lo, float hi);
};

// The height of the font list's current font, or -1 without fonts.
float UI_Current_Font_Height();
