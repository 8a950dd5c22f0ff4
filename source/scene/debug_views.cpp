// The debug window as the span buffer's canvas, and the cell map's classification of the
// world storage's tables (see debug_views.h).
#include "scene/debug_views.h"

#include "core/file_manager.h"
#include "render/debug_window.h"
#include "space/world_space.h"
#include "sys/font_raster.h"
#include "world/geometry_storage.h"
#include "world/world_file.h"

#include <algorithm>

namespace {

// The face and size of the views' texts (the window's own list index uses the same).
constexpr const char* TEXT_FACE = "Liberation Sans";
constexpr int TEXT_SIZE = 12;

constexpr int Red(uint32_t c) {
    return int(c & 255);
}
constexpr int Green(uint32_t c) {
    return int(c >> 8 & 255);
}
constexpr int Blue(uint32_t c) {
    return int(c >> 16 & 255);
}

} // namespace

Debug_Window_Canvas::Debug_Window_Canvas(Debug_Window_class& window_) : window(window_) {}

Debug_Window_Canvas::~Debug_Window_Canvas() = default;

// Each public drawing method calls this first, so the first drawing after End_Frame opens the next
// frame and later calls return at once.
void Debug_Window_Canvas::Begin_Frame() {
    if (open)
        return;
    Debug_Canvas& dc = window.Get_DC();
    window.Clear();
    const float s = float(std::min(dc.Width(), dc.Height()));
    window.x_min = 0, window.x_max = s;
    window.y_min = 0, window.y_max = s;
    window.swap = false;
    open = true;
    // A new context starts with the default black pen at the origin.
    caller_pen = window_pen = 0;
    cursor_x = cursor_y = 0;
    cursor_moved = false;
    texts.clear();
}

void Debug_Window_Canvas::End_Frame() {
    if (!open)
        return;
    window.Release();
    open = false;
}

// Changes the window's pen only when the colour differs, so a run of equal pixels sets it once.
// caller_pen is left alone, which lets Restore_Pen_And_Position bring it back.
void Debug_Window_Canvas::Pen(uint32_t color) {
    if (color != window_pen) {
        window.Set_Pen_Color(Red(color), Green(color), Blue(color));
        window_pen = color;
    }
}

void Debug_Window_Canvas::Restore_Pen_And_Position() {
    Pen(caller_pen);
    if (cursor_moved) {
        window.Move_To(float(cursor_x), float(cursor_y));
        cursor_moved = false;
    }
}

void Debug_Window_Canvas::Set_Pen_Color(int red, int green, int blue) {
    Begin_Frame();
    // Clamping keeps a channel from spilling into its neighbour's byte: (300, 0, 128) becomes
    // 0x8000FF.
    caller_pen = uint32_t(std::clamp(red, 0, 255)) | uint32_t(std::clamp(green, 0, 255)) << 8 |
                 uint32_t(std::clamp(blue, 0, 255)) << 16;
    Pen(caller_pen);
}

void Debug_Window_Canvas::Move_To(int x, int y) {
    Begin_Frame();
    window.Move_To(float(x), float(y));
    cursor_x = x, cursor_y = y;
    // An explicit move replaces the position a pixel disturbed, so nothing is left to restore.
    cursor_moved = false;
}

void Debug_Window_Canvas::Line_To(int x, int y) {
    Begin_Frame();
    Restore_Pen_And_Position();
    window.Line_To(float(x), float(y));
    cursor_x = x, cursor_y = y;
}

void Debug_Window_Canvas::Set_Pixel(int x, int y, uint32_t color) {
    Begin_Frame();
    // The top byte is dropped because window_pen holds 0x00BBGGRR; with it kept, equal colours
    // would compare as different.
    Pen(color & 0xFFFFFF);
    window.Move_To(float(x), float(y));
    window.Line_To(float(x + 1), float(y));
    // cursor_x and cursor_y still hold the caller's position; the mark makes the next line or text
    // move back there.
    cursor_moved = true;
}

void Debug_Window_Canvas::Text(int x, int y, const char* text) {
    Begin_Frame();
    Restore_Pen_And_Position();
    // Stored before the font and width checks, so a text that puts no pixels on the window is
    // still listed; null is kept as an empty string.
    texts.push_back({x, y, caller_pen, text ? text : ""});
    if (!font_tried) {
        // Set before opening, so a missing face is tried once per canvas and not again for each
        // text.
        font_tried = true;
        font = std::make_unique<sys::Font_Raster>();
        if (!font->Open(TEXT_FACE, TEXT_SIZE))
            font.reset(); // no text pixels without the face
    }
    if (!font || !text)
        return;
    Debug_Canvas& dc = window.Get_DC();
    // The bitmap reaches from the text's left edge to the window's right side: 400 wide with x =
    // 150 gives 250. A negative x counts as 0, so the text is shifted to the edge, not cut.
    const int width = dc.Width() - std::max(x, 0);
    if (width <= 0)
        return;
    sys::Coverage_Bitmap bitmap(width, font->Line_Height() + 2);
    font->Draw_Text(bitmap, 0, font->Ascender(), text);
    dc.Blend_Coverage(std::max(x, 0), y, bitmap.pixels.data(), bitmap.width, bitmap.height);
}

Cell_Map_State Cell_Map_State_Of(uintptr_t word, bool flag) {
    // Must precede the low-bit test: a "not loaded" word such as 0x80000001 has low bits 1 and
    // would otherwise come out as tagged.
    if (word == FILE_OBJECT_NONE || File_Object_Has_No_Data(word))
        return CELL_MAP_NONE;
    switch (word & 3) {
    case 0:
        return flag ? CELL_MAP_LOADED_FLAG : CELL_MAP_LOADED;
    case 3:
        return CELL_MAP_LOW_BITS_3;
    default:
        return CELL_MAP_TAGGED;
    }
}

// Rebuilds all three tables on each call. Without a storage the cell table still has its 65536
// entries, all CELL_MAP_NONE, while the other two are empty with count 0.
const Cell_Map_View& Scene_Cell_Map::Classify(World_Geometry_Storage* storage) {
    constexpr int CELLS = 256 * 256;
    cells.assign(CELLS, CELL_MAP_NONE);
    logic.clear();
    geometry.clear();
    if (storage) {
        SubLocation_Space_class** table = storage->Cell_Table();
        for (int i = 0; i < CELLS; ++i) {
            const uintptr_t word = storage->State_Word(WORLD_RECORD_CELL, i);
            SubLocation_Space_class* cell = table[i];
            // The loaded test comes first because the table entry may be read through only when it
            // is a loaded cell.
            const bool flag = Geometry_Storage_class::Is_Loaded_Cell(cell) && (cell->flags & 1);
            cells[size_t(i)] = Cell_Map_State_Of(word, flag);
        }
        // These tables pass no flag, so their loaded records never become CELL_MAP_LOADED_FLAG.
        auto table_states = [&](int kind, std::vector<uint8_t>& out) {
            out.resize(size_t(storage->Table_Size(kind)));
            for (size_t i = 0; i < out.size(); ++i)
                out[i] = Cell_Map_State_Of(storage->State_Word(kind, int(i)));
        };
        table_states(WORLD_RECORD_LOGIC_LOCATION, logic);
        table_states(WORLD_RECORD_LOCATION_GEOMETRY, geometry);
    }
    // The pointers are taken only after the vectors have their final sizes, since resizing can
    // move their storage.
    view = Cell_Map_View{};
    view.cells = cells.data();
    view.logic = logic.data();
    view.logic_count = int(logic.size());
    view.geometry = geometry.data();
    view.geometry_count = int(geometry.size());
    return view;
}
