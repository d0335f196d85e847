// chipseek on every board: the verdict, the report's first line, the VESA
// report and the BIOS dump, and the odd BIOSes it must survive.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "chipseek/chipseek.h"
#include "pc/core/host.h"
#include "pc/machine.h"
#include "pc/services/console.h"
#include "pc/services/dos.h"
#include "pc/services/keyboard.h"
#include "tests/pc/services/temp_dir.h"
#include "tests/pc/video/odd_vesa.h"

namespace chipseek {
namespace {

// Runs the whole chipseek program on a virtual PC and checks what a user would see: the exit code,
// the console text and the report file. The fixture boots a named board in a temporary directory,
// types the answer ahead, captures standard output and gathers the results in an Outcome. A
// parameter table goes through the boards and their verdicts. Later tests describe a made-up VESA
// BIOS in an OddVesa, install it with use_odd_vesa and then boot the "oddvesa" board, in that
// order.
struct Outcome {
    int code = 0;
    std::string console;
    std::string report;
    std::vector<std::string> console_lines() const {
        std::vector<std::string> lines;
        std::istringstream in(console);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
};

// GoogleTest builds a new fixture for each test, so each one gets its own temporary directory and
// cannot pick up a report that another test wrote.
class ChipseekTest : public ::testing::Test {
protected:
    // The program's current directory and the data directory are both the temporary one, which is
    // where run_booted looks for the report. A failed ASSERT here leaves only this helper, while
    // the calling code goes on.
    void boot(const std::string& board) {
        pc::MachineConfig config;
        config.board = board;
        config.start_dir = dir_.path();
        config.data_dir = dir_.path();
        std::string error;
        ASSERT_TRUE(pc::boot(config, error)) << error;
    }

    // Runs chipseek with `answer` typed for the Hercules question.
    Outcome run(const std::string& board, char answer = 'n') {
        boot(board);
        // The key goes in before the program starts, so a question finds its answer waiting. The
        // scan code stays 0x31 whatever the answer, so only the character differs between runs.
        pc::type_key(static_cast<uint8_t>(answer), 0x31);
        return run_booted();
    }

    // Kept apart from run for tests that must change the machine between the boot and the
    // program's start, or that type no key.
    Outcome run_booted() {
        Outcome r;
        char name[] = "Z:\\CHIPSEEK.EXE";
        char* argv[] = {name, nullptr};
        testing::internal::CaptureStdout();
        // The program may end by returning or by throwing ProgramExit; both ways leave the exit
        // code in the same field.
        try {
            r.code = chipseek::run(1, argv);
        } catch (const pc::ProgramExit& e) {
            r.code = e.code;
        }
        // Must come before the capture is collected, or text still held by the console would be
        // missing from it.
        pc::console_flush();
        r.console = testing::internal::GetCapturedStdout();
        // One test puts a directory in the report's place, so mere existence is not enough;
        // without a regular file the report stays empty.
        if (std::filesystem::is_regular_file(dir_.path() / "CHIPSEEK.TXT")) r.report = dir_.read("CHIPSEEK.TXT");
        return r;
    }

    // Without a line feed, find gives npos and substr returns the whole text.
    static std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

    pc::testing::TempDir dir_;
};

struct Verdict {
    const char* board;
    char answer;
    const char* first_line;  // of the report
    const char* console;     // the verdict line
};

class Boards : public ChipseekTest, public ::testing::WithParamInterface<Verdict> {};

constexpr const char* kUndetected = "I couldn't detect what vga chip is in this board.";

// The verdict is looked for among all console lines because the Hercules question may come before
// it and the VESA lines after it. Only the closing line has a fixed place, the last.
TEST_P(Boards, FirstReportLineAndVerdict) {
    const Verdict v = GetParam();
    const Outcome r = run(v.board, v.answer);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(first_line(r.report), v.first_line);
    const auto lines = r.console_lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), v.console), lines.end()) << r.console;
    EXPECT_EQ(lines.back(), "See chipseek.txt for more data.");
}

