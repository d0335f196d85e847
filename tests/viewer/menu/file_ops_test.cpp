// The menu's file commands: copy and move (Alt+C, Alt+M) with their
// destination checks, delete (Alt+X) and rename (Alt+R). None may lose a
// file: failures leave sources and targets as they were and say so on the
// message line, also after the list is read again.
#include <sys/stat.h>

#include <array>

#include "tests/pc/services/file_size_limit.h"
#include "tests/viewer/menu/file_menu_fixture.h"
#include "viewer/menu/file_ops.h"
#include "viewer/runtime/fixed_text.h"

namespace kavo::test {
namespace {

constexpr uint8_t kEsc = 27;
constexpr uint8_t kEnter = 13;

class FileOpsTest : public FileMenuTest {
protected:
    // Types `text` in steps of a few keys (the keyboard holds 15).
    void type(const std::string& text) {
        // "c:\pics" with Enter is 8 characters and goes in one step. With a closing backslash it
        // is 9 and takes two. Empty text types nothing.
        for (std::size_t at = 0; at < text.size(); at += 8) text_keys(text.substr(at, 8));
    }
    // Enter is not added here: the answer carries its own, so a test can also end it with Escape
    // or leave the prompt open.
    void command(uint8_t scan, const std::string& answer) {
        ext_key(scan);
        type(answer);
    }
    // Looks at the message line while the menu waits, then leaves.
    void message_then_leave(std::string& message) {
        // The lambda keeps a reference and runs only inside run_menu, so the caller's string must
        // live until that call returns.
        at_wait([&message] { message = row_text(22, 0, 60); }, kEsc);
    }
    bool exists(const std::string& rel) const { return std::filesystem::exists(root_ / rel); }
    // Regular files in a folder of the drive ("" for the root), by host name.
    std::vector<std::string> files_in(const std::string& rel) const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(root_ / rel)) {
            if (e.is_regular_file()) names.push_back(e.path().filename().string());
        }
        // A directory is read in no particular order, so the names are sorted to be comparable
        // with a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }
};

// Removes the blanks that pad a screen row. A message line that is all blank becomes the empty
// string, which is how the tests recognise that there was no message.
std::string trimmed(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

TEST_F(FileOpsTest, CheckDestinationNormalisesAndPutsTheDirectoriesBack) {
    std::filesystem::create_directories(root_ / "PICS");
    std::filesystem::create_directories(root_ / "WORK");
    // The check may change directories to try the path, so the test starts away from the root.
    // Otherwise a failure to go back would not be noticed.
    ASSERT_EQ(pc::dos::change_directory("C:\\WORK"), pc::dos::kOk);
    struct Case {
        std::string path, normal;
        int16_t result;
    };
    // A closing backslash is dropped except where it is the root itself: "C:\" and "\" stay.
    // "..\PICS\" is taken from C:\WORK and so reaches C:\PICS. A missing directory gives -1, but
    // its path is still normalised.
    const Case cases[] = {
        {"C:\\", "C:\\", 0},         {"C:", "C:", 0},         {"\\", "\\", 0},
        {"C:\\PICS\\", "C:\\PICS", 0}, {"C:\\PICS", "C:\\PICS", 0}, {"..\\PICS\\", "..\\PICS", 0},
        {"C:\\NONE\\", "C:\\NONE", -1},
    };
    for (const Case& c : cases) {
        // The path is changed in place, so each case works on a copy and keeps the typed form for
        // the failure text.
        std::string path = c.path;
        EXPECT_EQ(check_destination(path), c.result) << c.path;
        EXPECT_EQ(path, c.normal) << c.path;
        char dir[64] = {};
        ASSERT_EQ(pc::dos::current_directory(0, dir), pc::dos::kOk);
        EXPECT_STREQ(dir, "WORK") << c.path;
        // Drives count from 0 for A, so 2 is C.
        EXPECT_EQ(pc::dos::current_drive(), 2) << c.path;
    }
}

// Each destination once, for the cursor file C:\A.GIF.
TEST_F(FileOpsTest, DestinationsGiveTheirMessagesAndCopyOnlyIntoADirectory) {
    std::filesystem::create_directories(root_ / "PICS");
    struct Case {
        std::string typed, message;
        bool copied;
    };
    // "c:" and "c:\" both lead to the root, where A.GIF already is, so they count as copying a
    // file onto itself. Only the existing other directory takes the copy, and the remaining three
    // each fail with their own message.
    const Case cases[] = {
        {"c:", "File cannot be copied onto itself", false},
        {"c:\\", "File cannot be copied onto itself", false},
        {"c:\\pics\\", "1 files copied successfully.", true},
        {"q:", "Invalid drive spec.", false},
        {"a:\\", "Floppy drive open.", false},
        {"c:\\none", "Path not found.", false},
    };
    for (const Case& c : cases) {
        // A copy left by an earlier case would bring up the overwrite question, for which no
        // answer is given here.
        std::filesystem::remove(root_ / "PICS" / "A.GIF");
        write_file("A.GIF", "picture");
        // The script and its position outlive a run. Both are reset so that the next run starts
        // with this round's first step.
        host_.steps.clear();
        host_.next = 0;
        std::string message;
        command(SCAN_ALT_C, c.typed + "\r");
        message_then_leave(message);
        EXPECT_EQ(run_menu(), 0) << c.typed;
        EXPECT_EQ(trimmed(message), c.message) << c.typed;
        EXPECT_EQ(exists("PICS/A.GIF"), c.copied) << c.typed;
        EXPECT_EQ(read_host_file("A.GIF"), "picture") << c.typed;
        // The number of files also shows that no temporary file is left in the target.
        EXPECT_EQ(files_in("PICS").size(), c.copied ? 1u : 0u) << c.typed;
    }
}

// Tagged A, B, C: the questions come for C, then B, then A; 'N' skips one
// file, any other answer replaces.
TEST_F(FileOpsTest, TaggedFilesAreCopiedLastTaggedFirstAndOverwriteAsks) {
    for (const char* name : {"A.GIF", "B.GIF", "C.GIF"}) {
        write_file(name, std::string("new ") + name);
        write_file(std::string("PICS/") + name, "old");
    }
    write_file("D.GIF", "d");
    std::vector<std::string> questions;
    // Each Space tags and moves on, so the cursor ends on D. D is not tagged and must not be
    // copied: with tags present, the cursor file does not count.
    keys({{' ', 0}, {' ', 0}, {' ', 0}});  // tags A, B, C
    command(SCAN_ALT_C, "c:\\pics\r");
    const auto look = [&] { questions.push_back(trimmed(row_text(22, 0, 60))); };
    at_wait(look, 'y');
    at_wait(look, 'n');
    at_wait(look, 'Y');
    std::string message;
    message_then_leave(message);
    EXPECT_EQ(run_menu(), 0);
    EXPECT_EQ(questions, (std::vector<std::string>{"C:\\PICS\\C.GIF exists. Overwrite?",
                                                   "C:\\PICS\\B.GIF exists. Overwrite?",
                                                   "C:\\PICS\\A.GIF exists. Overwrite?"}));
    // The skipped B is not counted. Both y and Y were taken as yes.
    EXPECT_EQ(trimmed(message), "2 files copied successfully.");
    EXPECT_EQ(read_host_file("PICS/C.GIF"), "new C.GIF");
    EXPECT_EQ(read_host_file("PICS/B.GIF"), "old");
    EXPECT_EQ(read_host_file("PICS/A.GIF"), "new A.GIF");
    EXPECT_EQ(files_in("PICS"), (std::vector<std::string>{"A.GIF", "B.GIF", "C.GIF"}));
    EXPECT_EQ(menu_state.tag_count, 3) << "a copy keeps the tags";
}

TEST_F(FileOpsTest, NoToTheCursorFileEndsTheCommand) {
    write_file("A.GIF", "new");
    write_file("PICS/A.GIF", "old");
    std::string message;
    // Nothing is tagged, so the command works on the cursor file alone. Refusing it leaves no
    // message, not even a count of 0, and since this is a move the source must still be there.
    for (uint8_t answer : {uint8_t{'N'}, kEsc}) {
        host_.steps.clear();
        host_.next = 0;
        command(SCAN_ALT_M, "c:\\pics\r");
        key(answer);
        message_then_leave(message);
        EXPECT_EQ(run_menu(), 0);
        EXPECT_EQ(trimmed(message), "");
        EXPECT_EQ(read_host_file("PICS/A.GIF"), "old");
        EXPECT_EQ(read_host_file("A.GIF"), "new");
    }
}

TEST_F(FileOpsTest, MovedFilesLeaveTheListAndTheTags) {
    for (const char* name : {"A.GIF", "B.GIF", "C.GIF"}) write_file(name, name);
    std::filesystem::create_directories(root_ / "PICS");
    std::string message;
    // Down goes to B, the first Space tags it and moves to C, and the second tags C and stays
    // because it is the last entry.
    keys({{0, SCAN_DOWN}, {' ', 0}, {' ', 0}});  // tags B, C; cursor on C
    command(SCAN_ALT_M, "c:\\pics\\\r");
    message_then_leave(message);
    EXPECT_EQ(run_menu(), 0);
    EXPECT_EQ(trimmed(message), "2 files moved successfully.");
    EXPECT_EQ(files_in(""), std::vector<std::string>{"A.GIF"});
    EXPECT_EQ(files_in("PICS"), (std::vector<std::string>{"B.GIF", "C.GIF"}));
    EXPECT_EQ(read_host_file("PICS/B.GIF"), "B.GIF");
    EXPECT_EQ(menu_state.count, 1);
    EXPECT_EQ(menu_state.tag_count, 0);
    // The cursor was at 2, and only one entry is left. It has to come back into the list, or it
    // would point past the end.
    EXPECT_EQ(menu_state.cursor, 0);
}

// "." and the menu's own directory name the source itself: nothing is
// copied over it and a move does not delete it.
TEST_F(FileOpsTest, CopyAndMoveOntoThemselvesKeepTheFile) {
    write_file("PICS/A.GIF", "picture");
    set_text(settings.work_dir, "C:\\PICS\\");
    set_text(settings.file_spec, "C:\\PICS\\*.*");
    // "." means the current directory, so this must be the menu's directory for the first two
    // cases to name the source.
    ASSERT_EQ(pc::dos::change_directory("C:\\PICS"), pc::dos::kOk);
    // Four spellings of one place: relative, with a drive, and from the root with a closing
    // backslash. Comparing the typed text would miss some of them, and a move would then delete
    // the only copy.
    for (const auto& [scan, typed] : {std::pair{SCAN_ALT_C, "."}, std::pair{SCAN_ALT_M, "."},
                                      std::pair{SCAN_ALT_M, "c:\\pics"}, std::pair{SCAN_ALT_M, "\\pics\\"}}) {
        host_.steps.clear();
        host_.next = 0;
        std::string message;
        command(static_cast<uint8_t>(scan), std::string(typed) + "\r");
        message_then_leave(message);
        EXPECT_EQ(run_menu(), 0) << typed;
        EXPECT_EQ(trimmed(message), "File cannot be copied onto itself") << typed;
        EXPECT_EQ(read_host_file("PICS/A.GIF"), "picture") << typed;
        EXPECT_EQ(files_in("PICS"), std::vector<std::string>{"A.GIF"}) << typed;
    }
}

// The disk takes 64 bytes of a 1000-byte file: the copy fails whether the
// target is new or old, and a move keeps its source.
TEST_F(FileOpsTest, FullDiskLeavesSourceAndTargetAsTheyWere) {
    const std::string picture(1000, 'p');
    struct Case {
        uint8_t scan;
        bool old_target;
    };
    for (const Case c : {Case{SCAN_ALT_C, false}, Case{SCAN_ALT_C, true}, Case{SCAN_ALT_M, false},
                         Case{SCAN_ALT_M, true}}) {
        const std::string what = std::to_string(c.scan) + (c.old_target ? " over old" : " new");
        // The folder is made anew for each case, so a leftover from the last one cannot pass for a
        // target or a partial file.
        std::filesystem::remove_all(root_ / "PICS");
        std::filesystem::create_directories(root_ / "PICS");
        write_file("A.GIF", picture);
        if (c.old_target) write_file("PICS/A.GIF", "old");
        host_.steps.clear();
        host_.next = 0;
        std::string message;
        command(c.scan, "c:\\pics\r");
        // Y is given only where the overwrite question comes up. In the other cases the menu would
        // take it as a command.
        if (c.old_target) key('Y');
        message_then_leave(message);
        {
            // The limit lasts as long as this object, so the inner block ends it before the
            // checks. The script and files are prepared earlier, since writing the 1000-byte
            // picture would fail under the limit.
            const pc::testing::FileSizeLimit limit(64);
            EXPECT_EQ(run_menu(), 0) << what;
        }
        EXPECT_EQ(trimmed(message), "File error; disk probably full") << what;
        EXPECT_EQ(read_host_file("A.GIF"), picture) << what;
        // A new target must not remain as a 64-byte piece, and beside an old one there must be no
        // temporary file.
        EXPECT_EQ(files_in("PICS"), c.old_target ? std::vector<std::string>{"A.GIF"} : std::vector<std::string>{})
            << what;
        if (c.old_target) {
            EXPECT_EQ(read_host_file("PICS/A.GIF"), "old") << what;
        }
    }
}

// Tags B, D, A: 'Y' deletes B, 'N' keeps D, Escape ends before A. The tags
// go, the list is read again and the cursor is at the top.
TEST_F(FileOpsTest, DeleteAsksForEachTaggedFileInTagOrder) {
    for (const char* name : {"A.GIF", "B.GIF", "C.GIF", "D.GIF"}) write_file(name, name);
    std::vector<std::string> questions;
    const auto look = [&] { questions.push_back(trimmed(row_text(22, 0, 60))); };
    // A letter finds each file and Space tags it, which gives the tag order B, D, A. The questions
    // must follow that order and not the sorted list.
    keys({{'B', 0}, {' ', 0}, {'D', 0}, {' ', 0}, {'A', 0}, {' ', 0}});
    ext_key(SCAN_ALT_X);
    at_wait(look, 'y');
    at_wait(look, 'n');
    // This Escape only ends the questions. B is already deleted and stays so, and the menu reads
    // the list again before the next Escape leaves it.
    at_wait(look, kEsc);
    std::string first;
    at_wait([&] { first = row_text(2, 0, 18); }, kEsc);
    EXPECT_EQ(run_menu(), 0);
    EXPECT_EQ(questions, (std::vector<std::string>{"Delete C:\\B.GIF?", "Delete C:\\D.GIF?", "Delete C:\\A.GIF?"}));
    EXPECT_EQ(files_in(""), (std::vector<std::string>{"A.GIF", "C.GIF", "D.GIF"}));
    EXPECT_EQ(menu_state.count, 3);
    EXPECT_EQ(menu_state.tag_count, 0);
    EXPECT_EQ(menu_state.cursor, 0);
    EXPECT_EQ(first.substr(0, 5), "A.GIF");
}

TEST_F(FileOpsTest, DeleteOfTheCursorFileAndOfAReadOnlyFile) {
    write_file("A.GIF", "a");
    write_file("R.GIF", "r");
    // The host would let this file go, since unlinking depends on the permissions of the folder
    // and not of the file. The refusal has to come from a check of the read-only state.
    ASSERT_EQ(::chmod((root_ / "R.GIF").c_str(), 0444), 0);
    std::string message;
    // With nothing tagged, Alt+X asks about the cursor file. After n the menu goes on, and R then
    // moves the cursor to the second file.
    ext_key(SCAN_ALT_X);
    key('n');  // A stays
    keys({{'R', 0}, {0, SCAN_ALT_X}});
    key('Y');  // R cannot go
    message_then_leave(message);
    EXPECT_EQ(run_menu(), 0);
    EXPECT_EQ(trimmed(message), "Can't delete C:\\R.GIF");
    EXPECT_EQ(files_in(""), (std::vector<std::string>{"A.GIF", "R.GIF"}));
    EXPECT_EQ(read_host_file("R.GIF"), "r");
}

TEST_F(FileOpsTest, RenameKeepsTheOldExtensionUnlessGivenOne) {
    struct Case {
        std::string typed, message;
        std::vector<std::string> files;
    };
    // "dog" takes over .GIF from CAT.GIF, while "DOG.PCX" brings its own extension. "zebra"
    // becomes ZEBRA.GIF, which exists, so the rename is refused and not asked about. Escape and an
    // empty name change nothing and give no message.
    const Case cases[] = {
        {"dog\r", "", {"DOG.GIF", "ZEBRA.GIF"}},
        {"DOG.PCX\r", "", {"DOG.PCX", "ZEBRA.GIF"}},
        {"zebra\r", "Can't rename C:\\CAT.GIF", {"CAT.GIF", "ZEBRA.GIF"}},
        {"dog\x1b", "", {"CAT.GIF", "ZEBRA.GIF"}},
        {"\r", "", {"CAT.GIF", "ZEBRA.GIF"}},
    };
    for (const Case& c : cases) {
        // The names left behind differ from case to case, so the whole folder is emptied. The list
        // is a copy, and removing files while going through it is therefore fine.
        for (const std::string& name : files_in("")) std::filesystem::remove(root_ / name);
        write_file("CAT.GIF", "cat");
        write_file("ZEBRA.GIF", "zebra");
        host_.steps.clear();
        host_.next = 0;
        std::string prompt, message;
        ext_key(SCAN_ALT_R);
        // The prompt is read before the first character is typed, while its input is still empty.
        // The rest of the text follows; for a lone Enter there is none.
        at_wait([&] { prompt = trimmed(row_text(22, 0, 60)); }, static_cast<uint8_t>(c.typed[0]));
        type(c.typed.substr(1));
        message_then_leave(message);
        EXPECT_EQ(run_menu(), 0) << c.typed;
        EXPECT_EQ(prompt, "New filename? C:\\") << c.typed;
        EXPECT_EQ(trimmed(message), c.message) << c.typed;
        EXPECT_EQ(files_in(""), c.files) << c.typed;
        // The contents show what the name list cannot: ZEBRA.GIF was not replaced by the renamed
        // CAT.GIF.
        EXPECT_EQ(read_host_file("ZEBRA.GIF"), "zebra") << c.typed;
    }
}

}  // namespace
}  // namespace kavo::test
