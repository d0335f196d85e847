// The SDL2 window host: shows the virtual PC's display scaled to a window,
// feeds keys and mouse into the PC, and treats closing the window as
// Ctrl-Break.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>

#include "host/common/options.h"
#include "pc/core/host.h"
#include "pc/video/scanout.h"

namespace host {

class WindowHost final : public pc::Host {
public:
    // Throws std::runtime_error when SDL or the window cannot start.
    explicit WindowHost(const WindowOptions& options);
    ~WindowHost() override;
    WindowHost(const WindowHost&) = delete;
    WindowHost& operator=(const WindowHost&) = delete;

    void idle(pc::Idle why) override;
    void busy() override;
    uint64_t now_ms() override;

    // Scans out and shows a frame now.
    void present();
    int frames_presented() const { return frames_; }
    // Colour of a window pixel as last presented (0x00RRGGBB), for tests.
    uint32_t window_pixel(int x, int y);
    // Where the frame lies in the window.
    SDL_Rect frame_rect() const;

private:
    void handle_events(int wait_ms);
    void handle(const SDL_Event& e);
    void key_down(const SDL_KeyboardEvent& k);
    void mouse_moved(int wx, int wy);
    void toggle_fullscreen();
    void present_if_due();
    void show_frame();
    void fit_window_to_frame();
    void draw_cursor(const SDL_Rect& dst);

    WindowOptions options_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    int texture_w_ = 0, texture_h_ = 0;
    int scale_ = 1;
    pc::Frame frame_;       // on the screen
    pc::Frame next_frame_;  // the latest scanout, compared with frame_
    bool repaint_ = true;   // the window needs the picture again
    pc::TextCursor cursor_; // drawn over the picture in text mode
    uint64_t start_ms_ = 0;
    uint64_t last_present_ms_ = 0;
    uint64_t last_poll_ms_ = 0;
    uint64_t frame_interval_ms_ = 16;
    int frames_ = 0;
    SDL_Scancode last_text_key_ = SDL_SCANCODE_UNKNOWN;
    bool text_follows_key_ = true;  // text input belongs to the last key pressed
};

// Opens a window host; throws std::runtime_error when it cannot.
std::unique_ptr<pc::Host> make_window_host(const WindowOptions& options);
// The same for the host runner: nullptr with a message instead of throwing.
std::unique_ptr<pc::Host> open_window_host(const WindowOptions& options, std::string& error);

}  // namespace host
