// The debug window: recorded drawing commands, their replay, the window and its procedure.
#include "render/debug_window.h"

#include "sys/font_raster.h"
#include "sys/present.h"
#include "sys/window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace {

// Background of a fresh or cleared canvas, and the answer of Pixel for points outside it.
constexpr uint32_t WHITE = 0xFFFFFF;

// Window -> object, for the window procedure.
std::vector<std::pair<sys::Window*, Debug_Window_class*>>& Window_Pairs() {
    // One list serves all debug windows, since the static window procedure gets only a window
    // pointer. As a local static it is built on first use, whichever object asks first.
    static std::vector<std::pair<sys::Window*, Debug_Window_class*>> pairs;
    return pairs;
}

// Null for a window that has no pair, for example while Create_Window is still running;
// Window_Procedure then leaves the message to the default handling.
Debug_Window_class* Object_Of(sys::Window* window) {
    for (const auto& p : Window_Pairs())
        if (p.first == window)
            return p.second;
    return nullptr;
}

} // namespace

// ---- the canvas -----------------------------------------------------------------------------

Debug_Canvas::Debug_Canvas(int width_, int height_)
    : width(std::max(width_, 1)), height(std::max(height_, 1)),
      pixels(size_t(width) * size_t(height), WHITE) {}

uint32_t Debug_Canvas::Pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height)
        return WHITE;
    return pixels[size_t(y) * size_t(width) + size_t(x)];
}

// The clipping lives here, so Line_To and Ellipse may walk over coordinates outside the canvas.
void Debug_Canvas::Plot(int x, int y) {
    if (x >= 0 && y >= 0 && x < width && y < height)
        pixels[size_t(y) * size_t(width) + size_t(x)] = pen;
}

void Debug_Canvas::Fill(uint32_t color) {
    // The top byte is dropped to keep every stored pixel in the form 0x00RRGGBB.
    std::fill(pixels.begin(), pixels.end(), color & 0xFFFFFF);
}

void Debug_Canvas::Move_To(int x, int y) {
    cursor_x = x, cursor_y = y;
}

void Debug_Canvas::Line_To(int x1, int y1) {
    // Bresenham from the current position; the end point is left out.
    int x = cursor_x, y = cursor_y;
    // dy is kept negative, so one error term serves both axes and all eight directions. From (0,
    // 0) to (3, 1): dx = 3, dy = -1, error = 2, and the pixels set are (0, 0), (1, 0) and (2, 1).
    const int dx = std::abs(x1 - x), dy = -std::abs(y1 - y);
    const int sx = x < x1 ? 1 : -1, sy = y < y1 ? 1 : -1;
    int error = dx + dy;
    while (x != x1 || y != y1) {
        Plot(x, y);
        const int e2 = 2 * error;
        if (e2 >= dy)
            error += dy, x += sx;
        if (e2 <= dx)
            error += dx, y += sy;
    }
    // The next segment begins by plotting this point, so a chain of lines sets each joint once and
    // only the very last point stays undrawn.
    cursor_x = x1, cursor_y = y1;
}

void Debug_Canvas::Ellipse(int x0, int y0, int x1, int y1) {
    // Corners may come in either order, as happens when a mapping range runs backwards.
    if (x1 < x0)
        std::swap(x0, x1);
    if (y1 < y0)
        std::swap(y0, y1);
    if (x1 - x0 < 1 || y1 - y0 < 1)
        return;
    // Centre and radii refer to pixel positions, with x1 - 1 the last column. A box from 0 to 5
    // gives cx = 2 and rx = 2, so the outline touches columns 0 and 4.
    const double cx = (x0 + x1 - 1) * 0.5, cy = (y0 + y1 - 1) * 0.5;
    const double rx = (x1 - x0 - 1) * 0.5, ry = (y1 - y0 - 1) * 0.5;
    // Every column and every row of the box gets its two outline pixels, so steep and flat
    // parts have no gaps.
    for (int x = x0; x < x1; ++x) {
        // A box one pixel wide has rx = 0; t = 0 avoids the division and the shape becomes a
        // straight line.
        const double t = rx > 0 ? (x - cx) / rx : 0;
        // Rounding can push t * t slightly above 1 at the rim; the max keeps a negative number out
        // of sqrt.
        const double d = ry * std::sqrt(std::max(0.0, 1 - t * t));
        Plot(x, int(std::lround(cy - d)));
        Plot(x, int(std::lround(cy + d)));
    }
    for (int y = y0; y < y1; ++y) {
        const double t = ry > 0 ? (y - cy) / ry : 0;
        const double d = rx * std::sqrt(std::max(0.0, 1 - t * t));
        Plot(int(std::lround(cx - d)), y);
        Plot(int(std::lround(cx + d)), y);
    }
}