// seems("OAK", 512) gives "This board seems to have a OAK chip with 512K of memory installed.";
// the article does not change with the name.
std::string seems(const char* name, int kb) {
    return std::string("This board seems to have a ") + name + " chip with " + std::to_string(kb) +
           "K of memory installed.";
}

// Kept alive for the parameter table (it holds pointers).
const std::vector<std::string>& verdicts() {
    // A local static is built on the first call, so the table below can use it during its own
    // set-up, and the c_str() pointers hold because the vector never changes afterwards. The table
    // picks entries by position: a new string belongs at the end, or the later numbers shift.
    static const std::vector<std::string> v{
        seems("ATI rev 1", 512),          seems("Everex EV673", 512),        seems("Compaq QVision", 1024),
        seems("Video 7", 1024),           seems("Chips & Technology", 1024), seems("Trident TVGA 8800 BR", 512),
        seems("Trident TVGA 8800 CS", 512), seems("Trident TVGA 8900", 512), seems("ZyMOS Poach 51", 512),
        seems("Paradise", 512),           seems("Paradise", 1024),           seems("Tseng ET 4000", 1024),
        seems("Tseng ET 3000", 512),      seems("Ahead A", 512),             seems("Ahead B", 512),
        seems("OAK", 512),                seems("Genoa", 512),               seems("S3 GUI Accelerator", 1024),
        seems("NCR 77C22", 1024),         seems("Hercules Graphic Station", 1024),
    };
    return v;
}

// GoogleTest needs a different name for each case. The three runs of "hgs" become hgs, hgs_y and
// hgs_Y, as the answer is added only when it is not 'n'.
std::string verdict_name(const ::testing::TestParamInfo<Verdict>& p) {
    return std::string(p.param.board) + (p.param.answer == 'n' ? "" : std::string("_") + p.param.answer);
}

// Some boards share a verdict on purpose: atinew reports as atiold, and default as et4000. The hgs
// board is named only after a yes in either case, while vga answered yes stays GENERIC, so the
// answer alone does not decide the verdict.
INSTANTIATE_TEST_SUITE_P(
    Chipseek, Boards,
    ::testing::Values(Verdict{"atiold", 'n', "ATIOLD", verdicts()[0].c_str()},
                      Verdict{"atinew", 'n', "ATIOLD", verdicts()[0].c_str()},
                      Verdict{"everex", 'n', "EVBIOS", verdicts()[1].c_str()},
                      Verdict{"qvision", 'n', "QVISION", verdicts()[2].c_str()},
                      Verdict{"video7", 'n', "VIDEO7", verdicts()[3].c_str()},
                      Verdict{"chipstech", 'n', "CHIPSTECH", verdicts()[4].c_str()},
                      Verdict{"tri88br", 'n', "TRI88BR", verdicts()[5].c_str()},
                      Verdict{"tri88cs", 'n', "TRI88CS", verdicts()[6].c_str()},
                      Verdict{"tri89", 'n', "TRI89", verdicts()[7].c_str()},
                      Verdict{"zymos", 'n', "ZYMOS", verdicts()[8].c_str()},
                      Verdict{"paradise", 'n', "PARADISE", verdicts()[9].c_str()},
                      Verdict{"wd90c", 'n', "PARADISE", verdicts()[10].c_str()},
                      Verdict{"et4000", 'n', "TS4000", verdicts()[11].c_str()},
                      Verdict{"default", 'n', "TS4000", verdicts()[11].c_str()},
                      Verdict{"ts3000", 'n', "TS3000", verdicts()[12].c_str()},
                      Verdict{"aheada", 'n', "AHEADA", verdicts()[13].c_str()},
                      Verdict{"aheadb", 'n', "AHEADB", verdicts()[14].c_str()},
                      Verdict{"oak", 'n', "OAK", verdicts()[15].c_str()},
                      Verdict{"genoa", 'n', "GENOA", verdicts()[16].c_str()},
                      Verdict{"s3", 'n', "S3", verdicts()[17].c_str()},
                      Verdict{"ncr", 'n', "NCR", verdicts()[18].c_str()},
                      Verdict{"hgs", 'y', "HGS", verdicts()[19].c_str()},
                      Verdict{"hgs", 'Y', "HGS", verdicts()[19].c_str()},
                      Verdict{"hgs", 'n', "GENERIC", kUndetected},
                      Verdict{"vga", 'y', "GENERIC", kUndetected},
                      Verdict{"ega", 'n', "GENERIC", kUndetected},
                      Verdict{"vesa", 'n', "GENERIC", kUndetected},
                      Verdict{"8514", 'n', "GENERIC", kUndetected},
                      Verdict{"headland", 'n', "GENERIC", kUndetected},
                      Verdict{"realtek", 'n', "GENERIC", kUndetected},
                      Verdict{"primus", 'n', "GENERIC", kUndetected},
                      Verdict{"acumos", 'n', "GENERIC", kUndetected}),
    verdict_name);

