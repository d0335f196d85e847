/*
 * Patches the mode tables inside the viewer's program file. The block is located by its marker
 * text, read into memory and reported, then refilled from the configuration file and handed over
 * for writing at the position where it was found. The order matters: the report must come before
 * read_config, which clears the old contents, and nothing is written until the whole configuration
 * has been accepted. One large buffer serves in turn for the search, for reading the configuration
 * and for the copy, so these steps cannot overlap. Session holds the handles and the memory
 * reservation and gives them back on every way out.
 */
#include "config/ckavo.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_file.h"
#include "pc/services/console.h"
#include "pc/services/dos.h"
#include "pc/services/dos_stream.h"
#include "viewer/display/modes.h"

namespace ckavo {
namespace {

using kavo::kModeStructuresSize;
using kavo::ModeStructures;

constexpr int kFailed = 255;
constexpr int kNoNearMemory = 254;
constexpr const char* kProgramFile = "kavo.exe";
constexpr size_t kPieceSize = 35000;  // the search buffer, also the copy's
constexpr size_t kLineBufferSize = 164;
constexpr size_t kMarkerSize = 16;
constexpr std::array<char, kMarkerSize> kMarker{{"Mode Structures"}};  // with its NUL
// Must not be less than kMarkerSize, or a marker split between two pieces would be missed.
constexpr size_t kMarkerReach = 18;  // an 'M' closer than this to a piece's end is read again
constexpr size_t kNameLimit = 49;

constexpr std::array<const char*, 16> kColorNames{
    "Black", "Blue",        "Green",        "Aqua",        "Red",        "Violet",        "Brown",         "White",
    "Gray",  "Bright blue", "Bright green", "Bright aqua", "Bright red", "Bright violet", "Bright yellow", "Bright white"};

// Hands the code back so that an error exit can print its message and return in one statement.
int say(const std::string& line, int code = 0) {
    pc::console_write(line + "\n");
    return code;
}

// Finds the marker: the file is read in pieces from its start and searched
// for an 'M'; one found too near a piece's end starts a fresh piece. False
// when the file ends without it.
bool find_block(uint16_t file, std::span<uint8_t> piece, uint32_t& position) {
    uint32_t start = 0;
    for (;;) {
        uint32_t at = 0;
        uint16_t got = 0;
        // A read of 0 bytes ends the search when the file's length is an exact multiple of the
        // piece size.
        if (pc::dos::seek(file, static_cast<int32_t>(start), pc::dos::kSeekSet, at) != pc::dos::kOk ||
            pc::dos::read(file, piece.first(kPieceSize), got) != pc::dos::kOk || got == 0) {
            return false;
        }
        const bool whole_piece = got == kPieceSize;
        size_t i = 0;
        for (; i < got; ++i) {
            if (piece[i] != 'M') continue;
            // An 'M' at 34990 of a full piece has only 10 bytes after and including it, so the
            // next piece starts there and holds the marker whole. Since i is above 0, start moves
            // forward each time.
            if (whole_piece && i > 0 && got - i < kMarkerReach) break;  // read again from this 'M'
            // The length test comes first, so that in a short last piece the comparison does not
            // run into bytes left from an earlier read.
            if (got - i >= kMarkerSize && std::memcmp(&piece[i], kMarker.data(), kMarkerSize) == 0) {
                position = start + static_cast<uint32_t>(i);
                return true;
            }
        }
        if (!whole_piece) return false;
        start += static_cast<uint32_t>(i);
    }
}

bool read_block(uint16_t file, uint32_t position, ModeStructures& block) {
    uint32_t at = 0;
    uint16_t got = 0;
    return pc::dos::seek(file, static_cast<int32_t>(position), pc::dos::kSeekSet, at) == pc::dos::kOk &&
           pc::dos::read(file, {reinterpret_cast<uint8_t*>(&block), kModeStructuresSize}, got) == pc::dos::kOk &&
           got == kModeStructuresSize;
}

template <size_t N>
std::string field_text(const std::array<char, N>& field) {
    // Takes the whole field when it holds no NUL, without reading past its end.
    return std::string(field.data(), strnlen(field.data(), N));
}

std::string modes_line(const char* title, const kavo::ModeList& list, const char* colors) {
    std::string line = title;
    for (const kavo::ModeEntry& e : list) {
        // Width 0 marks an unused entry.
        if (e.width != 0) line += std::to_string(e.width) + "x" + std::to_string(e.height) + "x" + colors + ", ";
    }
    return line;
}

void report(const ModeStructures& block) {
    // Read as a signed number, so FFFFh would show as -1. A bank is 64K: 16 banks print as 1024K.
    const int banks = static_cast<int16_t>(block.board_banks);
    say("Current board is " + field_text(block.board_name) + " using the " + field_text(block.chipset_name) +
        " chip set");
    say("with " + std::to_string(banks) + " banks (" + std::to_string(banks * 64) + "K) of display memory.");
    // The low four bits are the foreground and the high four the background: 1Fh prints "Bright
    // white:Blue".
    say(std::string("Current text color is ") + kColorNames[block.text_attribute & 15] + ":" +
        kColorNames[(block.text_attribute >> 4) & 15]);
    say(modes_line("VGA Modes: ", block.list_256, "256"));
    say(modes_line("EGA Modes: ", block.list_16, "16"));
}

// The configuration file's name: the argument upper-cased, at most 49
// characters, ".cfg" added when it has no extension (a '.' that is not the
// first character, followed by at most three characters and no separator).
std::string config_name(int argc, char** argv) {
    if (argc < 2) return "vga.cfg";
    std::string name = std::string(argv[1]).substr(0, kNameLimit);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
    const size_t dot = name.rfind('.');
    // "VGA." counts as having an extension and stays as it is. In "..\A" the last dot is followed
    // by a separator, so the name becomes "..\A.cfg".
    const bool has_extension = dot != std::string::npos && dot > 0 && name.size() - dot - 1 <= 3 &&
                               name.find_first_of("\\/:", dot) == std::string::npos;
    return has_extension ? name : name + ".cfg";
}

// The program file open, the buffers reserved; closed and given back at the end.
class Session {
public:
    ~Session() {
        // Handle 0 stands for "not opened", so an early return closes only what was really opened.
        if (config_) pc::dos::close(config_);
        if (program_) pc::dos::close(program_);
        if (reserved_) pc::dos::near_release(kNearBytes);
    }
    int run(int argc, char** argv);

private:
    static constexpr size_t kNearBytes = kPieceSize + kLineBufferSize + kModeStructuresSize;
    uint16_t program_ = 0, config_ = 0;
    bool reserved_ = false;
};

int Session::run(int argc, char** argv) {
    if (pc::dos::open(kProgramFile, pc::dos::kOpenReadWrite, program_) != pc::dos::kOk) {
        return say(std::string("Can't open ") + kProgramFile, kFailed);
    }
    reserved_ = pc::dos::near_reserve(kNearBytes);
    if (!reserved_) return say("Not enough near memory", kNoNearMemory);
    std::vector<uint8_t> piece(kPieceSize);
    ModeStructures block{};
    uint32_t position = 0;
    // The block read here also supplies the 16 marker bytes, which read_config leaves alone, so
    // the new block can be found again by a later run.
    if (!find_block(program_, piece, position) || !read_block(program_, position, block)) {
        return say(std::string(kProgramFile) + " is not a kavo program file", kFailed);
    }
    report(block);

    const std::string name = config_name(argc, argv);
    say(std::string("Configuring ") + kProgramFile + " with " + name);
    if (pc::dos::open(name.c_str(), pc::dos::kOpenRead, config_) != pc::dos::kOk) {
        return say("Can't open " + name, kFailed);
    }
    pc::dos::ByteReader in(config_, piece);
    // read_config takes the end of input as the end of the mode lines and does not ask why it
    // ended, so a read error has to be checked for separately.
    if (read_config(in, block) != 0 || in.failed()) return say("Configuration file error", kFailed);

    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(&block), kModeStructuresSize);
    // The reader is finished with piece by now, so the buffer can be reused for the copy.
    const int16_t err = pc::dos::replace_patched(kProgramFile, program_, position, bytes, piece);
    if (err == pc::dos::kDiskFull || err == pc::dos::kWriteFault) return say("File error, disk probably full", kFailed);
    if (err != pc::dos::kOk) return say(std::string("Can't open ") + kProgramFile, kFailed);
    return 0;
}

}  // namespace

int run(int argc, char** argv) { return Session().run(argc, argv); }

}  // namespace ckavo
