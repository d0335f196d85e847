/*
 * Runs the chip detection once and sends the result two ways: a short verdict to the console, and
 * the chip's short name, the VESA data and a text dump of the video BIOS to the report file. DOS
 * memory is taken first and the report created second, so nothing is probed or printed unless both
 * succeed. The memory block is handed to the VESA report and released on each way out after it was
 * obtained.
 */
#include "chipseek/chipseek.h"

#include <algorithm>
#include <string>

#include "chipseek/detect.h"
#include "chipseek/report.h"
#include "chipseek/vesa_report.h"
#include "pc/core/address_space.h"
#include "pc/services/dos.h"

namespace chipseek {
namespace {

constexpr int kCannotReport = 255;  // -1 as DOS hands it on
constexpr uint16_t kBiosSegment = 0xC000;
constexpr int kDumpLines = 10, kDumpWidth = 64;

void write_verdict(const Detection& d) {
    if (d.chip == NON_DETECTABLE) {
        Report::console("I couldn't detect what vga chip is in this board.\n");
        return;
    }
    // Memory is counted in units of 256 KB, so 4 prints as 1024K.
    Report::console("This board seems to have a " + d.long_name + " chip with " + std::to_string(d.memory * 256) +
                    "K of memory installed.\n");
}

// The first 640 bytes of the video BIOS as text: bytes outside 20h-7Fh
// become blanks; each line of 64 ends in CR LF.
void write_bios_dump(Report& out) {
    out.file("\n\n");
    out.file("The following is a listing of the first 640 bytes of video BIOS\n");
    out.file("\n");
    for (int line = 0; line < kDumpLines; ++line) {
        std::string text(kDumpWidth, ' ');
        for (int i = 0; i < kDumpWidth; ++i) {
            const uint8_t c = pc::read8(kBiosSegment, static_cast<uint16_t>(line * kDumpWidth + i));
            if (c >= 0x20 && c <= 0x7F) text[static_cast<size_t>(i)] = static_cast<char>(c);
        }
        out.file(text + "\r\n");
    }
}

}  // namespace

int run(int, char**) {
    Report out;
    uint16_t buffers = 0, largest = 0;
    if (pc::dos::allocate(kBufferParagraphs, buffers, largest) != pc::dos::kOk) return kCannotReport;
    // From here on the DOS block is held, so a failure must release it before leaving.
    if (!out.create()) {
        pc::dos::release(buffers);
        return kCannotReport;
    }
    const Detection d = detect_chip();
    out.file(std::string(chip_names[d.chip].short_name) + "\n");
    write_verdict(d);
    vesa_report(out, buffers);
    write_bios_dump(out);
    Report::console("See chipseek.txt for more data.\n");
    out.close();
    pc::dos::release(buffers);
    return 0;
}

}  // namespace chipseek
