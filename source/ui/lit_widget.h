// The 3D scenes of the main menu and the statistics screen.
//
// CLitWidgetModel: a model entity that draws itself (or one of its parts) with a camera of its
// own: the viewport set to the whole screen, the camera at (10, 0, 0) looking at the origin
// with z up, and the device's viewport, camera and clip planes given back afterwards. It is lit
// by a white light from its camera (the model-in-a-rectangle lighting of the model drawing) and
// drawn after the depth buffer was cleared once in the frame, so the paused world behind it can
// never hide it. It is kept out of the world: never saved, never drawn by the scene renderer,
// inactive in the spatial database. It stays awake under the kernel's pause (its animations run
// under the menu). Its owner puts it on the draw list on every frame it is to be seen.
//
// CButton ("Button"): one named part of a lit widget model as a button: it measures the part's
// screen rectangle, follows the mouse pointer, shows the hover (state 1) and pressed (state 2)
// textures on the part with a half-second cross-fade, and calls its callback with 1 on a press
// and with 0 when a push button has released itself (once the pressed texture has faded in). A
// toggle button (mode 1) goes back to 0 on the next press. No input is taken while a fade runs
// or while the button is disabled.
#pragma once

#include "core/math3d.h"
#include "entity/model_entity.h"
#include "ui/ui_rect.h"

#include <cstdint>

class CMapMouse;
class CTextureRef;

constexpr float LIT_WIDGET_CAMERA_X = 10.0f;
inline constexpr char BUTTON_NAME[] = "Button";
constexpr float BUTTON_FADE_TIME = 0.5f;

class CLitWidgetModel : public Model_Entity_class {
  public:
    CLitWidgetModel(const char* model_file, const char* object_name);
    ~CLitWidgetModel() override;

    // The kernel's Draw: the whole model from the widget's camera (nothing while the zoom view
    // is on).
    void Draw() override;
    using Model_Entity_class::Draw;
    // One part, from the widget's camera.
    void Draw_Part(uint16_t part);
    void BeginView();
    void RestoreView();
    // The part's screen rectangle under the widget's view (set by the caller); false when the
    // part has no geometry or lies behind the camera.
    bool PartScreenRect(uint16_t part, UI_Rect& out);

    Vector3D camera_point{LIT_WIDGET_CAMERA_X, 0, 0};
    bool lit = false;

  private:
    void Draw_With_View(int part);
    bool view_saved = false;
    struct Saved_View;
    Saved_View* saved = nullptr;
};

class CButton;
typedef void (*Button_Callback)(CButton* button, int activated);

class CButton : public ExecuteObject {
  public:
    // hover / pressed: texture names or null (no hover: the part's own texture; no pressed: the
    // hover texture).
    CButton(const char* hover_texture, const char* pressed_texture, CLitWidgetModel* model,
            const char* part_name, Button_Callback callback, CMapMouse* pointer);
    ~CButton() override;

    void Execute(float frame_time) override;
    void Draw() override;
    bool Message(uint32_t code, uint32_t sender, uint32_t target, const uint8_t* payload) override;

    bool Fading() const { return shown != displayed; }
    bool Pointer_Inside() const;
    // Measures the part's rectangle again (after the model moved).
    void Measure();

    UI_Rect rect;
    float fade_timer = 0, fade_opacity = 0;
    uint32_t shown = 0, displayed = 0; // model texture handles
    uint32_t original = 0, hover = 0, pressed = 0;
    bool enabled = true;
    int mode = 0;  // 0 push button, 1 toggle button
    int state = 0; // 0 normal, 1 hover, 2 pressed
    float fade_time = BUTTON_FADE_TIME;
    Button_Callback callback = nullptr;
    int part = -1;
    // The model texture record through which the part takes its texture (none without one).
    CTextureRef* Slot() const;

  private:
    CLitWidgetModel* Model() const;
    CMapMouse* Pointer() const;
    uint32_t model_id = 0, pointer_id = 0;
    int slot_index = -1; // the part's texture in the model's list
    float opacity = 1.0f;
};
