#include "sys/present.h"

#include "sys/window.h"

#include <SDL.h>

#include <cstring>
#include <vector>

namespace sys {

namespace {

// The SDL window behind a window of the window layer. The window layer does not publish its
// SDL handle, so the window is found among SDL's windows by its client size, the newest first.
SDL_Window* Find_Sdl_Window(Window* window) {
    return static_cast<SDL_Window*>(Native_Sdl_Window(window));
}

// The software renderer of a window, copying into the window's framebuffer (without a hidden
// GL framebuffer behind it); null when SDL cannot make it.
SDL_Renderer* Make_Software_Renderer(SDL_Window* window) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    return SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
}

// One row of the picture as 0xFFRRGGBB through the gamma table. The identity table (the usual
// case) takes loops the compiler vectorises: the 8888 pixels with their top byte set, the 565
// pixels by bit replication; another table takes a table of all 65536 565 pixels (made when
// first needed) or three look-ups per 8888 pixel.
class Row_Converter {
  public:
    Row_Converter() {
        for (int i = 0; i < 256; ++i)
            gamma[i] = uint8_t(i);
    }
    void Set_Gamma(const uint8_t table[256]) {
        std::memcpy(gamma, table, 256);
        identity = true;
        for (int i = 0; i < 256; ++i)
            identity &= gamma[i] == i;
        table_565.clear();
    }
    void Convert(const uint8_t* src, uint32_t* dst, int width, Present_Format format) {
        if (format == Present_Format::XRGB8888) {
            if (identity) {
                for (int x = 0; x < width; ++x) {
                    uint32_t p;
                    std::memcpy(&p, src + 4 * x, 4);
                    dst[x] = p | 0xFF000000u;
                }
            } else {
                for (int x = 0; x < width; ++x) {
                    uint32_t p;
                    std::memcpy(&p, src + 4 * x, 4);
                    dst[x] = 0xFF000000u | uint32_t(gamma[(p >> 16) & 0xFF]) << 16 |
                             uint32_t(gamma[(p >> 8) & 0xFF]) << 8 | uint32_t(gamma[p & 0xFF]);
                }
            }
            return;
        }
        if (identity) {
            for (int x = 0; x < width; ++x) {
                uint16_t p;
                std::memcpy(&p, src + 2 * x, 2);
                dst[x] = Expand_565(p);
            }
            return;
        }
        if (table_565.empty()) {
            table_565.resize(65536);
            for (uint32_t p = 0; p < 65536; ++p) {
                const uint32_t e = Expand_565(uint16_t(p));
                table_565[p] = 0xFF000000u | uint32_t(gamma[(e >> 16) & 0xFF]) << 16 |
                               uint32_t(gamma[(e >> 8) & 0xFF]) << 8 | uint32_t(gamma[e & 0xFF]);
            }
        }
        for (int x = 0; x < width; ++x) {
            uint16_t p;
            std::memcpy(&p, src + 2 * x, 2);
            dst[x] = table_565[p];
        }
    }

  private:
    // A 565 pixel as 0xFFRRGGBB, each channel widened by bit replication.
    static uint32_t Expand_565(uint16_t p) {
        const uint32_t r = p >> 11, g = (p >> 5) & 63, b = p & 31;
        return 0xFF000000u | (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
    }

    uint8_t gamma[256];
    bool identity = true;
    std::vector<uint32_t> table_565; // empty until a 565 picture meets a table other than identity
};

// The presenter of a window. Through a renderer: the picture is converted into a streaming
// texture, which the renderer shows scaled to the window. Headless (no renderer made yet), a
// picture of the window's own size whose framebuffer holds 32-bit XRGB pixels is converted
// straight into that framebuffer instead, with no second copy; any other picture makes the
// software renderer then and goes through it from there on.
class SDL_Presenter : public Presenter {
  public:
    SDL_Presenter(SDL_Window* window_, SDL_Renderer* renderer_)
        : window(window_), renderer(renderer_) {}
    ~SDL_Presenter() override {
        if (texture)
            SDL_DestroyTexture(texture);
        if (renderer)
            SDL_DestroyRenderer(renderer);
    }

