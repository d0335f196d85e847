// The command line: switches, the filespec and its lookup through
// the virtual DOS, and the entry mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/core/host.h"
#include "pc/services/console.h"
#include "tests/viewer/startup/machine_fixture.h"
#include "viewer/runtime/fixed_text.h"
#include "viewer/startup/command_line.h"
#include "viewer/startup/usage.h"

namespace kavo::test {
namespace {

// Drives the start-up passes in their working order and reads the outcome from the global
// settings. These outlive a parse, so a test that parses more than once resets the records in
// between.
class CommandLineTest : public MachineTest {
protected:
    // Runs the early and the main pass on the arguments (program path first).
    int16_t parse(std::vector<std::string> args) {
        // The path goes in before the pointers are collected, since inserting moves the strings.
        // Its directory is what program_dir must later hold.
        args.insert(args.begin(), "Z:\\KAVO.EXE");
        std::vector<char*> argv;
        // The pointers lead into this function's own copy of the arguments, so changing case in
        // place doesn't touch the caller's strings, and they end with the call.
        for (std::string& a : args) argv.push_back(a.data());
        const int argc = static_cast<int>(argv.size());
        // Case is folded before both passes, so that "/a" and "/A" are one switch and file names
        // come out in capitals.
        upper_case_arguments(argc, argv.data());
        early_pass(argc, argv.data());
        return parse_command_line(argc, argv.data());
    }

    // Runs parse() expecting the program to end; returns its exit code and
    // what it printed.
    int parse_to_end(std::vector<std::string> args, std::string& printed) {
        testing::internal::CaptureStdout();
        // A value no expected exit code uses: it is returned when the program does not end, so
        // that the comparison fails.
        int code = -1000;
        try {
            parse(std::move(args));
        } catch (const pc::ProgramExit& exit) {
            // The virtual program ends by throwing, which lets the test go on after the exit and
            // read its code.
            code = exit.code;
        }
        // Flush first, or text still held by the console would be missing from the capture.
        pc::console_flush();
        printed = testing::internal::GetCapturedStdout();
        return code;
    }

