// The window back end: the card's picture in an SDL2 window, opened when the program first needs
// the monitor. The picture keeps its shape and is scaled by whole multiples where the window
// allows (nearest pixels, black bars around), reduced by area averaging where the window is
// smaller than it; the window can be resized, Alt+Enter toggles full screen, F12 saves the
// picture as pelrin_NNNN.png. The window's keys go to the keyboard; closing it types
// Escape.
#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pelrin/machine/display.h"
#include "pelrin/machine/keyboard.h"
#include "pelrin/machine/window_fit.h"

namespace pelrin::machine {

namespace {

// The picture the window opens with: the 80x25 text screen.
constexpr extent first_picture{640, 400};

// True when the renderer draws through OpenGL whose implementation is a software rasteriser.
bool rasterised_in_software(SDL_Renderer* r) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(r, &info) != 0 || !info.name || std::strncmp(info.name, "opengl", 6) != 0)
        return false;
    using get_string_fn = const unsigned char* (*)(unsigned);
    auto get_string = reinterpret_cast<get_string_fn>(SDL_GL_GetProcAddress("glGetString"));
    if (!get_string) return false;
    const unsigned char* name = get_string(0x1F01); // GL_RENDERER, of the renderer's current context
    if (!name) return false;
    const char* n = reinterpret_cast<const char*>(name);
    return std::strstr(n, "llvmpipe") || std::strstr(n, "softpipe") || std::strstr(n, "Software Rasterizer") ||
           std::strstr(n, "SWR");
}

class window_backend final : public display_backend {
  public:
    ~window_backend() override {
        if (texture_) SDL_DestroyTexture(texture_);
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (window_) SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    const char* name() const override { return "window"; }

    bool open() {
        const extent shape = shown_shape(first_picture, aspect_);
        asked_ = window_size_for(shape, size_of(usable()));
        shape_ = shape;
        window_ =
            SDL_CreateWindow("Pelrin", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, int(asked_.width),
                             int(asked_.height), SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
        if (!window_) return false;
        // Textures scale to the nearest pixel; frames go out in step with the display's refresh.
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        if (renderer_ && rasterised_in_software(renderer_)) {
            // A GL that is itself a software rasteriser (a desktop without a graphics processor,
            // a virtual X server) spends milliseconds of its threads on every frame; SDL's own
            // software path with a plain window framebuffer draws the same pixels for a fraction,
            // which keeps a program that waits in text mode (its cursor blinking) near idle.
            SDL_DestroyRenderer(renderer_);
            renderer_ = nullptr;
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        }
        if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
        if (!renderer_) return false;
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        SDL_RenderPresent(renderer_);
        SDL_StartTextInput();
        return true;
    }

    void show(const frame* f, bool at_retrace) override {
        // Frames of a retrace go out in step with the display's refresh; those of key polls and
        // timer waits do not hold the program up.
#if SDL_VERSION_ATLEAST(2, 0, 18)
        if (at_retrace != vsync_ && SDL_RenderSetVSync(renderer_, at_retrace ? 1 : 0) == 0)
            vsync_ = at_retrace;
#else
        (void)at_retrace;
#endif
        shown_ = f;
        if (f) draw(*f);
    }

    void pump() override {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            switch (e.type) {
            case SDL_WINDOWEVENT:
                window_event(e.window);
                break;
            case SDL_TEXTINPUT:
                for (const char* p = e.text.text; *p; ++p)
                    if (static_cast<unsigned char>(*p) < 0x80) push_key(uint8_t(*p));
                break;
            case SDL_KEYDOWN:
                if ((e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER) &&
                    (e.key.keysym.mod & KMOD_ALT)) {
                    if (!e.key.repeat) toggle_full_screen();
                } else if (e.key.keysym.sym == SDLK_F12) {
                    if (!e.key.repeat) save_picture();
                } else {
                    key(e.key.keysym.sym);
                }
                break;
            }
        }
    }

  private:
    void window_event(const SDL_WindowEvent& w) {
        switch (w.event) {
        // Closing the window types Escape once (the quit event that follows it is not a key).
        case SDL_WINDOWEVENT_CLOSE:
            push_key(27);
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            // A size the program did not ask for is the user's: later pictures keep to it.
            if (!full_screen() && (uint32_t(w.data1) != asked_.width || uint32_t(w.data2) != asked_.height))
                user_sized_ = true;
            [[fallthrough]];
        case SDL_WINDOWEVENT_EXPOSED:
            if (shown_) draw(*shown_);
            break;
        }
    }

    // The part of the window's display that windows may take (without task bars).
    SDL_Rect usable() const {
        SDL_Rect r{};
        int index = window_ ? SDL_GetWindowDisplayIndex(window_) : 0;
        if (SDL_GetDisplayUsableBounds(index < 0 ? 0 : index, &r) != 0 || r.w <= 0 || r.h <= 0) return {};
        return r;
    }
    static extent size_of(const SDL_Rect& r) { return {uint32_t(r.w), uint32_t(r.h)}; }

    // Sizes the window for a picture of `shape`; a window that would reach past the desktop is
    // centred on it again.
    void resize_for(extent shape) {
        const SDL_Rect r = usable();
        asked_ = window_size_for(shape, size_of(r));
        SDL_SetWindowSize(window_, int(asked_.width), int(asked_.height));
        int x = 0, y = 0;
        SDL_GetWindowPosition(window_, &x, &y);
        if (r.w > 0 &&
            (x < r.x || y < r.y || x + int(asked_.width) > r.x + r.w || y + int(asked_.height) > r.y + r.h)) {
            int index = std::max(SDL_GetWindowDisplayIndex(window_), 0);
            SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED_DISPLAY(index),
                                  SDL_WINDOWPOS_CENTERED_DISPLAY(index));
        }
    }

