// Presentation of a finished picture in a window, over an SDL streaming texture.
//
// The drawing device renders into memory; once per frame the render device hands the colour
// buffer (RGB565 or XRGB8888 rows) to a Presenter, which converts it through the gamma table
// into the streaming texture and shows it scaled to the window's client area. Headless runs
// (SDL_VIDEODRIVER=offscreen) present into the offscreen window's own framebuffer.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>

namespace sys {

class Window;

enum class Present_Format : uint8_t { RGB565, XRGB8888 };

class Presenter {
  public:
    virtual ~Presenter() = default;

    // Shows width x height pixels of the given format, rows `pitch` bytes apart. False when
    // the window or its renderer is gone.
    virtual bool Present(const void* pixels, int pitch, int width, int height,
                         Present_Format format) = 0;
    // 8-bit output value of each 8-bit channel value (the same table for red, green and blue);
    // the identity unless set.
    virtual void Set_Gamma_Table(const uint8_t table[256]) = 0;
    // Reads back what the last Present showed, as 0x00RRGGBB rows of `width` (for tests and
    // tools); false when the renderer cannot read.
    virtual bool Read_Back(uint32_t* out, int width, int height) = 0;
};

// A presenter for a window of the window layer; null when the window has no SDL window (no
// video) or SDL cannot make a renderer for it.
std::unique_ptr<Presenter> Create_Presenter(Window* window);

} // namespace sys