TEST_F(ChipseekTest, PlainVgaAnsweredNoIsGenericAndTheQuestionComesFirst) {
    const Outcome r = run("vga", 'N');
    EXPECT_EQ(r.code, 0);
    // The whole console text is compared, which fixes the order: question, verdict, VESA line,
    // closing line. The capital 'N' shows that a refusal works in upper case too.
    EXPECT_EQ(r.console,
              "I'm going to check for the Hercules Graphics Station, which may hang the\n"
              "computer. Do you want to continue (Y/N)? \n"
              "I couldn't detect what vga chip is in this board.\n"
              "This board does not support VESA.\n"
              "See chipseek.txt for more data.\n");
    // rfind with start position 0 can match only at the beginning, so this tests that the report
    // starts with the text.
    EXPECT_EQ(r.report.rfind("GENERIC\nThis board does not support VESA.\n\nThe following", 0), 0u);
}

TEST_F(ChipseekTest, ADetectedChipAsksNoQuestion) {
    const Outcome r = run("s3");
    EXPECT_EQ(r.console.find("Hercules"), std::string::npos);
    // The key typed by run is still waiting, which shows that the program not only left out the
    // question but never read the keyboard.
    EXPECT_TRUE(pc::key_available()) << "the typed answer was not read";
}

TEST_F(ChipseekTest, ReportTextLinesEndInLineFeedsAndTheDumpInCrLf) {
    const Outcome r = run("default");
    const std::string heading = "\n\nThe following is a listing of the first 640 bytes of video BIOS\n\n";
    const size_t at = r.report.find(heading);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(r.report.substr(0, at).find('\r'), std::string::npos) << "text lines end in LF only";
    const std::string dump = r.report.substr(at + heading.size());
    // Ten lines of 64 characters plus CR and LF make 660 bytes for 640 bytes of ROM. ASSERT stops
    // the test here on a wrong size, before the loop cuts the dump into lines.
    ASSERT_EQ(dump.size(), 10u * 66u);
    for (size_t line = 0; line < 10; ++line) {
        const std::string text = dump.substr(line * 66, 66);
        EXPECT_EQ(text.substr(64), "\r\n");
        for (size_t i = 0; i < 64; ++i) {
            const auto c = static_cast<uint8_t>(text[i]);
            EXPECT_TRUE(c >= 0x20 && c <= 0x7F) << "line " << line << " column " << i;
            // The machine is still up after the run, so the dump can be compared with the ROM
            // itself, byte by byte.
            const uint8_t rom = pc::read8(0xC000, static_cast<uint16_t>(line * 64 + i));
            EXPECT_EQ(c, rom >= 0x20 && rom <= 0x7F ? rom : ' ');
        }
    }
    // 55h is 'U' and 40h is '@'; AAh and CBh lie outside 20h to 7Fh and become spaces.
    EXPECT_EQ(dump.substr(0, 4), "U @ ") << "55h AAh 40h CBh";
}