    bool full_screen() const { return window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN); }

    void toggle_full_screen() {
        SDL_SetWindowFullscreen(window_, full_screen() ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        if (shown_) draw(*shown_);
    }

    // Writes the picture as it was presented to the first free pelrin_NNNN.png of the working
    // folder. A name is taken only by a file written whole, never by replacing one (another
    // program may be saving pictures there too); a failed write keeps its number for the next.
    void save_picture() {
        if (shown_) save_shown_picture(*shown_, next_number_);
    }

    // Presents `f` in the window as it is now.
    void draw(const frame& f) {
        if (f.width == 0 || f.height == 0 || f.pixels.size() < size_t(f.width) * f.height) return;
        const extent shape = shown_shape({f.width, f.height}, aspect_);
        if (!(shape == shape_)) {
            shape_ = shape;
            // A new picture shape gets its own window size unless the user chose one.
            if (!user_sized_ && !full_screen()) resize_for(shape);
        }
        int ow = 0, oh = 0;
        if (SDL_GetRendererOutputSize(renderer_, &ow, &oh) != 0 || ow <= 0 || oh <= 0) return;
        const placement p = place_picture({uint32_t(ow), uint32_t(oh)}, shape);
        // A window smaller than the picture at 1x gets it reduced here by area averaging, at the
        // size it takes in the window (the renderer would drop whole rows and columns).
        const bool reduced = p.width < shape.width || p.height < shape.height;
        // A stretched picture gets its rows repeated here, to the rows it takes in the window,
        // so that the renderer only widens by a whole multiple: every row is an exact copy.
        const bool stretch =
            !reduced && shape.height != f.height && p.width >= f.width && p.width % f.width == 0;
        const uint32_t rows = stretch || reduced ? p.height : f.height;
        if (!texture(reduced ? p.width : f.width, rows)) return;
        if (reduced) {
            void* out = nullptr;
            int pitch = 0;
            if (SDL_LockTexture(texture_, nullptr, &out, &pitch) != 0) return;
            area_average(f.pixels.data(), {f.width, f.height}, static_cast<uint32_t*>(out), size_t(pitch) / 4,
                         {p.width, p.height}, reduce_scratch_);
            SDL_UnlockTexture(texture_);
        } else if (!stretch) {
            SDL_UpdateTexture(texture_, nullptr, f.pixels.data(), int(f.width * 4));
        } else {
            void* out = nullptr;
            int pitch = 0;
            if (SDL_LockTexture(texture_, nullptr, &out, &pitch) != 0) return;
            for (uint32_t y = 0; y < rows; ++y)
                std::memcpy(static_cast<uint8_t*>(out) + size_t(y) * pitch,
                            f.pixels.data() + size_t(source_row(y, f.height, rows)) * f.width,
                            size_t(f.width) * 4);
            SDL_UnlockTexture(texture_);
        }
        SDL_Rect dst{p.x, p.y, int(p.width), int(p.height)};
        SDL_RenderClear(renderer_);
        SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
        SDL_RenderPresent(renderer_);
    }

    bool texture(uint32_t w, uint32_t h) {
        if (texture_ && w == tex_.width && h == tex_.height) return true;
        if (texture_) SDL_DestroyTexture(texture_);
        texture_ =
            SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, int(w), int(h));
        tex_ = texture_ ? extent{w, h} : extent{};
        return texture_ != nullptr;
    }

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

    const aspect_setting aspect_ = shown_aspect();
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    extent tex_{};
    extent shape_{};               // the shape of the picture the window was last sized for
    extent asked_{};               // the window size the program last asked for
    bool vsync_ = true;            // the renderer presents in step with the refresh
    bool user_sized_ = false;      // the user resized the window: it keeps its size
    const frame* shown_ = nullptr; // the last presented picture; the display keeps it alive
    area_scratch reduce_scratch_;
    unsigned next_number_ = 1;
};