void Debug_Canvas::Blend_Coverage(int x, int y, const uint8_t* coverage, int w, int h) {
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            const int px = x + i, py = y + j;
            const uint32_t c = coverage[size_t(j) * size_t(w) + size_t(i)];
            // Zero coverage leaves the pixel as it is, and parts of the bitmap beyond the canvas
            // are cut off.
            if (!c || px < 0 || py < 0 || px >= width || py >= height)
                continue;
            uint32_t& d = pixels[size_t(py) * size_t(width) + size_t(px)];
            uint32_t out = 0;
            for (int shift = 0; shift <= 16; shift += 8) {
                const uint32_t a = (pen >> shift) & 255, b = (d >> shift) & 255;
                // Weighted mean per channel, with 127 added to round to nearest. A black pen at
                // coverage 128 over white gives (255 * 127 + 127) / 255 = 127; coverage 255 gives
                // exactly the pen.
                out |= ((a * c + b * (255 - c) + 127) / 255) << shift;
            }
            d = out;
        }
}

// ---- the window -----------------------------------------------------------------------------

Debug_Window_class::Debug_Window_class() = default;

Debug_Window_class::~Debug_Window_class() {
    // The presenter was made from the window, so it goes first.
    presenter.reset();
    if (window)
        sys::Destroy_Window(window); // its WINDOW_DESTROY clears the pair
    auto& pairs = Window_Pairs();
    // Removes whatever pair still names this object, so that no later message can reach it after
    // its destruction.
    pairs.erase(std::remove_if(pairs.begin(), pairs.end(),
                               [this](const auto& p) { return p.second == this; }),
                pairs.end());
}

sys::Window* Debug_Window_class::Get_Window() {
    if (window)
        return window;
    sys::Window_Description d;
    d.title = DEBUG_WINDOW_TITLE;
    d.width = DEBUG_WINDOW_FIRST_SIZE;
    d.height = DEBUG_WINDOW_FIRST_SIZE;
    d.procedure = &Debug_Window_class::Window_Procedure;
    window = sys::Create_Window(d);
    if (!window)
        return nullptr;
    // Entered only after creation has succeeded, so the list holds no null window.
    Window_Pairs().emplace_back(window, this);
    int w = DEBUG_WINDOW_FIRST_SIZE, h = DEBUG_WINDOW_FIRST_SIZE;
    sys::Get_Window_Client_Size(window, w, h);
    sys::Set_Window_Client_Size(window, DEBUG_WINDOW_OUTER - w, DEBUG_WINDOW_OUTER - h);
    sys::Show_Window(window);
    presenter = sys::Create_Presenter(window);
    return window;
}

Debug_Canvas& Debug_Window_class::Get_DC() {
    if (!acquired) {
        // Without a window the canvas still gets a size, 580 - 200 = 380 on each side, and drawing
        // goes on in memory.
        int w = DEBUG_WINDOW_OUTER - DEBUG_WINDOW_FIRST_SIZE, h = w;
        if (sys::Window* win = Get_Window())
            sys::Get_Window_Client_Size(win, w, h);
        // An unchanged size keeps the canvas and its old picture; a new size starts with a white
        // one. The max mirrors the constructor's own limit, without which a zero client size would
        // rebuild the canvas at every acquisition.
        if (!canvas || canvas->Width() != std::max(w, 1) || canvas->Height() != std::max(h, 1))
            canvas = std::make_unique<Debug_Canvas>(w, h);
        acquired = true;
        canvas->pen = DEBUG_DEFAULT_PEN; // a new context starts with the default pen
        pen_before = canvas->pen;
        pen_changed = false;
        // Replay runs with recording off and so adds no list of its own.
        if (recording) {
            lists.emplace_back();
            last_list = shown_list = int(lists.size()) - 1;
        }
    }
    return *canvas;
}