TEST_F(ChipseekTest, VesaReportOfTheDefaultBoard) {
    const Outcome r = run("default");
    // The last mode line's own line feed is kept, since the cut falls at the two line feeds just
    // before "The following".
    EXPECT_EQ(r.report.substr(0, r.report.find("\n\nThe following")),
              "TS4000\n"
              "This is a VESA ver 1.2 board with 1048576 bytes of display memory\n"
              "The OEM string is: Tseng Labs ET4000 VESA BIOS\n"
              "VGA ax     bx    Mode\n"
              " 0  0010h  0000h 640x350x16\n"
              " 0  0012h  0000h 640x480x16\n"
              " 1  0013h  0000h 320x200x256\n"
              " 1  4F02h  0100h 640x400x256\n"
              " 1  4F02h  0101h 640x480x256\n"
              " 1  4F02h  0103h 800x600x256\n"
              " 1  4F02h  0105h 1024x768x256\n"
              " 2  4F02h  010Dh 320x200x32768\n"
              " 2  4F02h  0110h 640x480x32768\n"
              " 2  4F02h  0113h 800x600x32768\n"
              " 3  4F02h  010Eh 320x200x65536\n"
              " 3  4F02h  0111h 640x480x65536\n"
              " 3  4F02h  0114h 800x600x65536\n"
              " 4  4F02h  010Fh 320x200x16777216\n"
              " 4  4F02h  0112h 640x480x16777216\n");
    // The console must show the same list as the report, so its start is checked there too.
    EXPECT_NE(r.console.find("The OEM string is: Tseng Labs ET4000 VESA BIOS\nVGA ax     bx    Mode\n 0  0010h"),
              std::string::npos);
}