    bool Present(const void* pixels, int pitch, int width, int height,
                 Present_Format format) override {
        if (!pixels || width <= 0 || height <= 0)
            return false;
        if (!renderer && Present_Direct(pixels, pitch, width, height, format))
            return true;
        if (!renderer && !(renderer = Make_Software_Renderer(window)))
            return false;
        if (!texture || width != texture_width || height != texture_height) {
            if (texture)
                SDL_DestroyTexture(texture);
            texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                        SDL_TEXTUREACCESS_STREAMING, width, height);
            if (!texture)
                return false;
            texture_width = width;
            texture_height = height;
        }
        void* target = nullptr;
        int target_pitch = 0;
        if (SDL_LockTexture(texture, nullptr, &target, &target_pitch) != 0)
            return false;
        Convert(pixels, pitch, width, height, format, target, target_pitch);
        SDL_UnlockTexture(texture);
        SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, texture, nullptr, nullptr);
        SDL_RenderPresent(renderer);
        return true;
    }

    void Set_Gamma_Table(const uint8_t table[256]) override { converter.Set_Gamma(table); }

    bool Read_Back(uint32_t* out, int width, int height) override {
        if (!out || width <= 0 || height <= 0)
            return false;
        if (!renderer) {
            SDL_Surface* surface = Direct_Surface();
            if (!surface || width > surface->w || height > surface->h)
                return false;
            for (int y = 0; y < height; ++y) {
                const auto* row = static_cast<const uint8_t*>(surface->pixels) +
                                  size_t(y) * size_t(surface->pitch);
                for (int x = 0; x < width; ++x) {
                    uint32_t p;
                    std::memcpy(&p, row + 4 * x, 4);
                    out[size_t(y) * size_t(width) + size_t(x)] = p & 0xFFFFFF;
                }
            }
            return true;
        }
        // The software renderer reads the window's framebuffer, which holds the last picture.
        SDL_Rect rect{0, 0, width, height};
        std::vector<uint32_t> buffer(size_t(width) * size_t(height));
        if (SDL_RenderReadPixels(renderer, &rect, SDL_PIXELFORMAT_ARGB8888, buffer.data(),
                                 width * 4) != 0)
            return false;
        for (size_t i = 0; i < buffer.size(); ++i)
            out[i] = buffer[i] & 0xFFFFFF;
        return true;
    }

  private:
    // The window's framebuffer when it holds 32-bit XRGB pixels without a lock; else null.
    SDL_Surface* Direct_Surface() {
        SDL_Surface* surface = SDL_GetWindowSurface(window);
        if (!surface || SDL_MUSTLOCK(surface) || !surface->format ||
            surface->format->BytesPerPixel != 4 || surface->format->Rmask != 0xFF0000 ||
            surface->format->Gmask != 0xFF00 || surface->format->Bmask != 0xFF)
            return nullptr;
        return surface;
    }
    bool Present_Direct(const void* pixels, int pitch, int width, int height,
                        Present_Format format) {
        SDL_Surface* surface = Direct_Surface();
        if (!surface || surface->w != width || surface->h != height)
            return false;
        Convert(pixels, pitch, width, height, format, surface->pixels, surface->pitch);
        return SDL_UpdateWindowSurface(window) == 0;
    }
    void Convert(const void* pixels, int pitch, int width, int height, Present_Format format,
                 void* target, int target_pitch) {
        for (int y = 0; y < height; ++y)
            converter.Convert(static_cast<const uint8_t*>(pixels) + size_t(y) * size_t(pitch),
                              reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(target) +
                                                          size_t(y) * size_t(target_pitch)),
                              width, format);
    }

    SDL_Window* window;
    SDL_Renderer* renderer; // null: headless and presenting straight into the framebuffer
    SDL_Texture* texture = nullptr;
    int texture_width = 0, texture_height = 0;
    Row_Converter converter;
};

} // namespace

std::unique_ptr<Presenter> Create_Presenter(Window* window) {
    SDL_Window* sdl = Find_Sdl_Window(window);
    if (!sdl)
        return nullptr;
    // On a screen, the accelerated renderer scales the picture to the window. Headless, the
    // picture goes straight into the offscreen window's framebuffer (the software renderer is
    // made when a picture cannot, see SDL_Presenter); a window without a framebuffer of its
    // own takes the software renderer at once.
    SDL_Renderer* renderer = nullptr;
    if (Has_Display())
        renderer = SDL_CreateRenderer(sdl, -1, SDL_RENDERER_ACCELERATED);
    if (!Has_Display()) {
        // The offscreen driver's own framebuffer, not one made through a GL renderer (which
        // would also keep the software renderer from the window later).
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        if (SDL_GetWindowSurface(sdl))
            return std::make_unique<SDL_Presenter>(sdl, nullptr);
    }
    if (!renderer)
        renderer = Make_Software_Renderer(sdl);
    if (!renderer)
        return nullptr;
    return std::make_unique<SDL_Presenter>(sdl, renderer);
}

} // namespace sys