// Drivers that draw nowhere anyone can see: without a desktop no window is opened.
bool shows_nothing(const char* driver) {
    if (const char* asked = std::getenv("SDL_VIDEODRIVER"); asked && *asked) return false;
    return !driver || !std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy") ||
           !std::strcmp(driver, "evdev");
}

// Keeps what SDL and the libraries below it write on standard error while a window is set up
// (a desktop's missing run-time folder, a graphics driver's notes) from the program's output: the
// library says itself, in one line, when no window can be opened.
class quiet_stderr {
  public:
    quiet_stderr() {
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
        if (null >= 0) close(null);
    }
    ~quiet_stderr() {
        std::fflush(stderr);
        if (saved_ >= 0) {
            dup2(saved_, STDERR_FILENO);
            close(saved_);
        }
    }
    quiet_stderr(const quiet_stderr&) = delete;
    quiet_stderr& operator=(const quiet_stderr&) = delete;

  private:
    int saved_ = -1;
};

} // namespace

std::unique_ptr<display_backend> make_window_backend(std::string& why) {
#if defined(__unix__) && !defined(__APPLE__)
    // Without a desktop to show it on no window is tried (SDL would fall back to drawing nowhere).
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (!(asked && *asked) && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        why = "no desktop: neither DISPLAY nor WAYLAND_DISPLAY is set";
        return nullptr;
    }
#endif
    // Ctrl+C still ends the program as it does without a window.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    quiet_stderr quiet;
    const char* display = std::getenv("DISPLAY");
    const std::string unanswered =
        display && *display ? std::string("the desktop at DISPLAY=") + display + " does not answer" : "";
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        why = unanswered.empty() ? std::string("SDL: ") + SDL_GetError() : unanswered + ": " + SDL_GetError();
        return nullptr;
    }
    // SDL goes on to drivers that draw nowhere when no desktop answers.
    if (const char* driver = SDL_GetCurrentVideoDriver(); shows_nothing(driver)) {
        why = !unanswered.empty()
                  ? unanswered
                  : std::string("SDL's video driver ") + (driver ? driver : "(none)") + " shows nothing";
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    auto w = std::make_unique<window_backend>();
    if (!w->open()) {
        why = std::string("SDL: ") + SDL_GetError();
        return nullptr;
    }
    return w;
}

} // namespace pelrin::machine