// With a range of -1 to 1 and a smaller side of 380, v = 0 gives 1 / 2 * 380 = 190. An empty range
// or a missing canvas gives 0, and a range with lo above hi mirrors the axis.
int Debug_Window_class::Map(float v, float lo, float hi) const {
    const int s = canvas ? std::min(canvas->Width(), canvas->Height()) : 0;
    const float span = hi - lo;
    if (!(span != 0))
        return 0;
    const double p = std::round(double(v - lo) / double(span) * s);
    // Limits large results to what an int can hold before the conversion.
    return int(std::clamp(p, -1.0e9, 1.0e9));
}

void Debug_Window_class::Map_Point(float x, float y, int& px, int& py) const {
    // The exchange comes before the ranges are applied, so with swap set the caller's y is
    // measured against x_min and x_max.
    if (swap)
        std::swap(x, y);
    px = Map(x, x_min, x_max);
    py = Map(y, y_min, y_max);
}

// Values are stored as given, before mapping, so a replay follows the ranges, the swap flag and
// the canvas size in force at that time.
void Debug_Window_class::Record(uint8_t kind, float a, float b, float c) {
    if (!recording || last_list < 0)
        return;
    Debug_Command command;
    command.kind = kind;
    command.values[0] = a, command.values[1] = b, command.values[2] = c;
    lists[size_t(last_list)].push_back(command);
}

void Debug_Window_class::Point_Command(uint8_t kind, float x, float y) {
    // The context must be acquired before Record, because the acquisition opens the list that the
    // command belongs to. Mapping needs it too, for the canvas size.
    Debug_Canvas& dc = Get_DC();
    Record(kind, x, y, 0);
    int px, py;
    Map_Point(x, y, px, py);
    if (kind == DEBUG_MOVE_TO)
        dc.Move_To(px, py);
    else
        dc.Line_To(px, py);
}

void Debug_Window_class::Move_To(float x, float y) {
    Point_Command(DEBUG_MOVE_TO, x, y);
}

void Debug_Window_class::Line_To(float x, float y) {
    Point_Command(DEBUG_LINE_TO, x, y);
}

void Debug_Window_class::Ellipse(float x, float y, float radius) {
    Debug_Canvas& dc = Get_DC();
    Record(DEBUG_ELLIPSE, x, y, radius);
    int x0, y0, x1, y1;
    // Two opposite corners are mapped separately, so unequal x and y ranges turn the circle into
    // an ellipse. Centre 0.5 and radius 0.25 in 0 to 1 on 380 pixels give 95 to 285.
    Map_Point(x - radius, y - radius, x0, y0);
    Map_Point(x + radius, y + radius, x1, y1);
    dc.Ellipse(x0, y0, x1, y1);
}

void Debug_Window_class::Set_Pen_Color(int red, int green, int blue) {
    Debug_Canvas& dc = Get_DC();
    Record(DEBUG_PEN_COLOR, float(red), float(green), float(blue));
    // Only the first change of an acquisition saves the pen, otherwise a second change would
    // overwrite the one that Release has to bring back.
    if (!pen_changed) {
        pen_before = dc.pen;
        pen_changed = true;
    }
    // Out of range parts are limited for drawing only: 300, -5, 16 gives 0xFF0010, while the list
    // keeps the raw numbers.
    dc.pen = uint32_t(std::clamp(red, 0, 255)) << 16 | uint32_t(std::clamp(green, 0, 255)) << 8 |
             uint32_t(std::clamp(blue, 0, 255));
}

