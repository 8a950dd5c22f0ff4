// The debug window: a developer's second window beside the game, into which the scene
// renderer's diagnostic views (span buffer statistics, the cell map) draw lines, ellipses and
// pen colours. Every drawing operation given through the window is recorded, one command list
// per acquisition of its drawing context, so that earlier frames can be paged through with the
// mouse: a left click shows the previous list, a right click the next one.
//
// Where it shows: in a window of its own, made through the engine's window layer (sys/window)
// and presented through sys/present. The views it serves are paged with mouse clicks that
// belong to this view and not to the game (whose mouse steers the camera), and the game's own
// frame (and its golden images) stay untouched by it. Headless runs work unchanged: the window
// layer makes offscreen windows (or none at all without video), and the drawing goes into the
// context's pixel buffer, Debug_Canvas, in memory either way; Release presents it when the
// window can show pictures.
//
// The drawing context is a Debug_Canvas of the window's client size (XRGB8888, white after
// Clear). Coordinates given to the window's operations are mapped to pixels through the x and
// y ranges: round((v - lo) / (hi - lo) x s), s the smaller of the client width and height, no
// flip; with the swap flag x and y are exchanged first. A caller may draw on the canvas
// directly (Get_DC); such drawing is neither recorded nor replayed.
//
// Decisions kept here: the window is 200 x 200 at first, then its client area is set to
// (580 - w) x (580 - h) with w x h its client size at 200 x 200 (380 x 380 in the window layer,
// whose sizes are client sizes); the window layer places windows itself, so the window is not
// moved to the screen's top right corner; the list index is written with "%d" in
// "Liberation Sans" at 12 pixels (no text when the face is not installed); Show_List of an
// index that names no list does nothing; every acquisition starts with the default black pen
// (a pen a caller put on the context directly lasts until its release).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace sys {
class Window;
class Presenter;
class Font_Raster;
} // namespace sys

// The drawing context: pixels, a current position and a pen colour.
class Debug_Canvas {
  public:
    Debug_Canvas(int width, int height);
    int Width() const { return width; }
    int Height() const { return height; }
    // 0x00RRGGBB; white outside the canvas.
    uint32_t Pixel(int x, int y) const;
    const std::vector<uint32_t>& Pixels() const { return pixels; }

    void Fill(uint32_t color);
    void Move_To(int x, int y);
    // From the current position up to, not including, the point, which becomes current.
    void Line_To(int x, int y);
    // The outline of the ellipse inside the box [x0, x1) x [y0, y1).
    void Ellipse(int x0, int y0, int x1, int y1);
    // Coverage bitmap (width x height bytes) put at (x, y) in the pen colour.
    void Blend_Coverage(int x, int y, const uint8_t* coverage, int w, int h);

    uint32_t pen = 0x000000;

  private:
    void Plot(int x, int y);
    int width, height;
    int cursor_x = 0, cursor_y = 0;
    std::vector<uint32_t> pixels;
};

// Kinds of recorded commands.
enum Debug_Command_Kind : uint8_t {
    DEBUG_MOVE_TO = 1,   // x, y
    DEBUG_LINE_TO = 2,   // x, y
    DEBUG_ELLIPSE = 3,   // centre x, centre y, radius
    DEBUG_PEN_COLOR = 4, // red, green, blue
};

struct Debug_Command {
    uint8_t kind = 0;
    float values[3] = {0, 0, 0};
    bool operator==(const Debug_Command& o) const {
        return kind == o.kind && values[0] == o.values[0] && values[1] == o.values[1] &&
               values[2] == o.values[2];
    }
};

class Debug_Window_class {
  public:
    Debug_Window_class();
    // Destroys the window and every command list.
    virtual ~Debug_Window_class();
    Debug_Window_class(const Debug_Window_class&) = delete;
    Debug_Window_class& operator=(const Debug_Window_class&) = delete;

    // The window, made on first use; null when the window layer refuses one.
    sys::Window* Get_Window();
    // The drawing context, acquired on first call; while recording each acquisition starts a
    // new command list, which becomes the shown and the last list.
    Debug_Canvas& Get_DC();
    void Move_To(float x, float y);
    void Line_To(float x, float y);
    void Ellipse(float x, float y, float radius);
    // Red, green, blue 0..255.
    void Set_Pen_Color(int red, int green, int blue);
    // Fills the client area white.
    void Clear();
    // The pen of the acquisition again, the picture presented, the context released.
    void Release();
    // Recording off: clears, writes the index, replays the list, releases; recording on.
    void Show_List(int index);

    float x_min = 0.0f, x_max = 1.0f;
    float y_min = 0.0f, y_max = 1.0f;
    bool swap = false;
    bool recording = true;

    int Shown_List() const { return shown_list; }
    int Last_List() const { return last_list; }
    int List_Count() const { return int(lists.size()); }
    const std::vector<Debug_Command>& List(int index) const { return lists[size_t(index)]; }
    bool Has_DC() const { return acquired; }
    // The window's pixels (kept between acquisitions), or null before the first one.
    const Debug_Canvas* Canvas() const { return canvas.get(); }

    // The window procedure (the window layer calls it for every debug window).
    static intptr_t Window_Procedure(sys::Window* window, uint32_t message, uintptr_t wparam,
                                     intptr_t lparam);

  private:
    int Map(float v, float lo, float hi) const;
    void Map_Point(float x, float y, int& px, int& py) const;
    void Record(uint8_t kind, float a, float b, float c);
    // Move to or line to a point: recorded, mapped, drawn.
    void Point_Command(uint8_t kind, float x, float y);

    sys::Window* window = nullptr;
    std::unique_ptr<Debug_Canvas> canvas; // the client area's pixels
    bool acquired = false;
    std::unique_ptr<sys::Presenter> presenter;
    std::unique_ptr<sys::Font_Raster> font;
    bool font_tried = false;
    uint32_t pen_before = 0x000000; // the pen of the acquisition
    bool pen_changed = false;
    int shown_list = -1, last_list = -1;
    std::vector<std::vector<Debug_Command>> lists;
};

inline constexpr const char* DEBUG_WINDOW_TITLE = "Debug Window";
constexpr uint32_t DEBUG_DEFAULT_PEN = 0x000000; // black
constexpr int DEBUG_WINDOW_FIRST_SIZE = 200;
constexpr int DEBUG_WINDOW_OUTER = 580;
