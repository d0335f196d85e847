// The screen surface: the description of the display mode in use, the drawing
// state behind put_line, and the operations through which every pixel row and
// every saved or restored screen rectangle passes.
//
// Layouts of the destination:
//   planar 16 colours   offset y*bytes_per_line + x/8 in each of four planes,
//                       bit 7-(x%8), colour bit p in plane p
//   packed 16 colours   offset y*bytes_per_line + x/2, even pixel in the high
//                       nibble (swapped on S3)
//   256 / hi-colour     offset y*bytes_per_line + x (x in bytes for hi-colour)
//   picture buffer      offset y*visible_width + x in DOS memory, 64 KB pages
// A linear offset splits into bank = offset / 65536 and window offset.
#pragma once
#include <array>
#include <cstdint>
#include <span>

namespace kavo {

// 38 bytes, little-endian on file (first 38 bytes of the hand-off record).
struct ScreenMode {
    uint16_t screen_height = 0;    // 0
    uint16_t screen_width = 0;     // 2
    uint16_t bytes_per_line = 0;   // 4
    uint16_t visible_width = 0;    // 6
    uint16_t visible_height = 0;   // 8
    uint8_t bits_per_pixel = 0;    // 10: 1 planar, 4 packed, 8, 15, 16, 24, 32
    uint8_t bytes_per_pixel = 0;   // 11
    uint8_t kind = 0;              // 12: 0 = 16 colours, 1 = 256, 2..5 hi-colour
    uint8_t component_bits = 0;    // 13
    uint8_t odd_banks_high = 0;    // 14
    uint8_t granularity_factor = 0;  // 15: 64 / granularity_kb
    uint8_t dac_palette = 0;       // 16
    uint8_t planes = 0;            // 17
    uint8_t bank_count = 0;        // 18
    uint8_t unused = 0;            // 19
    int16_t left = 0;              // 20: picture's left margin on the screen
    int16_t top = 0;               // 22
    uint16_t line_limit = 0;       // 24: scan lines that exist in the destination
    uint16_t shown_lines = 0;      // 26
    int16_t order_321 = 0;         // 28
    uint16_t reg_ax = 0;           // 30
    uint16_t reg_bx = 0;           // 32
    uint16_t reg_cx = 0;           // 34
    uint16_t reg_dx = 0;           // 36
};
static_assert(sizeof(ScreenMode) == 38);

constexpr std::size_t kScreenModeBytes = 38;
void to_bytes(const ScreenMode& mode, std::span<uint8_t, kScreenModeBytes> out);
void from_bytes(std::span<const uint8_t, kScreenModeBytes> in, ScreenMode& mode);

constexpr std::size_t kLineBufferSize = 4096;
constexpr uint16_t kWindowSegment = 0xA000;
constexpr uint16_t kOddWindowSegment = 0xB000;
constexpr uint8_t kBankUnknown = 99;  // bank_set value: program the next request

struct SurfaceState {
    std::array<uint8_t, kLineBufferSize> line_buffer{};  // the one row buffer
    std::array<uint8_t, 256> translate_table{};           // file index -> screen index
    int16_t packed16 = 0;          // 16-colour mode with two pixels per byte
    int16_t linear_screen = 0;     // byte-addressed screen (0 = planar)
    int16_t overlay_mode = 0;      // pixels equal to transparent_color are not written
    uint8_t transparent_color = 0;
    uint8_t bank_wanted = 0;       // the 64 KB bank the current access needs
    uint8_t bank_set = 0;          // bank last programmed; kBankUnknown = unknown
    int16_t banks_needed = 0;      // banks the displayed area spans; <= 1: never program
    int16_t odd_banks_high = 0;    // odd banks are shown through 0xB000
    int16_t banking_enabled = 0;   // the 256-colour list has a mode taller than 200 lines
    uint8_t plane_state = 0;       // last set_plane_mode state (0..3)
    int16_t buffered = 0;          // writes go to the picture buffer in DOS memory
    uint16_t dest_segment = kWindowSegment;  // window segment or picture buffer
    int16_t adapter_interface = 0; // the 8514/A adapter is in use
    uint16_t mode_line_limit = 0;  // line_limit of the mode as set, before a picture narrows it
};

extern ScreenMode screen_mode;
extern SurfaceState surface;

// Writes `count` pixels (bytes in hi-colour modes) from line_buffer to row y
// at column x. 0 = written, -1 = refused (row at or beyond line_limit, or a
// bank beyond bank_count). May translate, double or pack line_buffer in place.
int16_t put_line(uint16_t dest_segment, uint16_t x, uint16_t y, int16_t buffered,
                 uint16_t count, int16_t translate);

void select_bank();      // program the adapter for bank_wanted when needed
void next_bank();        // bank_wanted + 1 (buffered: next 64 KB page)
uint16_t window_segment();  // 0xA000, or 0xB000 for odd banks with odd_banks_high
// Whether a 64 KB bank of the screen can be reached: bank 0 always, the
// others only in a banked mode and below bank_count (a mode without banks
// would wrap them to the top of the window).
bool screen_bank_reachable(uint32_t bank);

// Writes bytes straight into display memory at a linear offset of the
// screen, in the planes the map mask selects in planar modes; a run that
// passes a 64 KB boundary goes on in the next bank, and what lies beyond
// the board's banks is dropped.
void write_display(uint32_t offset, std::span<const uint8_t> bytes);

// 16-colour planar modes only. 0 plain, 1 write mode 2 with the graphics index
// on the bit mask, 2 graphics index on read map select, 3 sequencer index on
// the map mask. Returns 0.
int16_t set_plane_mode(uint8_t state);

// Zeroes the first width*height bytes of the destination (width/8 in planar
// screen modes), bank by bank or page by page.
void clear_display(uint16_t width, uint16_t height, uint16_t segment);

// Copies `rows` rows of `width` bytes from memory at segment:offset to the
// screen at (x, y) through put_line; stops at the first refused row.
void blit_from_memory_planar(uint16_t segment, uint16_t offset, uint16_t x, uint16_t y,
                             uint16_t width, uint16_t rows);

// Copies a rectangle from memory straight into a byte-addressed screen; with
// `expand` in packed mode two source bytes (low nibbles) make one screen byte.
void blit_from_memory_linear(uint16_t segment, uint16_t offset, uint16_t x1, uint16_t y1,
                             uint16_t x2, uint16_t y2, int16_t expand);

// Copy a screen rectangle to DOS memory and back. Planar modes take whole
// bytes (columns x1/8..x2/8), plane 3 first down to plane 0.
void save_area(uint16_t segment, uint16_t offset, uint16_t x1, uint16_t y1, uint16_t x2,
               uint16_t y2);
void restore_area(uint16_t segment, uint16_t offset, uint16_t x1, uint16_t y1, uint16_t x2,
                  uint16_t y2);

}  // namespace kavo