void Debug_Window_class::Clear() {
    // Acquires the context when none is held, which opens a new list while recording; the clearing
    // itself is not recorded.
    Get_DC().Fill(WHITE);
}

void Debug_Window_class::Release() {
    if (!acquired)
        return;
    if (pen_changed)
        canvas->pen = pen_before;
    pen_changed = false;
    acquired = false;
    // With no presenter the picture simply stays in the canvas. The second argument is the row
    // length in bytes, four per pixel.
    if (presenter)
        presenter->Present(canvas->Pixels().data(), canvas->Width() * 4, canvas->Width(),
                           canvas->Height(), sys::Present_Format::XRGB8888);
}

void Debug_Window_class::Show_List(int index) {
    if (index < 0 || index >= int(lists.size()))
        return;
    // Must be off before the first Get_DC below. Otherwise the acquisition would append a list,
    // moving the lists that the loop reads, and the replayed commands would be recorded again.
    recording = false;
    Clear();
    Debug_Canvas& dc = Get_DC();
    // One attempt only: a face that fails to open is remembered as a null font and not looked for
    // at every page.
    if (!font_tried) {
        font_tried = true;
        font = std::make_unique<sys::Font_Raster>();
        if (!font->Open("Liberation Sans", 12))
            font.reset();
    }
    if (font) {
        char text[16];
        std::snprintf(text, sizeof text, "%d", index);
        // The number is drawn before the replay, while the pen is not yet changed by recorded
        // colours.
        sys::Coverage_Bitmap bitmap(dc.Width(), font->Line_Height() + 2);
        font->Draw_Text(bitmap, 0, font->Ascender(), text);
        dc.Blend_Coverage(0, 0, bitmap.pixels.data(), bitmap.width, bitmap.height);
    }
    // Clicks step on from this index; last_list is left alone, so paging forward can return to the
    // newest list.
    shown_list = index;
    for (const Debug_Command& c : lists[size_t(index)]) {
        switch (c.kind) {
        case DEBUG_MOVE_TO:
            Move_To(c.values[0], c.values[1]);
            break;
        case DEBUG_LINE_TO:
            Line_To(c.values[0], c.values[1]);
            break;
        case DEBUG_ELLIPSE:
            Ellipse(c.values[0], c.values[1], c.values[2]);
            break;
        case DEBUG_PEN_COLOR:
            Set_Pen_Color(int(c.values[0]), int(c.values[1]), int(c.values[2]));
            break;
        default:
            break;
        }
    }
    Release();
    recording = true;
}

intptr_t Debug_Window_class::Window_Procedure(sys::Window* window, uint32_t message,
                                              uintptr_t wparam, intptr_t lparam) {
    Debug_Window_class* self = Object_Of(window);
    if (self) {
        switch (message) {
        case sys::WINDOW_LBUTTON_DOWN:
        // Double clicks count as clicks, so quick clicking does not lose steps. Paging stops at
        // list 0, and at -1 when nothing has been recorded.
        case sys::WINDOW_LBUTTON_DOUBLE:
            if (self->shown_list > 0)
                self->Show_List(self->shown_list - 1);
            break;
        case sys::WINDOW_RBUTTON_DOWN:
        case sys::WINDOW_RBUTTON_DOUBLE:
            // With lists 0 to 4 and list 3 shown, a right click shows 4 and a further one does
            // nothing.
            if (self->shown_list < self->last_list)
                self->Show_List(self->shown_list + 1);
            break;
        case sys::WINDOW_DESTROY: {
            self->presenter.reset();
            // Keeps the destructor from destroying the window twice and lets the next Get_Window
            // make a new one. Canvas and lists outlive the window.
            self->window = nullptr;
            auto& pairs = Window_Pairs();
            pairs.erase(std::remove_if(pairs.begin(), pairs.end(),
                                       [window](const auto& p) { return p.first == window; }),
                        pairs.end());
            break;
        }
        default:
            break;
        }
    }
    return sys::Default_Window_Procedure(window, message, wparam, lparam);
}
