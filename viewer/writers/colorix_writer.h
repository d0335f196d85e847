// The ColoRIX / EGA Paint writer: the whole screen from its top-left corner
// as a screen file of the standard size that follows the mode (the
// extension names it: SCR, SCP, SCG, SCU for 16 colours; SCI, SCW, SCL,
// SCQ, SCF, SCY, SCN, SCO for 256). ColoRIX: the "RIX3" header, the palette
// (0 to 63) and the rows, a 16-colour row as its four planes in turn. EGA
// Paint (16 colours, at most 480 lines): the 16 EGA palette register values,
// then whole planes 0, 2, 1, 3 of 80-byte rows.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

namespace kavo {

constexpr uint16_t kColorixBufferRequest = 32000;
constexpr uint16_t kColorixWriteLimit = 30000;

// The standard screen a mode is saved as.
struct StandardScreen {
    std::string_view extension;
    uint16_t width = 0;
    uint16_t height = 0;
};
StandardScreen standard_screen(bool color256, uint16_t mode_width, uint16_t mode_height);

// Saves the screen through the naming dialog and, on a 16-colour screen of
// at most 480 lines, "Do you want an EGA Paint file?  ". The packed
// 16-colour layout and hi-colour screens are refused before any dialog (a
// beep, no file). Always 0; the outcome is shown by writer_end.
int16_t write_colorix(std::span<char> name);

}  // namespace kavo
