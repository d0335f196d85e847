#include "host/window/window_host.h"

#include <algorithm>
#include <stdexcept>

#include "host/window/keymap.h"
#include "host/window/sdl_api.h"
#include "pc/services/break.h"
#include "pc/services/keyboard.h"
#include "pc/services/mouse.h"

namespace host {
namespace {

constexpr int kBaseWidth = 640, kBaseHeight = 480;
constexpr uint64_t kPollIntervalMs = 4;  // busy() looks at events at most this often
constexpr int kIdleSleepMs = 5;          // idle() waits this long for an event

std::runtime_error sdl_failure(const char* what) {
    return std::runtime_error(std::string(what) + ": " + sdl().GetError());
}

// Largest integer scale at which a 640x480 screen fits the desktop.
int fitting_scale() {
    SDL_Rect usable;
    if (sdl().GetDisplayUsableBounds(0, &usable) != 0) return 1;
    return std::max(1, std::min(usable.w / kBaseWidth, (usable.h - 40) / kBaseHeight));
}

}  // namespace

WindowHost::WindowHost(const WindowOptions& options) : options_(options) {
    std::string error;
    if (!load_sdl(error)) throw std::runtime_error("cannot start the display: " + error);
    if (sdl().InitSubSystem(SDL_INIT_VIDEO) != 0) throw sdl_failure("cannot start the display");
    scale_ = options.scale > 0 ? options.scale : fitting_scale();
    const int scale = scale_;
    Uint32 flags = SDL_WINDOW_RESIZABLE | (options.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    window_ = sdl().CreateWindow("kavo", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kBaseWidth * scale,
                               kBaseHeight * scale, flags);
    if (!window_) {
        sdl().QuitSubSystem(SDL_INIT_VIDEO);
        throw sdl_failure("cannot open the window");
    }
    renderer_ = sdl().CreateRenderer(window_, -1, 0);
    if (!renderer_) {
        sdl().DestroyWindow(window_);
        sdl().QuitSubSystem(SDL_INIT_VIDEO);
        throw sdl_failure("cannot draw in the window");
    }
    SDL_DisplayMode mode;
    if (sdl().GetCurrentDisplayMode(0, &mode) == 0 && mode.refresh_rate > 0)
        frame_interval_ms_ = static_cast<uint64_t>(1000 / mode.refresh_rate);
    sdl().StartTextInput();
    start_ms_ = sdl().GetTicks64();
}

WindowHost::~WindowHost() {
    sdl().StopTextInput();
    if (texture_) sdl().DestroyTexture(texture_);
    sdl().DestroyRenderer(renderer_);
    sdl().DestroyWindow(window_);
    // SDL's video stays initialised until the process ends: shutting it down
    // drops its D-Bus connection and unloads libraries without freeing what
    // they hold, which leak checkers report.
}

uint64_t WindowHost::now_ms() { return sdl().GetTicks64() - start_ms_; }

void WindowHost::busy() {
    uint64_t now = sdl().GetTicks64();
    if (now - last_poll_ms_ < kPollIntervalMs) return;
    last_poll_ms_ = now;
    handle_events(0);
    present_if_due();
}

void WindowHost::idle(pc::Idle) {
    present_if_due();
    handle_events(kIdleSleepMs);
}

// At the monitor's pace, and only when the picture changed (or the window
// needs repainting), so a program waiting for a key costs next to nothing.
void WindowHost::present_if_due() {
    if (sdl().GetTicks64() - last_present_ms_ < frame_interval_ms_) return;
    pc::scanout(next_frame_);
    pc::TextCursor cursor = pc::text_cursor();
    last_present_ms_ = sdl().GetTicks64();
    if (!repaint_ && cursor == cursor_ && next_frame_.width == frame_.width && next_frame_.rgb == frame_.rgb) return;
    std::swap(frame_, next_frame_);
    cursor_ = cursor;
    show_frame();
}

SDL_Rect WindowHost::frame_rect() const {
    int ww = 0, wh = 0;
    sdl().GetRendererOutputSize(renderer_, &ww, &wh);
    int fw = std::max(1, frame_.width), fh = std::max(1, frame_.height);
    int w = fw, h = fh;
    if (options_.aspect) {
        // A monitor shows every mode as 4:3.
        w = std::min(ww, wh * 4 / 3);
        h = w * 3 / 4;
    } else {
        int scale = std::min(ww / fw, wh / fh);
        if (scale >= 1) {
            w = fw * scale;
            h = fh * scale;
        } else {  // window smaller than the mode: shrink to fit
            w = std::min(ww, fw * wh / fh);
            h = w * fh / fw;
        }
    }
    return SDL_Rect{(ww - w) / 2, (wh - h) / 2, w, h};
}

void WindowHost::present() {
    pc::scanout(frame_);
    cursor_ = pc::text_cursor();
    show_frame();
}

void WindowHost::show_frame() {
    repaint_ = false;
    if (!texture_ || texture_w_ != frame_.width || texture_h_ != frame_.height) {
        if (texture_) sdl().DestroyTexture(texture_);
        texture_ = sdl().CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, frame_.width,
                                     frame_.height);
        texture_w_ = frame_.width;
        texture_h_ = frame_.height;
        fit_window_to_frame();
    }
    if (texture_) {
        sdl().UpdateTexture(texture_, nullptr, frame_.rgb.data(), frame_.width * 4);
        sdl().SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        sdl().RenderClear(renderer_);
        SDL_Rect dst = frame_rect();
        sdl().RenderCopy(renderer_, texture_, nullptr, &dst);
        draw_cursor(dst);
        sdl().RenderPresent(renderer_);
    }
    last_present_ms_ = sdl().GetTicks64();
    ++frames_;
}

// The text cursor over its cell, steady (no blinking, so that a waiting
// program's window does not repaint twice a second).
void WindowHost::draw_cursor(const SDL_Rect& dst) {
    if (!cursor_.visible || frame_.width <= 0 || frame_.height <= 0) return;
    int x0 = dst.x + cursor_.column * 8 * dst.w / frame_.width;
    int x1 = dst.x + (cursor_.column + 1) * 8 * dst.w / frame_.width;
    int y0 = dst.y + (cursor_.row * 16 + cursor_.first_line) * dst.h / frame_.height;
    int y1 = dst.y + (cursor_.row * 16 + cursor_.last_line + 1) * dst.h / frame_.height;
    SDL_Rect r{x0, y0, x1 - x0, std::max(1, y1 - y0)};
    sdl().SetRenderDrawColor(renderer_, static_cast<Uint8>(cursor_.rgb >> 16), static_cast<Uint8>(cursor_.rgb >> 8),
                           static_cast<Uint8>(cursor_.rgb), 255);
    sdl().RenderFillRect(renderer_, &r);
}

uint32_t WindowHost::window_pixel(int x, int y) {
    // Read back what the last present showed: draw it again without
    // presenting, then read the back buffer.
    SDL_Rect dst = frame_rect();
    sdl().SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    sdl().RenderClear(renderer_);
    if (texture_) sdl().RenderCopy(renderer_, texture_, nullptr, &dst);
    SDL_Rect r{x, y, 1, 1};
    uint32_t pixel = 0;
    sdl().RenderReadPixels(renderer_, &r, SDL_PIXELFORMAT_RGB888, &pixel, 4);
    return pixel & 0xFFFFFF;
}

void WindowHost::handle_events(int wait_ms) {
    SDL_Event e;
    if (wait_ms > 0) {
        if (!sdl().WaitEventTimeout(&e, wait_ms)) return;
        handle(e);
    }
    while (sdl().PollEvent(&e)) handle(e);
}

void WindowHost::handle(const SDL_Event& e) {
    switch (e.type) {
        case SDL_QUIT:
            pc::raise_break();  // closing the window is Ctrl-Break
            break;
        case SDL_KEYDOWN: key_down(e.key); break;
        case SDL_TEXTINPUT:
            // Text that follows a key already typed (Alt+X may also produce
            // "x") is not typed twice.
            if (!text_follows_key_) break;
            if (auto key = map_text(e.text.text, last_text_key_)) pc::type_key(key->ascii, key->scan);
            break;
        case SDL_MOUSEMOTION: mouse_moved(e.motion.x, e.motion.y); break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            Uint32 state = sdl().GetMouseState(nullptr, nullptr);
            int buttons = ((state & SDL_BUTTON_LMASK) ? 1 : 0) | ((state & SDL_BUTTON_RMASK) ? 2 : 0) |
                          ((state & SDL_BUTTON_MMASK) ? 4 : 0);
            pc::mouse_host_buttons(buttons);
            break;
        }
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                repaint_ = true;
            break;
        default: break;
    }
}

