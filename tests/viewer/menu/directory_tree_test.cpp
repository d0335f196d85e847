// The directory tree on Alt+F9: the scan, its tree file and the file read
// back, the screen, the keys, drives, and tree files that are not what a
// scan writes.
#include <array>

#include "pc/services/dos.h"
#include "tests/viewer/menu/file_menu_fixture.h"
#include "viewer/menu/directory_tree.h"
#include "viewer/runtime/fixed_text.h"
#include "viewer/startup/startup_checks.h"

namespace kavo::test {
namespace {

// Drives the directory tree through the file menu: each menu test prepares folders or a tree file,
// queues key steps, calls run_menu and then checks the screen copies, work_dir and the tree file.
// The steps run one at a time while the program waits for a key, so a copy taken in a step shows
// the effect of the keys before it. Drive C: is the fixture's temporary folder, and tree files
// land in its data folder. The last test needs no machine and checks the path and line functions
// on a table in memory.
constexpr uint8_t kEsc = 27;
constexpr uint8_t kEnter = 13;

// Builds one 14-byte record: the name filled up with NULs to 13 bytes, then the level. "A" at
// level 1 is 'A', twelve NULs and a 1. A DOS name has at most 12 characters, so at least one NUL
// always follows it.
std::string record(const std::string& name, uint8_t level) {
    std::string r = name;
    r.resize(13, '\0');
    return r + static_cast<char>(level);
}

class DirectoryTreeTest : public FileMenuTest {
protected:
    void SetUp() override {
        FileMenuTest::SetUp();
        set_text(settings.program_dir, "Z:\\");
        // Must come after the base SetUp, which boots the machine with its drives.
        build_drive_table();
    }
    // Z: is the data folder inside the drive, so the scans find C:\DATA.
    std::string tree_file() const { return read_host_file("data/$$DRIVEC"); }
    void write_tree_file(const std::string& bytes) const { write_file("data/$$DRIVEC", bytes); }
    static std::string work_dir() { return std::string(text_of(std::span<const char>(settings.work_dir))); }
    static std::vector<std::string> screen() {
        std::vector<std::string> rows;
        for (int r = 0; r < 25; ++r) rows.push_back(row_text(r));
        return rows;
    }
    // Empties the script in the same way as the fixture's SetUp, so one test can run the menu
    // several times.
    void restart() {
        host_.steps.clear();
        host_.next = 0;
    }
};

// C:\A\X, C:\B and C:\A (and the data folder C:\DATA).
TEST_F(DirectoryTreeTest, ScanGivesRecordsInByteOrderDepthFirstAndEnterChoosesX) {
    // B is made before A, so the order of creation differs from the byte order the scan must give.
    for (const char* dir : {"B", "A/X"}) std::filesystem::create_directories(root_ / dir);
    write_file("A/X/P.GIF", "");
    std::vector<std::string> rows;
    std::vector<uint8_t> attributes;
    std::string listed;
    ext_key(SCAN_ALT_F9);
    at_wait(
        [&] {
            rows = screen();
            attributes = {attr(0, 33), attr(1, 0), attr(1, 6), attr(2, 0), attr(3, 0), attr(23, 0)};
        },
        0, SCAN_DOWN);
    // With the Down typed above, the bar goes from C: (0) over A (1) to X (2).
    keys({{0, SCAN_DOWN}, {kEnter, 0}});
    at_wait([&] { listed = row_text(2, 0, 5); }, kEsc);
    EXPECT_EQ(run_menu(), 0);

    EXPECT_EQ(tree_file(), record("C:", 0) + record("A", 1) + record("X", 2) + record("B", 1) + record("DATA", 1));
    EXPECT_EQ(drive_table[2], 2) << "the drive is marked as scanned";
    ASSERT_EQ(rows.size(), 25u);
    EXPECT_EQ(rows[0].substr(33, 14), "Directory Tree");
    EXPECT_EQ(rows[1].substr(0, 9), "A: B: C: ");
    EXPECT_EQ(rows[2].substr(0, 3), "C: ");
    EXPECT_EQ(rows[3].substr(0, 4), "\xC3 A ");
    // In the PC character set 0xB3 is a vertical line and 0xC3 a branch. An entry at level n has n
    // - 1 lines and then the branch, each followed by a space, so X at level 2 has one line.
    EXPECT_EQ(rows[4].substr(0, 6), "\xB3 \xC3 X ");
    EXPECT_EQ(rows[5].substr(0, 4), "\xC3 B ");
    EXPECT_EQ(rows[6].substr(0, 7), "\xC3 DATA ");
    EXPECT_EQ(rows[7], std::string(80, ' '));
    EXPECT_EQ(rows[23].substr(0, 15), "ENTER to Select");
    EXPECT_EQ(rows[23].substr(74, 6), "<-  ->");
    EXPECT_EQ(rows[24].substr(0, 16), "Alt_S Scan Drive");
    EXPECT_EQ(rows[24].substr(71, 9), "PgUp/PgDn");
    // Each drive takes three columns, so C: starts at column 6 and has the colour of the current
    // slot. The bar is XORed onto the text colour: 0x1E ^ 0x77 = 0x69.
    EXPECT_EQ(attributes, (std::vector<uint8_t>{kMessage, kSlot, kCurrentSlot, kPlain ^ kBar, kPlain, kPlain}));
    EXPECT_EQ(work_dir(), "C:\\A\\X\\");
    EXPECT_EQ(text_of(std::span<const char>(menu_state.menu_spec)), "C:\\A\\X\\*.*");
    EXPECT_EQ(listed, "P.GIF");
}

// The second visit reads the file (a directory made since is not in it),
// with the bar where Enter left it; Escape keeps work_dir; Alt+S scans
// again, rewrites the file and puts the bar on the first entry.
TEST_F(DirectoryTreeTest, FileReadBackRememberedPositionEscapeAndRescan) {
    std::filesystem::create_directories(root_ / "A");
    std::filesystem::create_directories(root_ / "B");
    keys({{0, SCAN_ALT_F9}});
    keys({{0, SCAN_DOWN}, {0, SCAN_DOWN}, {kEnter, 0}});  // C:\B\ .
    std::filesystem::path made = root_ / "AA";
    std::vector<std::string> second, rescanned;
    int16_t cursor_second = -1, cursor_rescanned = -1;
    host_.steps.push_back([&] {
        std::filesystem::create_directories(made);
        pc::type_key(0, SCAN_ALT_F9);
    });
    // The copy is taken before Up is typed, so it holds the remembered position. Up then moves the
    // bar to A, which makes the Escape that follows a real test of work_dir.
    at_wait([&] { second = screen(); cursor_second = menu_state.cursor; }, 0, SCAN_UP);
    keys({{kEsc, 0}});
    ext_key(SCAN_ALT_F9);
    at_wait([] {}, 0, SCAN_ALT_S);
    at_wait([&] { rescanned = screen(); cursor_rescanned = menu_state.cursor; }, kEsc);
    // The Escape before this one closes the tree; this one leaves the file menu.
    key(kEsc);
    EXPECT_EQ(run_menu(), 0);
    ASSERT_FALSE(second.empty());
    EXPECT_EQ(second[4].substr(0, 4), "\xC3 B ");
    EXPECT_EQ(second[3].substr(0, 4), "\xC3 A ");
    // C: is 0, A is 1 and B is 2. The first entry is on screen row 2, so entry 2 is on row 4.
    EXPECT_EQ(cursor_second, 2);
    EXPECT_EQ(work_dir(), "C:\\B\\") << "Escape after moving the bar";
    ASSERT_FALSE(rescanned.empty());
    EXPECT_EQ(rescanned[4].substr(0, 5), "\xC3 AA ");
    EXPECT_EQ(cursor_rescanned, 0);
    EXPECT_EQ(tree_file(), record("C:", 0) + record("A", 1) + record("AA", 1) + record("B", 1) + record("DATA", 1));
}

// A letter switches to that drive when the drive table has it and it is
// ready; the drive row ends before the first drive that is missing.
TEST_F(DirectoryTreeTest, DriveLettersAndTheDriveRow) {
    TempDrive d;
    ASSERT_TRUE(d.make("kavo-tree-d"));
    std::filesystem::create_directories(d.root() / "PICS");
    ASSERT_TRUE(pc::dos::mount('D', d.root()));
    // The table built in SetUp does not know D:, which is mounted only here, so it has to be built
    // again.
    build_drive_table();
    std::vector<std::string> after_q, after_a, after_d;
    ext_key(SCAN_ALT_F9);
    at_wait([&] { after_q = screen(); }, 'Q');
    // Overwrites the copy made before Q was typed: only at this wait has Q been handled.
    at_wait([&] { after_q = screen(); }, 'a');
    at_wait([&] { after_a = screen(); }, 'd');
    at_wait([&] { after_d = screen(); }, 0, SCAN_DOWN);
    keys({{0, SCAN_DOWN}, {kEnter, 0}});
    key(kEsc);
    EXPECT_EQ(run_menu(), 0);
    ASSERT_FALSE(after_d.empty());
    EXPECT_EQ(after_q[1].substr(0, 13), "A: B: C: D:  ");
    EXPECT_EQ(after_q[2].substr(0, 3), "C: ");
    EXPECT_EQ(after_a[2].substr(0, 3), "C: ") << "A: has no disk";
    EXPECT_EQ(after_d[2].substr(0, 3), "D: ");
    EXPECT_EQ(after_d[3].substr(0, 7), "\xC3 DATA ");  // TempDrive's own folder
    EXPECT_EQ(after_d[4].substr(0, 7), "\xC3 PICS ");
    EXPECT_EQ(work_dir(), "D:\\PICS\\");
    // Each drive has its own tree file, named by its letter, and both are kept in the program's
    // folder, not on the drive scanned.
    EXPECT_EQ(read_host_file("data/$$DRIVED"), record("D:", 0) + record("DATA", 1) + record("PICS", 1));
    pc::dos::unmount('D');
}

// Tree files that no scan writes: each is scanned again and rewritten.
TEST_F(DirectoryTreeTest, HostileTreeFilesAreScannedAgain) {
    std::filesystem::create_directories(root_ / "A");
    const std::string scanned = record("C:", 0) + record("A", 1) + record("DATA", 1);
    std::string deep = record("C:", 0);
    // Each level is just one deeper than the last, so the chain breaks no rule but the limit on
    // depth.
    for (int level = 1; level <= 40; ++level) deep += record("D", static_cast<uint8_t>(level));
    // The name fills all 13 bytes and leaves no room for the closing NUL.
    std::string no_nul = record("C:", 0) + std::string(13, 'N') + '\1';
    std::string many;
    for (int i = 0; i < kMaxTreeRecords + 1; ++i) many += i == 0 ? record("C:", 0) : record("M", 1);
    struct Case {
        const char* what;
        std::string bytes;
    };
    // Each case breaks the format in one way. The level jump goes from 1 straight to 3, and the
    // partial record leaves 14 + 9 = 23 bytes, which is not a multiple of 14.
    const Case cases[] = {
        {"empty", ""},
        {"first level not 0", record("C:", 1) + record("A", 2)},
        {"first record not the drive", record("D:", 0) + record("A", 1)},
        {"level jump", record("C:", 0) + record("A", 1) + record("Q", 3)},
        {"level 0 again", record("C:", 0) + record("C:", 0)},
        {"no NUL", no_nul},
        {"partial record", record("C:", 0) + record("A", 1).substr(0, 9)},
        {"40-deep chain", deep},
        {"not a DOS name", record("C:", 0) + record("..", 1)},
        {"more records than a tree holds", many},
    };
    for (const Case& c : cases) {
        restart();
        write_tree_file(c.bytes);
        std::vector<std::string> rows;
        ext_key(SCAN_ALT_F9);
        at_wait([&] { rows = screen(); }, 0, SCAN_DOWN);
        // One Down and Enter choose A in every round, so the bar must start on the first entry
        // each time, even though the round before left it on A.
        keys({{kEnter, 0}});
        key(kEsc);
        EXPECT_EQ(run_menu(), 0) << c.what;
        ASSERT_EQ(rows.size(), 25u) << c.what;
        EXPECT_EQ(rows[3].substr(0, 4), "\xC3 A ") << c.what;
        EXPECT_EQ(tree_file(), scanned) << c.what;
        EXPECT_EQ(work_dir(), "C:\\A\\") << c.what;
    }
}

// A tree file may name directories down to the DOS limit; Enter on one
// whose path is longer than 63 characters does nothing.
TEST_F(DirectoryTreeTest, EnterOnAPathOver63CharactersDoesNothing) {
    std::string bytes = record("C:", 0);
    uint8_t level = 0;
    for (int i = 0; i < 6; ++i) bytes += record("ABCDEFGH", ++level);  // C:\ + 6 x 9 = 57
    bytes += record("ABCDE", ++level);                                  // 63
    bytes += record("AB", ++level);                                     // 66
    // None of these directories exists on the drive, so the file is accepted for its well-formed
    // records alone.
    write_tree_file(bytes);
    int16_t cursor_after_enter = -1;
    ext_key(SCAN_ALT_F9);
    // PgDn reaches the last of the nine entries, number 8, whose path has 66 characters.
    keys({{0, SCAN_PGDN}, {kEnter, 0}});
    at_wait([&] { cursor_after_enter = menu_state.cursor; }, 0, SCAN_UP);
    keys({{kEnter, 0}});
    key(kEsc);
    EXPECT_EQ(run_menu(), 0);
    EXPECT_EQ(cursor_after_enter, 8) << "still in the tree, on the deepest entry";
    const std::string chosen = work_dir();
    // Up leads to the entry whose path is exactly 63 characters, the longest that Enter still
    // takes.
    EXPECT_EQ(chosen.size(), 63u);
    EXPECT_EQ(chosen.substr(chosen.size() - 7), "\\ABCDE\\");
    EXPECT_EQ(tree_file(), bytes) << "the file was accepted and kept";
}

TEST_F(DirectoryTreeTest, NoMemoryForTheTreeEndsTheMenu) {
    host_.steps.push_back([] {
        uint16_t segment = 0, largest = 0;
        // Asking for 0xFFFF paragraphs, nearly 1 MB, cannot succeed but reports the largest free
        // block, which the second call then takes. This happens while the menu is already waiting,
        // so the tree is the first to run short.
        pc::dos::allocate(0xFFFF, segment, largest);
        pc::dos::allocate(largest, segment, largest);
        pc::type_key(0, SCAN_ALT_F9);
    });
    // The menu returns this code itself; a program exit would have given 1000 or more.
    EXPECT_EQ(run_menu(), NO_MEMORY);
    EXPECT_EQ(work_dir(), "C:\\");
}

TEST(TreeRecords, PathsAndLinesOfARecordTable) {
    const std::array<TreeRecord, 5> tree = {{
        {{'C', ':'}, 0}, {{'A'}, 1}, {{'X'}, 2}, {{'B'}, 1}, {{'L', 'O', 'N', 'G', 'N', 'A', 'M', 'E', '.', 'E', 'X', 'T'}, 9},
    }};
    EXPECT_EQ(tree_path(tree, 0), "C:\\");
    EXPECT_EQ(tree_path(tree, 2), "C:\\A\\X\\");
    // B comes after X in the table but belongs to C:. A parent is the nearest earlier record with
    // a lower level, not simply the record before.
    EXPECT_EQ(tree_path(tree, 3), "C:\\B\\");
    EXPECT_EQ(tree_line(tree[0]), "C:");
    EXPECT_EQ(tree_line(tree[2]), "\xB3 \xC3 X");
    // Level 9 needs eight lines and a branch, two characters each: 18 in all, so nothing of the
    // name is left.
    EXPECT_EQ(tree_line(tree[4]), "\xB3 \xB3 \xB3 \xB3 \xB3 \xB3 \xB3 \xB3 \xC3 ") << "cut to 18 characters";
}

}  // namespace
}  // namespace kavo::test
