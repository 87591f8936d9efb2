// The window back end: the card's picture in an SDL2 window, scaled to fit the desktop; the
// window's keys go to the keyboard and closing it types Escape.
#include <SDL.h>

#include <algorithm>

#include "pelrin/machine/display.h"
#include "pelrin/machine/keyboard.h"

namespace pelrin::machine {

namespace {

class window_backend final : public display_backend {
  public:
    ~window_backend() override {
        if (texture_) SDL_DestroyTexture(texture_);
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (window_) SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    const char* name() const override { return "window"; }

    void show(const frame* f) override {
        if (!f) {
            if (renderer_) {
                SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
                SDL_RenderClear(renderer_);
                SDL_RenderPresent(renderer_);
            }
            return;
        }
        if (!fit(f->width, f->height)) return;
        SDL_UpdateTexture(texture_, nullptr, f->pixels.data(), int(f->width * 4));
        SDL_RenderClear(renderer_);
        SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
        SDL_RenderPresent(renderer_);
    }

    void pump() override {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            switch (e.type) {
            // Closing the window types Escape once (the quit event that follows it is not a key).
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_CLOSE) push_key(27);
                break;
            case SDL_TEXTINPUT:
                for (const char* p = e.text.text; *p; ++p)
                    if (static_cast<unsigned char>(*p) < 0x80) push_key(uint8_t(*p));
                break;
            case SDL_KEYDOWN:
                key(e.key.keysym.sym);
                break;
            }
        }
    }

  private:
    static void key(SDL_Keycode k) {
        switch (k) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            push_key(13);
            return;
        case SDLK_ESCAPE:
            push_key(27);
            return;
        case SDLK_BACKSPACE:
            push_key(8);
            return;
        case SDLK_TAB:
            push_key(9);
            return;
        }
        uint8_t scan = 0;
        switch (k) {
        case SDLK_UP:
            scan = 72;
            break;
        case SDLK_DOWN:
            scan = 80;
            break;
        case SDLK_LEFT:
            scan = 75;
            break;
        case SDLK_RIGHT:
            scan = 77;
            break;
        case SDLK_HOME:
            scan = 71;
            break;
        case SDLK_END:
            scan = 79;
            break;
        case SDLK_PAGEUP:
            scan = 73;
            break;
        case SDLK_PAGEDOWN:
            scan = 81;
            break;
        case SDLK_INSERT:
            scan = 82;
            break;
        case SDLK_DELETE:
            scan = 83;
            break;
        default:
            if (k >= SDLK_F1 && k <= SDLK_F10) scan = uint8_t(59 + (k - SDLK_F1));
        }
        if (scan) {
            push_key(0);
            push_key(scan);
        }
    }

    // Makes the window and its texture match a picture of w x h.
    bool fit(uint32_t w, uint32_t h) {
        if (window_ && w == w_ && h == h_) return true;
        if (texture_) SDL_DestroyTexture(texture_);
        texture_ = nullptr;
        SDL_DisplayMode dm;
        double scale = 1;
        if (SDL_GetDesktopDisplayMode(0, &dm) == 0 && dm.w > 0 && dm.h > 0) {
            double fitx = double(dm.w) / w, fity = double(dm.h) / h;
            double f = std::min(fitx, fity);
            scale = f < 1 ? f : std::min(2.0, std::max(1.0, double(int(f))));
        }
        int ww = std::max(1, int(w * scale)), wh = std::max(1, int(h * scale));
        if (!window_) {
            window_ = SDL_CreateWindow("Pelrin", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, ww, wh, 0);
            if (!window_) return false;
            renderer_ = SDL_CreateRenderer(window_, -1, 0);
            if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
            if (!renderer_) return false;
            SDL_StartTextInput();
        } else {
            SDL_SetWindowSize(window_, ww, wh);
        }
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
        texture_ =
            SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, int(w), int(h));
        if (!texture_) return false;
        w_ = w;
        h_ = h;
        return true;
    }

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    uint32_t w_ = 0, h_ = 0;
};

} // namespace

std::unique_ptr<display_backend> make_window_backend() {
    // Ctrl+C still ends the program as it does without a window.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return nullptr;
    return std::make_unique<window_backend>();
}

} // namespace pelrin::machine