void WindowHost::key_down(const SDL_KeyboardEvent& k) {
    const SDL_Keycode sym = k.keysym.sym;
    if (sym == SDLK_F11) {
        if (!k.repeat) toggle_fullscreen();
        return;
    }
    if (sym == SDLK_PAUSE && (k.keysym.mod & KMOD_CTRL)) {
        pc::raise_break();
        return;
    }
    if (auto key = map_key_down(sym, k.keysym.scancode, k.keysym.mod)) {
        pc::type_key(key->ascii, key->scan);
        text_follows_key_ = false;
    } else {
        last_text_key_ = k.keysym.scancode;  // the text that follows comes from this key
        text_follows_key_ = true;
    }
}

void WindowHost::mouse_moved(int wx, int wy) {
    SDL_Rect r = frame_rect();
    if (r.w <= 0 || r.h <= 0 || frame_.width <= 0 || frame_.height <= 0) return;
    // Window position -> position within the picture -> the driver's range.
    int fx = std::clamp((wx - r.x) * frame_.width / r.w, 0, frame_.width - 1);
    int fy = std::clamp((wy - r.y) * frame_.height / r.h, 0, frame_.height - 1);
    pc::MouseRange range = pc::mouse_range();
    int x = range.min_x + fx * (range.max_x - range.min_x + 1) / std::max(1, frame_.width);
    int y = range.min_y + fy * (range.max_y - range.min_y + 1) / std::max(1, frame_.height);
    pc::mouse_host_move(x, y);
}