// The lines of the mode list in the report.
std::vector<std::string> mode_lines(const std::string& report) {
    std::vector<std::string> lines;
    const size_t from = report.find("VGA ax     bx    Mode\n");
    if (from == std::string::npos) return lines;
    // The list runs from its heading to the next empty line; the first getline below then drops
    // the heading, leaving only mode lines.
    std::istringstream in(report.substr(from, report.find("\n\n", from) - from));
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// A mode with one byte per pixel, so the line length equals the width. Other fields keep OddMode's
// defaults, and the tests then change just the field they are about.
pc::test::OddMode packed(uint16_t number, uint16_t w, uint16_t h) {
    pc::test::OddMode m;
    m.number = number;
    m.width = w;
    m.height = h;
    m.bytes_per_line = w;
    return m;
}

TEST_F(ChipseekTest, TwoModesOfOneSizeGiveOneLineWithTheHigherNumber) {
    pc::test::OddVesa v;
    // The higher number stands first in the list, so a rule that simply kept the later entry would
    // report 0101h and fail.
    v.list = {0x201, 0x101};
    v.modes = {packed(0x101, 640, 480), packed(0x201, 640, 480)};
    pc::test::use_odd_vesa(v);
    const auto lines = mode_lines(run("oddvesa").report);
    // The colour count is part of the search text, so the standard 640x480x16 line is not counted.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.find("640x480x256") != std::string::npos; }), 1);
    EXPECT_NE(std::find(lines.begin(), lines.end(), " 1  4F02h  0201h 640x480x256"), lines.end());
}

TEST_F(ChipseekTest, ModesLeftOutOfTheList) {
    pc::test::OddVesa v;
    // This has the size and colours of standard mode 0010h, and the expected list shows that it
    // must not take that line's place.
    pc::test::OddMode planar350 = packed(0x110, 640, 350);
    planar350.bits = 4;
    planar350.model = 3;
    planar350.planes = 4;
    pc::test::OddMode twelve_bits = packed(0x111, 800, 600);
    twelve_bits.bits = 12;
    twelve_bits.model = 6;
    pc::test::OddMode text_model = packed(0x112, 1024, 768);
    text_model.model = 0;
    pc::test::OddMode unsupported = packed(0x113, 1280, 1024);
    unsupported.supported = false;
    pc::test::OddMode old_high = packed(0x11C, 1600, 1200);  // no extended information above 11Bh
    old_high.extended = false;
    pc::test::OddMode old_text = packed(0x108, 80, 60);       // a VESA text mode number
    old_text.extended = false;
    pc::test::OddMode old_bios = packed(0x13, 320, 200);      // a BIOS number without information
    old_bios.extended = false;
    // An ordinary 800x600 mode apart from its number, so only the number 6Ah can be the reason
    // that it is left out.
    pc::test::OddMode six_a = packed(0x6A, 800, 600);
    // 0x333 has no entry in modes, which makes it a listed number that the BIOS cannot describe.
    v.list = {0x6A, 0x110, 0x111, 0x112, 0x113, 0x11C, 0x108, 0x13, 0x333};
    v.modes = {six_a, planar350, twelve_bits, text_model, unsupported, old_high, old_text, old_bios};
    pc::test::use_odd_vesa(v);
    const auto lines = mode_lines(run("oddvesa").report);
    // Only the three standard lines remain; a single mode let through by mistake would add a line
    // or change one.
    EXPECT_EQ(lines, (std::vector<std::string>{" 0  0010h  0000h 640x350x16", " 0  0012h  0000h 640x480x16",
                                               " 1  0013h  0000h 320x200x256"}));
}

TEST_F(ChipseekTest, ModesWithoutExtendedInformationTakeTheStandardSizes) {
    pc::test::OddVesa v;
    v.version = 0x0100;
    for (uint16_t n : std::vector<uint16_t>{0x100, 0x102, 0x107, 0x10D, 0x112, 0x11B}) {
        // The false size of 1x1 shows that the sizes in the result come from the mode number and
        // not from the information block.
        pc::test::OddMode m = packed(n, 1, 1);
        m.extended = false;
        m.bytes_per_line = 2048;
        v.modes.push_back(m);
        v.list.push_back(n);
    }
    pc::test::use_odd_vesa(v);
    const auto lines = mode_lines(run("oddvesa").report);
    // The lines are grouped by their first column, not by list order: 0102h, second in the list,
    // comes before 0013h and 0100h.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         " 0  0010h  0000h 640x350x16", " 0  0012h  0000h 640x480x16",
                         " 0  4F02h  0102h 800x600x16", " 1  0013h  0000h 320x200x256",
                         " 1  4F02h  0100h 640x400x256", " 1  4F02h  0107h 1280x1024x256",
                         " 2  4F02h  010Dh 320x200x32768", " 4  4F02h  0112h 640x480x16777216",
                         " 4  4F02h  011Bh 1280x1024x16777216"}));
}

TEST_F(ChipseekTest, DirectColourOrderCodesFollowTheVersionAndRedPosition) {
    pc::test::OddVesa v;
    pc::test::OddMode bgr = packed(0x120, 640, 480);
    bgr.bits = 24;
    bgr.model = 6;
    // Red at bit 0 is expected to give code 4. The 32-bit mode below keeps the default red
    // position and is expected to give code 5.
    bgr.red_position = 0;
    pc::test::OddMode rgb = packed(0x121, 800, 600);
    rgb.bits = 32;
    rgb.model = 6;
    v.list = {0x120, 0x121};
    v.modes = {bgr, rgb};
    pc::test::use_odd_vesa(v);
    const auto lines = mode_lines(run("oddvesa").report);
    // With fewer than two lines the index size() - 2 would wrap around, so the test must stop
    // here.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], " 4  4F02h  0120h 640x480x16777216");
    EXPECT_EQ(lines.back(), " 5  4F02h  0121h 800x600x16777216");
}

