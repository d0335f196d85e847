// ckavo in process: the configuration file's rules, the report of the block
// found, the search for the block, and a program file that is changed only
// inside the block and only when everything was accepted and written.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <utility>

#include "config/ckavo.h"
#include "pc/services/dos.h"
#include "tests/pc/services/file_size_limit.h"
#include "tests/tools/tool_fixture.h"
#include "viewer/display/modes.h"

namespace tools::test {
namespace {

using kavo::kModeStructuresSize;
using kavo::ModeEntry;
using kavo::ModeStructures;

// Ends every line in CR LF, the last one too, so a configuration built with it has no unfinished
// final line.
std::string crlf(std::initializer_list<std::string> lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

template <size_t N>
void put(std::array<char, N>& field, const char* text) {
    // Copies at most N - 1 characters and leaves the last byte alone. The text stays terminated
    // because the callers pass fields of a zeroed block.
    std::strncpy(field.data(), text, N - 1);
}

ModeEntry entry(uint8_t kind, uint16_t width, uint16_t height, uint16_t colors) {
    // Fields not set here stay zero, so a block built from these entries is the same in every run
    // and can be compared byte by byte.
    ModeEntry e{};
    e.kind = kind;
    e.width = width;
    e.height = height;
    e.colors = colors;
    return e;
}

// A block as the viewer carries it.
ModeStructures builtin_block() {
    ModeStructures b{};
    // The literal's 15 characters and its NUL make up the 16-byte marker. The NUL counts: filler()
    // ends in a near match that differs only there.
    std::memcpy(b.marker.data(), "Mode Structures", kavo::kModeMarkerSize);
    put(b.board_name, "Tseng ET-4000");
    put(b.chipset_name, "TS4000");
    b.board_banks = 16;
    b.list_256[0] = entry(1, 320, 200, 256);
    b.list_256[1] = entry(1, 640, 480, 256);
    b.list_16[0] = entry(0, 640, 350, 16);
    // This mode has no line in kBuiltinReport, which lists only the 256-colour and 16-colour
    // modes.
    b.list_hi[0] = entry(2, 640, 480, 32768);
    // The low nibble is the foreground and the high nibble the background: 0x1E is 14 on 1,
    // reported as "Bright yellow:Blue".
    b.text_attribute = 0x1E;
    return b;
}

// The length is given explicitly because the block contains zero bytes, at which a plain C string
// would end.
std::string bytes_of(const ModeStructures& b) { return {reinterpret_cast<const char*>(&b), kModeStructuresSize}; }

ModeStructures block_at(const std::string& file, size_t at) {
    ModeStructures b{};
    // Copied out rather than cast in place, since the tests put the block at odd offsets such as
    // 34983, where the file's bytes need not be aligned for the struct.
    std::memcpy(&b, file.data() + at, kModeStructuresSize);
    return b;
}

// Filler with 'M's that start no marker, the last one a marker without its NUL.
std::string filler(size_t size) {
    std::string f(size, 'x');
    for (size_t i = 0; i + 16 <= size; i += 997) f.replace(i, 2, "MZ");
    // The text is 16 characters long, like the marker, so the size does not change. It ends 4
    // bytes before the end of the filler, and in program_file() the real block follows right after
    // those.
    if (size >= 40) f.replace(size - 20, 16, "Mode Structures!");
    return f;
}

// A program file with the block at `at` and `tail` bytes after it.
std::string program_file(size_t at, size_t tail = 500, const ModeStructures& b = builtin_block()) {
    return filler(at) + bytes_of(b) + std::string(tail, '\xEE');
}

// The report on builtin_block(), printed before the configuration is opened. Each mode is followed
// by ", ", the last one too, so the trailing blanks are part of the expected text.
const std::vector<std::string> kBuiltinReport{
    "Current board is Tseng ET-4000 using the TS4000 chip set",
    "with 16 banks (1024K) of display memory.",
    "Current text color is Bright yellow:Blue",
    "VGA Modes: 320x200x256, 640x480x256, ",
    "EGA Modes: 640x350x16, ",
};

// The smallest useful configuration: board name, chip set, number of banks and text attribute on a
// line each, then one line per mode.
const std::string kSmallConfig = crlf({"Small board", "generic", "4", "7", "1 1 0x13 0 0 0 320 200 256 320 0 64 1 0"});

class Ckavo : public ToolTest {
protected:
    std::string program() const { return dir_.read("kavo.exe"); }
};

TEST_F(Ckavo, ArgumentNamesTheConfigurationFile) {
    // A configuration without mode lines is accepted. The first line becomes the board name, so it
    // tells which file was really read.
    dir_.write("vga.cfg", crlf({"from vga.cfg", "GENERIC", "4", "30"}));
    dir_.write("tseng.cfg", crlf({"from tseng.cfg", "TS4000", "16", "30"}));
    dir_.write("TSENG.TXT", crlf({"from TSENG.TXT", "TS4000", "16", "30"}));
    struct Case {
        std::initializer_list<std::string> args;
        const char* used;
        const char* board;
    };
    // Without an argument vga.cfg is used. An argument is put in capitals and gets ".cfg" when it
    // has no extension; a leading dot does not count as one, so ".txt" becomes ".TXT.cfg". The
    // name shown may differ in case from the host file: TSENG.cfg opens tseng.cfg.
    const Case cases[] = {
        {{}, "vga.cfg", "from vga.cfg"},
        {{"tseng"}, "TSENG.cfg", "from tseng.cfg"},
        {{"TSENG.TXT"}, "TSENG.TXT", "from TSENG.TXT"},
        {{"tseng.txt"}, "TSENG.TXT", "from TSENG.TXT"},
        {{"nosuch"}, "NOSUCH.cfg", nullptr},
        {{".txt"}, ".TXT.cfg", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.used);
        dir_.write("kavo.exe", program_file(100));
        const Outcome r = run(ckavo::run, c.args);
        // Five lines of report and the "Configuring" line come out either way; a configuration
        // that cannot be opened adds the error as a seventh. The assertion stops the test before
        // lines[6] could be read out of range.
        ASSERT_EQ(r.lines.size(), c.board ? 6u : 7u);
        EXPECT_EQ(r.lines[5], std::string("Configuring kavo.exe with ") + c.used);
        if (c.board) {
            EXPECT_EQ(r.code, 0);
            EXPECT_STREQ(block_at(program(), 100).board_name.data(), c.board);
        } else {
            EXPECT_EQ(r.code, 255);
            EXPECT_EQ(r.lines[6], std::string("Can't open ") + c.used);
            EXPECT_EQ(program(), program_file(100));
        }
    }
}

// One configuration with the cases of the syntax; the second run reports
// what the first wrote. Only the block changes, the file keeps its host
// name and mode.
TEST_F(Ckavo, WritesTheSortedListsAndReportsThemNextTime) {
    // The modes are out of order on purpose, to show the sorting. "6_40" must read as 640. The
    // fifteenth and sixteenth numbers are window_a and window_b: a line with 14 numbers gets 1 and
    // 0, the line ending in "4 1 2" gets 2 and 0, and the one ending in "4 1 0 1" gets 0 and 1.
    const std::string config =
        "; a configuration for the tests\r\n"
        "\r\n"
        "   ; an indented comment\r\n"
        "  My Board 1024K   ; the name as typed\r\n"
        "et4000\r\n"
        "16 ; banks\r\n"
        "0x1e\r\n"
        "1 1 0x30 0 0 0 800 600 256 800 0 64 1 0\r\n"
        "1 1 0x2e 0 0 0 6_40 480 256 640 0 64 1 0 ; 14 numbers\r\n"
        "0 1 0x12 0 0 0 640 480 16 80 0 64 4 1 2\r\n"
        "0 0 0x10 0 0 0 640 350 16 80 0 64 4 1 0 1\r\n"
        "2 1 0x4F02 0x110 0 0 640 480 32768 1280 0 64 1 0\r\n"
        "4 1 0x4F02 0x112 0 0 640 480 123 1920 0 64 1 0\r\n"
        "3 1 0x4F02 0x111 0 0 640 480 65535 1280 0 64 1 0\r\n"
        "2 1 0x4F02 0x10D 0 0 320 200 32768 640 0 64 1 0\r\n";
    dir_.write("board.cfg", config);
    const std::string before = program_file(40000, 3000);
    dir_.write("kavo.exe", before);
    std::filesystem::permissions(dir_ / "kavo.exe", std::filesystem::perms(0755));

    const Outcome first = run(ckavo::run, {"board"});
    EXPECT_EQ(first.code, 0);
    std::vector<std::string> expected = kBuiltinReport;
    expected.push_back("Configuring kavo.exe with BOARD.cfg");
    EXPECT_EQ(first.lines, expected);

    const std::string after = program();
    ASSERT_EQ(after.size(), before.size());
    // 40016 is the 40000 bytes of filler plus the 16-byte marker, so the marker itself must
    // survive too, or the next run could not find the block.
    EXPECT_EQ(after.substr(0, 40016), before.substr(0, 40016));
    EXPECT_EQ(after.substr(40000 + kModeStructuresSize), before.substr(40000 + kModeStructuresSize));
    EXPECT_EQ(mode_of("kavo.exe"), 0755u);
    // Only kavo.exe and board.cfg may be there: a work file left behind would be counted.
    EXPECT_EQ(files().size(), 2u);

    const ModeStructures b = block_at(after, 40000);
    EXPECT_STREQ(b.board_name.data(), "My Board 1024K");
    EXPECT_STREQ(b.chipset_name.data(), "ET4000");
    auto sizes = [](const kavo::ModeList& list) {
        std::vector<std::string> out;
        for (const ModeEntry& e : list) {
            // A width of zero marks an unused slot of the fixed-size list.
            if (e.width != 0) {
                out.push_back(std::to_string(e.kind) + ":" + std::to_string(e.width) + "x" + std::to_string(e.height) +
                              " ax=" + std::to_string(e.reg_ax) + " win=" + std::to_string(e.window_a) +
                              std::to_string(e.window_b));
            }
        }
        return out;
    };
    // Sorted by size: 640x480 comes first although the configuration names 800x600 first. The
    // register values print in decimal, so 0x2E is 46 and 0x30 is 48.
    EXPECT_EQ(sizes(b.list_256), (std::vector<std::string>{"1:640x480 ax=46 win=10", "1:800x600 ax=48 win=10"}));
    // With equal widths the height decides, so 350 lines come before 480.
    EXPECT_EQ(sizes(b.list_16), (std::vector<std::string>{"0:640x350 ax=16 win=01", "0:640x480 ax=18 win=20"}));
    // Kinds 2, 3 and 4 share this list. The higher kind comes first, and size orders the modes
    // only within a kind: both modes of kind 2 follow those of kinds 4 and 3, with 320x200 before
    // 640x480. 0x4F02 prints as 20226.
    EXPECT_EQ(sizes(b.list_hi), (std::vector<std::string>{"4:640x480 ax=20226 win=10", "3:640x480 ax=20226 win=10",
                                                          "2:320x200 ax=20226 win=10", "2:640x480 ax=20226 win=10"}));
    // The odd colour count is kept as given, and the mode still went to this list: its kind 4
    // placed it, not its colours.
    EXPECT_EQ(b.list_hi[0].colors, 123);
    EXPECT_EQ(b.list_256[0].bytes_per_line, 640);
    EXPECT_EQ(b.list_256[0].granularity_kb, 64);

    const Outcome second = run(ckavo::run, {"board"});
    EXPECT_EQ(second.code, 0);
    EXPECT_EQ(second.lines, (std::vector<std::string>{
                                "Current board is My Board 1024K using the ET4000 chip set",
                                "with 16 banks (1024K) of display memory.",
                                "Current text color is Bright yellow:Blue",
                                "VGA Modes: 640x480x256, 800x600x256, ",
                                "EGA Modes: 640x350x16, 640x480x16, ",
                                "Configuring kavo.exe with BOARD.cfg",
                            }));
    // Configuring again with the same file gives the same bytes, so a repeated run does no harm.
    EXPECT_EQ(program(), after);
}

// Configurations that are refused leave kavo.exe as it was; odd ones that
// are accepted are written as the rules read them.
TEST_F(Ckavo, HostileConfigurations) {
    const std::string mode = "1 1 0x13 0 0 0 320 200 256 320 0 64 1 0";
    std::string eleven = crlf({"Board", "GENERIC", "4", "7"});
    // All eleven lines are valid and belong to the 256-colour list. One too many refuses the whole
    // configuration instead of dropping the surplus mode.
    for (int i = 0; i < 11; ++i) eleven += mode + "\r\n";
    std::string binary;
    // Every byte value once, so NUL, line feed, carriage return and 0x1A all occur in the text.
    for (int i = 0; i < 256; ++i) binary.push_back(static_cast<char>(i));
    const std::string long_name(300, 'N');
    struct Case {
        const char* what;
        std::string config;
        const char* board;  // the board name written, nullptr when refused
        std::function<void(const ModeStructures&)> check;
    };
    const Case cases[] = {
        {"empty", "", nullptr, {}},
        {"three lines", crlf({"Board", "GENERIC", "4"}), nullptr, {}},
        {"only comments", crlf({"; a", "; b", "; c", "; d", "; e"}), nullptr, {}},
        {"eleven modes in one list", eleven, nullptr, {}},
        {"binary", binary, nullptr, {}},
        {"a 300-character board name and chip set", crlf({long_name, long_name, "4", "7", mode}),
         "NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN",
         [](const ModeStructures& b) {
             // Both names are cut to their own field, the chip set shorter than the board name.
             // The mode is still read correctly, so the rest of an overlong line is dropped and
             // not taken for the next line.
             EXPECT_STREQ(b.chipset_name.data(), "NNNNNNNNNNNNNNNNNNN");
             EXPECT_EQ(b.list_256[0].width, 320);
         }},
        {"a 300-character mode line", crlf({"Board", "GENERIC", "4", "7", mode + std::string(280, ' ') + "99"}),
         "Board", [](const ModeStructures& b) { EXPECT_EQ(b.list_256[0].window_a, 1); }},
        {"junk in numbers", crlf({"Board", "GENERIC", "4K!", "-7", "1 1 0x1g3 0 0 0 3,20 2OO 256 320 0 64 1 0"}),
         "Board",
         [](const ModeStructures& b) {
             // Characters that are no digits are skipped inside a number: "4K!" is 4, "-7" is 7,
             // "0x1g3" is 0x13 and "3,20" is 320. "2OO" is written with letters O, which leaves 2.
             EXPECT_EQ(b.board_banks, 4);
             EXPECT_EQ(b.text_attribute, 7);
             EXPECT_EQ(b.list_256[0].reg_ax, 0x13);
             EXPECT_EQ(b.list_256[0].width, 320);
             EXPECT_EQ(b.list_256[0].height, 2);
         }},
        {"missing numbers", crlf({"Board", "GENERIC", "4", "7", "1 1 0x13"}), "Board",
         [](const ModeStructures& b) {
             // Numbers missing at the end of a line read as 0, except window_a, which becomes 1.
             // The line is accepted even though its width is then 0.
             EXPECT_EQ(b.list_256[0].reg_ax, 0x13);
             EXPECT_EQ(b.list_256[0].width, 0);
             EXPECT_EQ(b.list_256[0].window_a, 1);
         }},
        {"an end-of-text line", crlf({"Board", "GENERIC", "4", "7", mode, "\x1A", mode}), "Board",
         [](const ModeStructures& b) {
             // A line holding 0x1A ends the configuration, as in DOS text files, so the mode after
             // it is not read.
             EXPECT_EQ(b.list_256[0].width, 320);
             EXPECT_EQ(b.list_256[1].width, 0);
         }},
        {"line feeds only", "Board\nGENERIC\n\n4\n7\n" + mode + "\n", "Board",
         [](const ModeStructures& b) { EXPECT_EQ(b.list_256[0].width, 320); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string before = program_file(100);
        dir_.write("kavo.exe", before);
        dir_.write("vga.cfg", c.config);
        // Taken after the file is written, so that a refused run can be shown not to have replaced
        // the file even by an equal copy.
        const ino_t inode = inode_of("kavo.exe");
        const Outcome r = run(ckavo::run, {});
        ASSERT_FALSE(r.lines.empty());
        if (!c.board) {
            EXPECT_EQ(r.code, 255);
            EXPECT_EQ(r.lines.back(), "Configuration file error");
            EXPECT_EQ(program(), before);
            EXPECT_EQ(inode_of("kavo.exe"), inode);
        } else {
            EXPECT_EQ(r.code, 0);
            const ModeStructures b = block_at(program(), 100);
            EXPECT_STREQ(b.board_name.data(), c.board);
            // Every case with a board name needs a check, since calling an empty std::function
            // throws.
            c.check(b);
        }
        EXPECT_EQ(files().size(), 2u);
    }
}

// The block is found wherever it lies, also across the edge of the
// 35000-byte pieces the file is searched in; a file without a whole block
// is refused untouched.
TEST_F(Ckavo, FindsTheBlockOrRefusesTheFile) {
    dir_.write("vga.cfg", kSmallConfig);
    // Ends in the near match of filler(), so a search that compared only 15 characters would
    // wrongly accept this file.
    const std::string no_marker = filler(50000);
    // The marker is complete here, but the file ends 870 bytes into the block: finding the marker
    // alone is not enough.
    const std::string cut_short = program_file(2000).substr(0, 2000 + 870);
    struct Case {
        const char* what;
        std::string file;
        size_t at;  // where the block is; SIZE_MAX: none
    };
    // The offsets move the 16-byte marker over the edge at 35000. At 34982 it ends 2 bytes before
    // the edge, at 34983 one byte before; at 34990 it is split 10 and 6, at 34999 1 and 15. At
    // 104995 it is split 5 and 11 over the edge at 105000.
    const Case cases[] = {
        {"at the start", program_file(0), 0},
        {"in the first piece", program_file(34982), 34982},
        {"17 bytes before the piece's end", program_file(34983), 34983},
        {"10 bytes before the piece's end", program_file(34990), 34990},
        {"one byte before the piece's end", program_file(34999), 34999},
        {"at the start of the second piece", program_file(35000), 35000},
        {"near the end of the third piece", program_file(104995), 104995},
        {"no marker", no_marker, SIZE_MAX},
        {"a block cut short", cut_short, SIZE_MAX},
        {"an empty file", "", SIZE_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir_.write("kavo.exe", c.file);
        const Outcome r = run(ckavo::run, {});
        if (c.at == SIZE_MAX) {
            EXPECT_EQ(r.code, 255);
            // The refusal is the only line: without a block there is nothing to report, and the
            // configuration is not announced.
            EXPECT_EQ(r.lines, std::vector<std::string>{"kavo.exe is not a kavo program file"});
            EXPECT_EQ(program(), c.file);
            continue;
        }
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(std::vector<std::string>(r.lines.begin(), r.lines.begin() + 5), kBuiltinReport);
        const std::string after = program();
        // Must hold before the substr() calls below, which throw when the start lies beyond the
        // end of the string.
        ASSERT_EQ(after.size(), c.file.size());
        EXPECT_EQ(after.substr(0, c.at + 16), c.file.substr(0, c.at + 16));
        EXPECT_EQ(after.substr(c.at + kModeStructuresSize), c.file.substr(c.at + kModeStructuresSize));
        EXPECT_STREQ(block_at(after, c.at).board_name.data(), "Small board");
    }
}

// Failures before or during the write: kavo.exe and the directory stay as
// they were.
TEST_F(Ckavo, FailuresLeaveTheProgramFileAsItWas) {
    dir_.write("vga.cfg", kSmallConfig);
    std::unique_ptr<pc::testing::FileSizeLimit> limit;
    size_t held = 0;
    struct Case {
        const char* what;
        std::function<void()> make;
        int code;
        const char* message;
    };
    const Case cases[] = {
        {"no kavo.exe", [] {}, 255, "Can't open kavo.exe"},
        {"a read-only kavo.exe",
         [&] {
             dir_.write("kavo.exe", program_file(30000));
             std::filesystem::permissions(dir_ / "kavo.exe", std::filesystem::perms(0555));
         },
         255, "Can't open kavo.exe"},
        {"a full disk",
         [&] {
             dir_.write("kavo.exe", program_file(30000));
             // Set only after the file is written, because the limit would stop the test's own
             // write too. At 20000 bytes the program file of more than 30000 cannot be written out
             // in full.
             limit = std::make_unique<pc::testing::FileSizeLimit>(20000);
         },
         255, "File error, disk probably full"},
        {"no near memory for the buffers",
         [&] {
             dir_.write("kavo.exe", program_file(30000));
             // Leaves 30000 bytes of near memory free, too little for a 35000-byte piece of the
             // file.
             held = pc::dos::near_available() - 30000;
             ASSERT_TRUE(pc::dos::near_reserve(held));
         },
         254, "Not enough near memory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(dir_ / "kavo.exe");
        c.make();
        // Taken after the case is set up, so the comparison shows only what the tool did,
        // including any extra file it left.
        const Files before = files();
        const Outcome r = run(ckavo::run, {});
        // Limit and reservation are lifted before the checks, so that a failed assertion cannot
        // carry them into later tests. The exchange sets held to 0, and the memory is released
        // only once.
        limit.reset();
        if (held) pc::dos::near_release(std::exchange(held, 0));
        EXPECT_EQ(r.code, c.code);
        ASSERT_FALSE(r.lines.empty());
        EXPECT_EQ(r.lines.back(), c.message);
        EXPECT_EQ(files(), before);
        if (std::filesystem::exists(dir_ / "kavo.exe")) {
            std::filesystem::permissions(dir_ / "kavo.exe", std::filesystem::perms(0644));
        }
    }
}

}  // namespace
}  // namespace tools::test