// A new mode size: the window takes the picture's size times the scale
// (smaller when that does not fit the desktop), unless it is full screen or
// maximised.
void WindowHost::fit_window_to_frame() {
    if (sdl().GetWindowFlags(window_) & (SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_MAXIMIZED)) return;
    int w = std::max(1, frame_.width);
    int h = std::max(1, options_.aspect ? frame_.width * 3 / 4 : frame_.height);
    int s = scale_;
    SDL_Rect usable;
    if (sdl().GetDisplayUsableBounds(0, &usable) == 0) s = std::min({s, usable.w / w, (usable.h - 40) / h});
    s = std::max(1, s);
    sdl().SetWindowSize(window_, w * s, h * s);
}

void WindowHost::toggle_fullscreen() {
    bool full = sdl().GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    sdl().SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    repaint_ = true;
}

std::unique_ptr<pc::Host> make_window_host(const WindowOptions& options) {
    return std::make_unique<WindowHost>(options);
}

std::unique_ptr<pc::Host> open_window_host(const WindowOptions& options, std::string& error) {
    try {
        return make_window_host(options);
    } catch (const std::runtime_error& e) {
        error = e.what();
        return nullptr;
    }
}

}  // namespace host

// Leak checking (sanitizer builds): libdbus, which SDL uses for the
// screensaver and input methods, keeps a buffer until dbus_shutdown(), which
// SDL never calls. Not ours to free; tell the leak checker.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
