// The console's drawing on the render device: a panel in a frame just in front of the camera
// that swings down from the top edge of the screen and flips about its horizontal axis while
// the console opens and closes, with the holder, the panel, the prompt, the visible part of the
// input line, 12 scrollback rows and the cursor glyph, each glyph one textured quad of the
// font texture "ConsoleFont.mt" (layout: console/console_font.h).
//
// Frame units: x = -1 and x = 1 are the screen's left and right edges, y = 0 is the top edge
// and y = -1 lies ScreenWidth / 2 pixels below it (the frame is built from four unprojected
// screen points at depth 0.95 every draw).
//
// Textures: "console1.mt" (panel), "ConsoleHolder1.mt" (holder) and "ConsoleFont.mt" (font),
// held once for the process's console: fetched from the current texture manager by
// Console_Draw_Fetch_Textures (the console does it when it is built and after the render device
// was rebuilt) and kept until Console_Draw_Release_Textures; without a texture manager the
// handles stay null and the quads are drawn untextured. A draw fetches them only when a
// texture manager exists that the handles don't come from.
//
// Main thread only; nothing is allocated per glyph.
#pragma once

#include "console/console_text.h"

#include <cstdint>

class RenderDevice;
class Texture_class;

// Red, green, blue (0..255) of a console colour code.
struct Console_Rgb {
    uint8_t red, green, blue;
};
Console_Rgb Console_Colour_Of(uint8_t code);

// The texture-coordinate rectangle of a glyph cell (fractions of the texture): u0, v0 the
// cell's top-left corner, u1, v1 the glyph's bottom-right corner.
struct Console_Glyph_Rect {
    float u0, v0, u1, v1;
};
Console_Glyph_Rect Console_Glyph_Cell_Rect(int cell);

// Draws the console on the device (the kernel's draw step of the console): the full-screen
// viewport, the panel frame, the quads, the viewport restored. Deletes the newest scrollback
// line when it is empty. Does nothing without a device.
void Console_Draw(ConsoleText& console, RenderDevice* device);

// The immediate redraw: a frame holding only the console (Begin_Frame, Console_Draw,
// End_Frame). Engine_Error texts of the device pass through.
void Console_Present(ConsoleText& console, RenderDevice* device);

// The three console textures (null until fetched).
Texture_class* Console_Panel_Texture();
Texture_class* Console_Holder_Texture();
Texture_class* Console_Font_Texture();
// Lets go of the handles held (Console_Draw_Release_Textures), then fetches the three textures
// from the current texture manager and makes them resident. A texture that has no file (only
// the manager's built-in stand-in) or whose texels can't be loaded stays null.
void Console_Draw_Fetch_Textures();
// Makes the held textures resident again (the console while it opens); one that fails to load
// is let go. Nothing when the handles belong to no current manager.
void Console_Draw_Make_Textures_Resident();
// Gives up the held textures' video memory and system copies, keeping the handles (the console
// when closing finishes). Nothing when the handles belong to no current manager.
void Console_Draw_Unload_Textures();
// Releases the three textures to the current texture manager (when it still exists) and
// forgets them; the next draw fetches them again. Call before the texture manager goes.
void Console_Draw_Release_Textures();
// Forgets the handles without releasing them (the texture manager that held them is gone).
void Console_Draw_Forget_Textures();