    static std::string text(std::span<const char> buffer) { return std::string(text_of(buffer)); }
};

TEST_F(CommandLineTest, FilespecChoosesTheEntryMode) {
    struct Case {
        const char* name;
        bool cats_gif, cats_dir;
        std::vector<std::string> args;
        int16_t entry;
        const char *file_spec, *work_dir, *file_pattern;
    };
    // A bare name is tried with .GIF, and a file wins over a directory of the same name: "cats"
    // gives file_spec CATS.GIF, while file_pattern keeps CATS. A name found only as a directory
    // becomes a listing of it, C:CATS\*.*. Wildcards lead to the menu unless /r is given. C*.GIF,
    // which matches a file, stays as typed; *.PCX, which matches none, gets the drive in front.
    const std::vector<Case> cases = {
        {"no argument", false, false, {}, ENTRY_MENU, "*.*", "C:\\", "*.*"},
        {"CATS.GIF exists", true, false, {"cats"}, ENTRY_SINGLE_FILE, "CATS.GIF", "C:", "CATS"},
        {"CATS.GIF and a CATS directory", true, true, {"CATS"}, ENTRY_SINGLE_FILE, "CATS.GIF", "C:",
         "CATS"},
        {"only a CATS directory", false, true, {"CATS"}, ENTRY_MENU, "C:CATS\\*.*", "C:CATS\\",
         "*.*"},
        {"pattern", true, false, {"*.PCX"}, ENTRY_MENU, "C:*.PCX", "C:", "*.PCX"},
        {"lone star", true, false, {"*"}, ENTRY_MENU, "C:*.*", "C:", "*.*"},
        {"pattern that matches", true, false, {"C*.GIF"}, ENTRY_MENU, "C*.GIF", "C:", "C*.GIF"},
        {"question mark", true, false, {"CAT?.GIF"}, ENTRY_MENU, "CAT?.GIF", "C:", "CAT?.GIF"},
        {"drive alone", false, false, {"A:"}, ENTRY_MENU, "A:\\*.*", "A:\\", "*.*"},
        {"path", true, false, {"C:\\CATS.GIF"}, ENTRY_SINGLE_FILE, "C:\\CATS.GIF", "C:\\",
         "CATS.GIF"},
        {"return to caller with a wildcard", true, false, {"/r", "*.GIF"}, ENTRY_SINGLE_FILE,
         "C:*.GIF", "C:", "*.GIF"},
        {"slide show", false, false, {"/@show"}, ENTRY_SLIDE_SHOW, "SHOW", "C:\\", "*.*"},
        {"later argument wins", true, false, {"*.PCX", "CATS"}, ENTRY_SINGLE_FILE, "CATS.GIF", "C:",
         "CATS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Settings, file and directory all survive from the case before and would change the
        // lookup, so each case starts without them.
        reset_records();
        std::filesystem::remove_all(root() / "CATS.GIF");
        std::filesystem::remove_all(root() / "CATS");
        if (c.cats_gif) write_file("CATS.GIF", "GIF87a");
        if (c.cats_dir) std::filesystem::create_directories(root() / "CATS");
        EXPECT_EQ(parse(c.args), c.entry);
        EXPECT_EQ(text(settings.file_spec), c.file_spec);
        EXPECT_EQ(text(settings.work_dir), c.work_dir);
        EXPECT_EQ(text(settings.file_pattern), c.file_pattern);
        // Taken from the program path and not from the current drive, so it is the same whatever
        // the arguments are.
        EXPECT_EQ(text(settings.program_dir), "Z:\\");
    }
}

TEST_F(CommandLineTest, WorkDirFollowsTheCurrentDirectory) {
    std::filesystem::create_directories(root() / "PICS");
    // Changes the virtual DOS directory, not the host's. With no argument the work directory is
    // the full current path, closed with a "\".
    ASSERT_EQ(pc::dos::change_directory("\\PICS"), 0);
    EXPECT_EQ(parse({}), ENTRY_MENU);
    EXPECT_EQ(text(settings.work_dir), "C:\\PICS\\");
}

TEST_F(CommandLineTest, HiddenFilesAreFound) {
    write_file(".secret.gif", "GIF87a");  // a host dot-file: hidden, under an alias
    // The name is given without its extension, and /h is not needed: that the file is hidden
    // doesn't keep it from being opened by name.
    EXPECT_EQ(parse({"secret~1"}), ENTRY_SINGLE_FILE);
    EXPECT_EQ(text(settings.file_spec), "SECRET~1.GIF");
}

TEST_F(CommandLineTest, FilespecsUpTo48CharactersAreTaken) {
    // Three characters for "C:\" and four times nine for the directories make 39.
    const std::string dir = "C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\";  // 39 characters
    const std::string driveless = dir.substr(2);                               // 37
    write_file("AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/ABCDE.GIF", "GIF87a");
    write_file("AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/ABCDEFG.GIF", "GIF87a");
    struct Case {
        std::string arg;
        int16_t entry;          // or -1: the program ends with "Filespec too long"
        std::string file_spec;  // after the lookup
    };
    // The limit holds for what was typed, and the "/@" is not counted. The stored result may be
    // longer: 46 characters grow to 50 with ".GIF", and 48 without a drive grow to 54 with "C:"
    // and "\*.*", so file_spec needs room for more than 48.
    const Case cases[] = {
        {dir + "ABCDEF.GIF", -1, ""},                        // 49
        {"/@" + dir + "ABCDEF.SLD", -1, ""},                 // 49 after /@
        {dir + "ABCDE.GIF", ENTRY_SINGLE_FILE, dir + "ABCDE.GIF"},  // 48
        // 46 without an extension: ".GIF" is added for the lookup.
        {dir + "ABCDEFG", ENTRY_SINGLE_FILE, dir + "ABCDEFG.GIF"},
        // 48 naming nothing: a subdirectory to list, with the drive added.
        {driveless + "ABCDEFGHIJK", ENTRY_MENU, dir + "ABCDEFGHIJK\\*.*"},
    };
    for (const Case& c : cases) {
        reset_records();
        // A refused filespec ends the program by an exception, so these cases must go through
        // parse_to_end.
        if (c.entry < 0) {
            std::string printed;
            EXPECT_EQ(parse_to_end({c.arg}, printed), 255) << c.arg;
            EXPECT_EQ(printed, "Filespec too long\n") << c.arg;
            continue;
        }
        EXPECT_EQ(parse({c.arg}), c.entry) << c.arg;
        EXPECT_EQ(text(settings.file_spec), c.file_spec) << c.arg;
    }
}

TEST_F(CommandLineTest, LockedModeNumbers) {
    struct Case {
        const char* arg;
        int16_t locked, color256, hicolor, index_256, index_16;
    };
    // Mode numbers start at 1 and the stored indexes at 0, so /m5 is index 4. Higher numbers reach
    // other lists: /M15 turns color256 off and gives index 4 in the 16-colour list, /m23 gives
    // hicolor 2 with index 2, and /m50 gives hicolor 4 with index 9. The numbers 0 and 51 and a
    // missing number lock nothing.
    for (const Case c : {Case{"/m5", 1, 1, 1, 4, 0}, Case{"/M15", 1, 0, 0, 14, 4},
                         Case{"/m23", 1, 1, 2, 2, 0}, Case{"/m50", 1, 1, 4, 9, 0},
                         Case{"/m0", 0, 0, 0, 0, 0}, Case{"/m51", 0, 0, 0, 0, 0},
                         Case{"/m", 0, 0, 0, 0, 0}}) {
        SCOPED_TRACE(c.arg);
        reset_records();
        parse({c.arg});
        EXPECT_EQ(settings.locked_resolution, c.locked);
        EXPECT_EQ(settings.color256, c.color256);
        EXPECT_EQ(settings.hicolor_mode, c.hicolor);
        EXPECT_EQ(settings.locked_index_256, c.index_256);
        EXPECT_EQ(settings.locked_index_16, c.index_16);
    }
}

TEST_F(CommandLineTest, SwitchesCountAndTakeNumbers) {
    // The switch /a is given twice and must count to 2, so it is a counter and not a flag.
    parse({"/a", "/A", "/b", "/d", "/e", "/f", "/h", "/p", "/w", "/z", "/x20", "/y10", "/q", "/1"});
    EXPECT_EQ(settings.auto_resolution, 2);
    EXPECT_EQ(settings.beep_after_decode, 1);
    EXPECT_EQ(settings.save_to_current_dir, 1);
    EXPECT_EQ(settings.force_16_color, 1);
    EXPECT_EQ(settings.full_screen_handoff, 1);
    EXPECT_EQ(settings.show_hidden, 1);
    EXPECT_EQ(settings.no_background_swap, 1);
    EXPECT_EQ(settings.wait_between_images, 1);
    EXPECT_EQ(settings.no_file_name, 1);
    EXPECT_EQ(settings.left_margin, 20);
    // Recorded apart from the margin, because a margin of 0 alone could not tell "/x" from no
    // switch at all.
    EXPECT_EQ(settings.left_margin_given, 1);
    EXPECT_EQ(settings.top_margin, 10);
    EXPECT_EQ(settings.top_margin_given, 1);

    reset_records();
    // A switch without a number still counts as given, with margin 0.
    parse({"/x", "/y-5"});
    EXPECT_EQ(settings.left_margin, 0);
    EXPECT_EQ(settings.left_margin_given, 1);
    EXPECT_EQ(settings.top_margin, 0);  // negative margins are taken as 0
    EXPECT_EQ(settings.top_margin_given, 1);
}

TEST_F(CommandLineTest, EarlySwitchesMustBeWholeArguments) {
    // The second switch clears check_adapter, which is 1 unless /o is given.
    parse({"/v", "/o"});
    EXPECT_EQ(settings.ignore_vesa, 1);
    EXPECT_EQ(settings.check_adapter, 0);
    reset_records();
    // A letter added at the end makes both switches unknown to the early pass, unlike /x20, where
    // the rest of the argument is a number.
    parse({"/vx", "/ox"});
    EXPECT_EQ(settings.ignore_vesa, 0);
    EXPECT_EQ(settings.check_adapter, 1);
}

TEST_F(CommandLineTest, NumbersStopAtTheFirstNonDigit) {
    EXPECT_EQ(parse_number("12AB"), 12);
    EXPECT_EQ(parse_number("-7"), -7);
    EXPECT_EQ(parse_number(""), 0);
    EXPECT_EQ(parse_number("X5"), 0);
    // Too large a number stops at the 16-bit limit. Keeping only the low 16 bits would turn 999999
    // into 16959, a believable but wrong value.
    EXPECT_EQ(parse_number("999999"), 32767);
    EXPECT_EQ(parse_number("-999999"), -32768);
}

TEST_F(CommandLineTest, UsageScreenEndsTheProgram) {
    std::string printed;
    // Asking for help is no failure: the exit code is 0, not the 255 of a refused filespec.
    EXPECT_EQ(parse_to_end({"/?"}, printed), 0);
    ASSERT_TRUE(pc::text_mode_active());
    const std::string expected = "KAVO ver 6.1 A Picture File viewer for EGA/VGA,SuperVGA";
    std::string banner;
    for (std::size_t col = 0; col < expected.size(); ++col) {
        // The banner starts at column 2 of row 0. It is read from the screen cells, since the
        // usage text goes to the screen and not to the captured output.
        banner += static_cast<char>(pc::text_cell(0, static_cast<int>(col) + 2).ch);
    }
    EXPECT_EQ(banner, expected);
    std::string line;
    for (int col = 0; col < 56; ++col) line += static_cast<char>(pc::text_cell(2, col).ch);
    EXPECT_EQ(line, "KAVO has 3 modes of operation from the DOS command line:");
    EXPECT_EQ(pc::text_cell(2, 0).attr, mode_structures().text_attribute);
    // An empty row must carry the text attribute too, which shows that the whole screen was
    // cleared in that colour and not just the rows with text.
    EXPECT_EQ(pc::text_cell(23, 0).ch, ' ');
    EXPECT_EQ(pc::text_cell(23, 0).attr, mode_structures().text_attribute);
}

TEST_F(CommandLineTest, UsageScreenForTheMenuReturns) {
    const std::array<std::string_view, 2> lines = {"first line", "second line"};
    // With 0 as second argument the call comes back to its caller, where the command line's usage
    // screen ends the program.
    show_usage(lines, 0);
    std::string prompt;
    for (int col = 22; col < 45; ++col) prompt += static_cast<char>(pc::text_cell(24, col).ch);
    EXPECT_EQ(prompt, "Press any key to return");
    std::string second;
    // The given lines start at row 2, under the banner, so the second one is on row 3.
    for (int col = 0; col < 11; ++col) second += static_cast<char>(pc::text_cell(3, col).ch);
    EXPECT_EQ(second, "second line");
}

// Without a record the hand-off switches give the loader's "Can't open"
// for picdata: /c and /l stop parsing with it, /s makes it the entry mode
// and goes on (its name is the next argument, cut to 19 characters).
TEST_F(CommandLineTest, HandoffSwitchesWithoutARecord) {
    struct Case {
        std::vector<std::string> args;
        int16_t entry, return_to_caller, keep_screen, save_screen;
        const char* file_spec;
        const char* save_name;
    };
    // In the first two cases the failed /c or /l also takes back the /r before it, so
    // return_to_caller ends as 0. The third name is cut after "SHOT-", which is its 19th
    // character. In the last case /s has no argument after it, and the name must stay empty.
    const std::vector<Case> cases = {
        {{"/r", "/c", "/b"}, -1, 0, 1, 0, "picdata", ""},
        {{"/r", "/l", "cats"}, -1, 0, 1, 0, "picdata", ""},
        {{"/s", "a-rather-long-shot-name.pcx", "/b"}, -1, 0, 0, 1, "picdata", "A-RATHER-LONG-SHOT-"},
        {{"/s"}, -1, 0, 0, 1, "picdata", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.size() > 1 ? c.args[1] : c.args[0]);
        reset_records();
        EXPECT_EQ(parse(c.args), c.entry);
        EXPECT_EQ(settings.return_to_caller, c.return_to_caller);
        EXPECT_EQ(settings.keep_screen, c.keep_screen);
        EXPECT_EQ(settings.save_screen_pcx, c.save_screen);
        EXPECT_EQ(text(settings.file_spec), c.file_spec);
        EXPECT_EQ(text(settings.save_screen_name), c.save_name);
        // No record was found, so no screen may be marked as restored.
        EXPECT_EQ(settings.screen_restored, 0);
    }
    // /s goes on parsing: a later switch still counts.
    reset_records();
    // The name after /s is used up by that switch. Were it taken for a filespec as well, it would
    // replace the picdata entry.
    parse({"/s", "shot.pcx", "/b"});
    EXPECT_EQ(settings.beep_after_decode, 1);
}

}  // namespace
}  // namespace kavo::test