TEST_F(ChipseekTest, AModeListWithoutEndIsReadNoFurtherThan256Numbers) {
    pc::test::OddVesa v;
    // The fillers 400h to 4FFh have no mode data and leave no line, so the one real mode, placed
    // just past the limit, would show at once if the reader went a step too far.
    for (uint16_t i = 0; i < 256; ++i) v.list.push_back(static_cast<uint16_t>(0x400 + i));  // unknown modes
    v.list.push_back(0x101);  // the 257th number
    v.end_mark = false;
    v.modes = {packed(0x101, 640, 480)};
    pc::test::use_odd_vesa(v);
    const Outcome r = run("oddvesa");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.report.find("0101h"), std::string::npos);
}

TEST_F(ChipseekTest, AtMost29ModesAreKept) {
    pc::test::OddVesa v;
    // All 40 modes have the same size and so share one line with the highest number kept. That
    // number tells where the program stopped: 200h + 25 = 219h, where reading the whole list would
    // give 227h.
    for (uint16_t i = 0; i < 40; ++i) {
        v.list.push_back(static_cast<uint16_t>(0x200 + i));
        v.modes.push_back(packed(static_cast<uint16_t>(0x200 + i), 640, 480));
    }
    pc::test::use_odd_vesa(v);
    const auto lines = mode_lines(run("oddvesa").report);
    // Three standard modes and the first 26 of the list: the last kept is 219h.
    EXPECT_NE(std::find(lines.begin(), lines.end(), " 1  4F02h  0219h 640x480x256"), lines.end());
}

TEST_F(ChipseekTest, TheOemStringIsCutAt79Characters) {
    pc::test::OddVesa v;
    v.oem = std::string(200, 'O');
    pc::test::use_odd_vesa(v);
    const Outcome r = run("oddvesa");
    // The line feed right after the 79th letter makes the check exact; a string cut at 80 would
    // not match.
    EXPECT_NE(r.report.find("The OEM string is: " + std::string(79, 'O') + "\n"), std::string::npos);
}

TEST_F(ChipseekTest, ABlockWithoutSignatureIsNoVesa) {
    pc::test::OddVesa v;
    // The block is otherwise filled as usual, so only the wrong four letters at its start can make
    // the program report no VESA.
    v.signature = "VBE2";
    pc::test::use_odd_vesa(v);
    const Outcome r = run("oddvesa");
    EXPECT_NE(r.console.find("This board does not support VESA.\n"), std::string::npos);
    EXPECT_NE(r.report.find("GENERIC\nThis board does not support VESA.\n\nThe following"), std::string::npos);
}

TEST_F(ChipseekTest, WithoutMemoryForTheListTheReportEndsAfterTheOemLine) {
    boot("default");
    pc::type_key('n', 0x31);
    // Takes all the near memory that is left, after the boot and before the program starts, so the
    // program's own request for the mode list must fail.
    ASSERT_TRUE(pc::dos::near_reserve(pc::dos::near_available()));
    const Outcome r = run_booted();
    EXPECT_EQ(r.code, 0);
    // The first line feed ends the OEM line and the other two open the dump's heading, so nothing
    // stands between them.
    EXPECT_NE(r.report.find("The OEM string is: Tseng Labs ET4000 VESA BIOS\n\n\nThe following"), std::string::npos);
    EXPECT_EQ(r.report.find("VGA ax"), std::string::npos);
}

TEST_F(ChipseekTest, AReportThatCannotBeCreatedEndsWith255AndNoOutput) {
    // A directory with the report's name makes creating the file fail. The empty console text
    // below shows that the program gives up before it prints anything.
    std::filesystem::create_directory(dir_.path() / "CHIPSEEK.TXT");
    boot("default");
    const Outcome r = run_booted();
    EXPECT_EQ(r.code, 255);
    EXPECT_EQ(r.console, "");
}

}  // namespace
}  // namespace chipseek
