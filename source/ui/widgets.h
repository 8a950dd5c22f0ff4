// The window widgets of the in-game windows (barter, message box, mission messages and
// briefing, help) and of the main menu's credits and help screens, each a kernel object that
// its owning window creates, places and deletes (Delete_Execute):
//   CModelViewWindow  a slowly turning 3D model (one of a list) in a window area;
//   CMousePointer     the mouse pointer of a window (real screen pixels);
//   CSprite           a clickable picture;
//   CTextWindow       a word-wrapped, scrollable panel of text in the console's fixed-pitch
//                     font ("ConsoleFont.mt", its cell layout console/console_font.h);
//   CScrollingBitmap  a full-screen picture that scrolls vertically, by itself over a duration
//                     or by hand (Escape closes it; it tells its close callback when it goes).
// Coordinates are those of the virtual 640 x 480 screen, except the pointer's. Each widget puts
// itself on the draw list in its Execute; the zoom view (binoculars, sight) stops the drawing of
// every widget but the scrolling bitmap. Widgets that take input subscribe to the input manager
// and never consume a message, except the scrolling bitmap's keys.
//
// Objects a widget refers to (entities, the pointer) are named by kernel id, so one that dies
// is simply not drawn or tested.
//
// Main thread only.
#pragma once

#include "core/bounds.h"
#include "core/math3d.h"
#include "kernel/execute_object.h"
#include "render/image_file.h"
#include "render/picture.h"
#include "ui/ui_rect.h"
#include "ui/ui_services.h"

#include <string>
#include <vector>

class Model_Entity_class;

// Switches the local player's zoomed view (binoculars, sight) off; nothing without a player.
void Player_Zoom_Off();

inline constexpr char MODEL_VIEW_WINDOW_NAME[] = "Model View Window";
inline constexpr char MOUSE_POINTER_NAME[] = "Mouse pointer";
inline constexpr char SPRITE_NAME[] = "A sprite";
inline constexpr char TEXT_WINDOW_NAME[] = "A text window";
inline constexpr char SCROLLING_BITMAP_NAME[] = "Scrolling bitmap";

class CModelViewWindow : public ExecuteObject {
  public:
    CModelViewWindow(const std::vector<Model_Entity_class*>& entities, int32_t draw_order, float x0,
                     float y0, float x1, float y1, float red, float green, float blue, float alpha);
    ~CModelViewWindow() override;
    void Execute(float frame_time) override;
    void Draw() override;
    // The bounding sphere of every entity's model (Model_Point_Sphere, ui/ui_kinds.h).
    void ComputeSpheres();
    // Replaces the list (the spheres computed again).
    void Set_Entities(const std::vector<Model_Entity_class*>& entities);
    int Entity_Count() const { return int(entity_ids.size()); }
    Model_Entity_class* Entity(int i) const;

    std::vector<Sphere3D> spheres;
    float angle = 0;
    int selected = 0;
    UI_Rect rect;
    float centre_x = 0, centre_y = 0;
    float colour[4] = {0, 0, 0, 0};

  private:
    std::vector<uint32_t> entity_ids;
};

class CMousePointer : public ExecuteObject {
  public:
    CMousePointer(const char* texture_name, const char* pressed_texture_name);
    ~CMousePointer() override;
    void Execute(float frame_time) override;
    void Draw() override;
    bool Message(uint32_t code, uint32_t sender, uint32_t target, const uint8_t* payload) override;

    UI_Texture_Ref texture, pressed_texture;
    float x = 320, y = 240;
    bool frozen = false;
    bool button1 = false, button2 = false;
};

class CSprite;
typedef void (*Sprite_Callback)(CSprite* sprite, void* argument, int pressed);

class CSprite : public ExecuteObject {
  public:
    CSprite(const UI_Rect& rect, const Picture& picture, CMousePointer* pointer,
            Sprite_Callback callback, void* argument);
    ~CSprite() override;
    void Execute(float frame_time) override;
    void Draw() override;
    bool Message(uint32_t code, uint32_t sender, uint32_t target, const uint8_t* payload) override;
    void SetPicture(const Picture& picture);
    // The pointer at (px, py) screen pixels lies inside the rectangle (edges included).
    bool Hit(float px, float py) const;
    CMousePointer* Pointer() const;

    Picture picture;
    bool has_picture = false;
    UI_Rect rect;
    float uv[4] = {0, 0, 1, 1}; // u0, v0, u1, v1 as fractions of the texture
    Sprite_Callback callback = nullptr;
    void* argument = nullptr;
    bool held = false, selected = false, hover = false;

  private:
    uint32_t pointer_id = 0;
};

class CTextWindow : public ExecuteObject {
  public:
    CTextWindow(float x0, float y0, float x1, float y1, const char* text, float char_width,
                float line_height, float initial_position, float, float, float, bool centred);
    ~CTextWindow() override;
    void Execute(float frame_time) override;
    void Draw() override;
    void ScrollForward();
    void StopForward() { forward_held = false; }
    void ScrollBack();
    void StopBack() { back_held = false; }
    float GetTextHeight() const;

    const std::vector<std::string>& Lines() const { return lines; }
    // The word wrap of the constructor (W characters to a line); sets cut when a word longer
    // than a line had to be cut.
    static std::vector<std::string> Wrap(const char* text, int width, bool& cut);

    UI_Rect rect;
    float char_width = 8, line_height = 16;
    int line_width = 1;
    float visible_lines = 1;
    int line_count = 0;
    float scroll_range = 0;
    bool cut = false;
    float speed = 0, acceleration = 16.99f;
    float time = 0, press_time = 0;
    bool back_held = false, forward_held = false, back_held_before = false,
         forward_held_before = false;
    bool centred = false;
    bool hidden = false;
    float position = 0;
    UI_Texture_Ref font;

  private:
    std::vector<std::string> lines;
};

class CScrollingBitmap;
typedef void (*Bitmap_Close_Callback)(CScrollingBitmap* bitmap);

class CScrollingBitmap : public ExecuteObject {
  public:
    // A picture that cannot be read leaves the widget without pixels (it draws nothing and its
    // scroll range is 0); the reason is logged.
    CScrollingBitmap(const char* image_name, float duration, Bitmap_Close_Callback callback);
    ~CScrollingBitmap() override;
    void Execute(float frame_time) override;
    void Draw() override;
    bool Message(uint32_t code, uint32_t sender, uint32_t target, const uint8_t* payload) override;
    // The largest offset: image height - ScreenHeight, at least 0.
    int Max_Offset() const;

    Image image;
    float duration = 0, elapsed = 0;
    int offset = 0;
    int left_edge = 0;
    int direction = 0;
    Bitmap_Close_Callback close_callback = nullptr;
};
