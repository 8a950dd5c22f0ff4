// The scene renderer's developer views in the debug window: the span buffer's statistics
// ("DrawPortals") and the world cell map ("DrawCells").
//
// Debug_Window_Canvas lets the debug window serve as the span buffer's drawing surface. The
// views draw in pixels of the window's client area: while a frame is open the window's x and y
// ranges are [0, s] with s the smaller client side, so a coordinate maps to itself. Pen colours,
// moves and lines go through the window and are recorded in its command list of the frame; a
// pixel is recorded as a one-pixel line in its colour (the window records no pixels), after
// which the caller's pen and position are put back before its next line or text. Texts are
// drawn straight onto the window's context (the window records no text, so paging to an
// earlier frame shows its lines and pixels without its texts); the texts of the open frame are
// kept for whoever inspects the view.
//
// Scene_Cell_Map classifies the world storage's tables for the cell map from their state
// words: empty and "not loaded" (bits 31 and 0) are not drawn; a loaded record is loaded (with
// the flag variant for a cell whose space has flag bit 0 set); a word whose two low bits are 3
// (a load requested and under way) is its own group; any other word (a record known in the
// file, not requested) is the tagged group.
//
// Decisions kept here: each frame in which a view draws, the window is acquired and cleared
// first, so that its picture and its command list hold exactly that frame (a cell that unloads
// leaves no stale pixel); the frame is released (and presented) at the end of the renderer's
// debug-window step; the world has no AI grid here, so the map shows no AI cells.
//
// Main thread only.
#pragma once

#include "render/span_buffer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Debug_Window_class;
class World_Geometry_Storage;
namespace sys {
class Font_Raster;
}

// A text that a view wrote in the open frame.
struct Debug_View_Text {
    int x = 0, y = 0;
    uint32_t color = 0; // 0x00BBGGRR, the pen it was written with
    std::string text;
};

class Debug_Window_Canvas : public Span_Debug_Canvas {
  public:
    // The window must outlive the canvas.
    explicit Debug_Window_Canvas(Debug_Window_class& window);
    ~Debug_Window_Canvas() override;

    // Opens the frame once: acquires the window's context (a new command list), clears it,
    // maps the ranges to pixels and forgets the texts of the previous frame. Nothing when the
    // frame is open already.
    void Begin_Frame();
    // Releases the context (the window presents it); nothing when no frame is open.
    void End_Frame();
    bool Frame_Open() const { return open; }

    void Set_Pen_Color(int red, int green, int blue) override;
    void Move_To(int x, int y) override;
    void Line_To(int x, int y) override;
    void Set_Pixel(int x, int y, uint32_t color) override;
    void Text(int x, int y, const char* text) override;

    const std::vector<Debug_View_Text>& Texts() const { return texts; }

  private:
    void Restore_Pen_And_Position();
    void Pen(uint32_t color);

    Debug_Window_class& window;
    bool open = false;
    uint32_t caller_pen = 0, window_pen = 0; // 0x00BBGGRR
    int cursor_x = 0, cursor_y = 0;
    bool cursor_moved = false; // a pixel moved the window's position away from the caller's
    std::unique_ptr<sys::Font_Raster> font;
    bool font_tried = false;
    std::vector<Debug_View_Text> texts;
};

// The cell map's state of one state word; `flag` is the loaded record's flag bit 0.
Cell_Map_State Cell_Map_State_Of(uintptr_t word, bool flag = false);

class Scene_Cell_Map {
  public:
    // The storage's three tables classified (empty tables without a storage). The view points
    // into this object and lasts until the next call.
    const Cell_Map_View& Classify(World_Geometry_Storage* storage);

  private:
    std::vector<uint8_t> cells, logic, geometry;
    Cell_Map_View view;
};
