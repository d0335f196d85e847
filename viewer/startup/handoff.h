// The hand-off record "picdata" through which one run leaves the screen state
// to a later run (switches /R, /C, /L, /S).
//
// 102 bytes, little-endian:
//    0  38  screen_mode        ScreenMode, byte for byte
//   38   2  color_count        colours of the picture shown
//   40   2  contrast_color     palette entry most different from entry 0
//   42   2  locked_index_256
//   44   2  locked_index_16
//   46   1  chipset_index
//   47   1  banks_needed
//   48   1  window_a           VESA windows programmed on a bank change
//   49   1  window_b
//   50   2  ati_port           ATI extended-register port, 0 when never fetched
//   52  50  file_name          the picture shown last, NUL-terminated
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "viewer/display/surface.h"

namespace kavo {

constexpr std::size_t kHandoffSize = 102;
constexpr std::size_t kHandoffNameSize = 50;
constexpr std::string_view kHandoffFile = "picdata";

struct HandoffRecord {
    ScreenMode screen_mode{};
    uint16_t color_count = 0;
    uint16_t contrast_color = 0;
    int16_t locked_index_256 = 0;
    int16_t locked_index_16 = 0;
    uint8_t chipset_index = 0;
    uint8_t banks_needed = 0;
    uint8_t window_a = 0;
    uint8_t window_b = 0;
    uint16_t ati_port = 0;
    std::array<char, kHandoffNameSize> file_name{};
};

// The record the run took up (/C, /L, /S): /C continues on its file.
extern HandoffRecord handoff_record;

using HandoffBytes = std::array<uint8_t, kHandoffSize>;

HandoffBytes to_bytes(const HandoffRecord& record);
HandoffRecord handoff_from_bytes(std::span<const uint8_t, kHandoffSize> bytes);

// The record of the screen as it is now. With full_screen_handoff the
// record describes the whole screen as the picture (visible size = screen
// size, margins 0). A file name longer than the record holds is cut.
HandoffRecord current_handoff();

// Whether a record can be taken up on this board with the display as it
// is: its mode is an entry of the mode lists with every derived field as
// loading that entry gives it, the display is in that mode, the chip set is
// the configured one, the sizes stay within the mode's memory, the indices
// within their tables, and the name ends with its NUL.
bool handoff_fits(const HandoffRecord& record);

// Takes up a record read from "picdata": 3, or -3 (FILE_ERROR) when it is
// short or does not fit, with nothing changed. Reads the display's colours
// back as the current and the saved palette.
int16_t take_handoff(std::span<const uint8_t> bytes);

// /C, /L, /S: reads "picdata" in the current directory. 3 on success, -1
// when it cannot be opened, -3 when it is short or does not fit; on failure
// file_spec names "picdata" for the report.
int16_t load_handoff();

// At the end of a run with return_to_caller: a failed run (negative result)
// is reported and nothing is written; otherwise "picdata" is written, and
// removed again when it cannot be written whole. Returns the run's exit
// status: the result, or OUTPUT_FULL (-4, its message said on the console)
// when the record could not be written. The screen is left as it is.
int16_t write_handoff(int16_t result);

}  // namespace kavo
