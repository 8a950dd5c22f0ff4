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

class SDL_Presenter : public Presenter {
  public:
    SDL_Presenter(SDL_Window* window_, SDL_Renderer* renderer_)
        : window(window_), renderer(renderer_) {
        for (int i = 0; i < 256; ++i)
            gamma[i] = uint8_t(i);
    }
    ~SDL_Presenter() override {
        if (texture)
            SDL_DestroyTexture(texture);
        if (renderer)
            SDL_DestroyRenderer(renderer);
    }

    bool Present(const void* pixels, int pitch, int width, int height,
                 Present_Format format) override {
        if (!renderer || !pixels || width <= 0 || height <= 0)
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
        for (int y = 0; y < height; ++y) {
            const uint8_t* src = static_cast<const uint8_t*>(pixels) + size_t(y) * size_t(pitch);
            uint32_t* dst = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(target) +
                                                        size_t(y) * size_t(target_pitch));
            for (int x = 0; x < width; ++x) {
                uint32_t r, g, b;
                if (format == Present_Format::RGB565) {
                    uint16_t p;
                    std::memcpy(&p, src + 2 * x, 2);
                    r = p >> 11, g = (p >> 5) & 63, b = p & 31;
                    r = r << 3 | r >> 2, g = g << 2 | g >> 4, b = b << 3 | b >> 2;
                } else {
                    uint32_t p;
                    std::memcpy(&p, src + 4 * x, 4);
                    r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
                }
                dst[x] = 0xFF000000u | uint32_t(gamma[r]) << 16 | uint32_t(gamma[g]) << 8 |
                         uint32_t(gamma[b]);
            }
        }
        SDL_UnlockTexture(texture);
        SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, texture, nullptr, nullptr);
        SDL_RenderPresent(renderer);
        return true;
    }

    void Set_Gamma_Table(const uint8_t table[256]) override { std::memcpy(gamma, table, 256); }

    bool Read_Back(uint32_t* out, int width, int height) override {
        if (!renderer || !out)
            return false;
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
    SDL_Window* window;
    SDL_Renderer* renderer;
    SDL_Texture* texture = nullptr;
    int texture_width = 0, texture_height = 0;
    uint8_t gamma[256];
};

} // namespace

std::unique_ptr<Presenter> Create_Presenter(Window* window) {
    SDL_Window* sdl = Find_Sdl_Window(window);
    if (!sdl)
        return nullptr;
    // On a screen, the accelerated renderer scales the picture to the window; headless, the
    // software renderer copies it into the offscreen window's framebuffer (without a hidden
    // GL framebuffer behind it).
    SDL_Renderer* renderer = nullptr;
    if (Has_Display())
        renderer = SDL_CreateRenderer(sdl, -1, SDL_RENDERER_ACCELERATED);
    if (!renderer) {
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        renderer = SDL_CreateRenderer(sdl, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!renderer)
        return nullptr;
    return std::make_unique<SDL_Presenter>(sdl, renderer);
}

} // namespace sys
