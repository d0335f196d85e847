/*
 * Runs the DOS file, drive and memory services against real host directories: a test lays out
 * files in a temporary tree, calls the services with DOS paths, and compares result codes, short
 * names and the host files themselves. Drive C: is the tree's c folder and Z: its z folder, while
 * outside stands for the rest of the host, which paths and links on C: must not reach. The
 * services keep process-wide state, such as the current drive and directory, open handles and
 * allocated blocks. Tests that change the resource limit, the critical error handler or the
 * environment therefore put the old value back.
 */
#include "pc/services/dos.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <set>
#include <vector>

#include "pc/services/break.h"
#include "tests/pc/services/dos_fixture.h"

namespace pc::dos {
namespace {

namespace fs = std::filesystem;
using pc::testing::TempDir;
using pc::testing::DosTest;

// The directory of the search tests: long names, mixed case, dot-files,
// subdirectories, and links inside and outside the drive's tree.
void make_tree(const TempDir& tmp) {
    tmp.write("c/Cat.gif", "cat");
    tmp.write("c/dog.PCX", "dog!");
    // Both long names shorten to the stem LONGPI, so only the number tells them apart. In byte
    // order '.' comes before '2', which makes this file LONGPI~1.GIF and the next one
    // LONGPI~2.GIF.
    tmp.write("c/LongPictureName.gif", "first long");
    tmp.write("c/LongPictureName2.gif", "second long");
    // A leading dot makes the entry hidden to DOS; its short name drops the dot and becomes
    // HIDDEN~1.GIF.
    tmp.write("c/.hidden.gif", "hidden");
    tmp.write("c/readme", "plain");
    tmp.write("c/sub/inner.gif", "inner");
    fs::create_directories(tmp / "c/.hdir");
    tmp.write("outside/secret.txt", "secret");
    // These two links lead out of the drive's tree, so searches and opens must act as if they were
    // not there. The relative link to Cat.gif stays inside and counts as an ordinary file.
    fs::create_symlink(tmp / "outside", tmp / "c/escape");
    fs::create_symlink(tmp / "outside/secret.txt", tmp / "c/secret.txt");
    fs::create_symlink("Cat.gif", tmp / "c/inside.gif");
}

TEST_F(DosTest, SearchesFollowAttributeMasks) {
    make_tree(tmp);
    std::set<std::string> plain = {"CAT.GIF", "DOG.PCX", "INSIDE.GIF", "LONGPI~1.GIF", "LONGPI~2.GIF", "README"};
    // Directory and hidden bits add entries to a search and do not filter the plain files out, so
    // these expectations are the plain set plus the extras.
    auto with = [&](std::set<std::string> extra) {
        extra.insert(plain.begin(), plain.end());
        return extra;
    };
    // In the expected names a trailing "/" marks a directory and "h" a hidden entry. The links
    // escape and secret.txt appear in no set, whatever the mask. "*" without an extension matches
    // only names that have none, and "./" and "../" are found in a subdirectory but not in the
    // root.
    struct Case {
        const char* spec;
        uint8_t attrs;
        std::set<std::string> names;
    } cases[] = {
        {"*.*", 0, plain},
        {"*.*", kArchive | kReadOnly, plain},
        {"*.*", kDirectory, with({"SUB/"})},
        {"*.*", kHidden, with({"HIDDEN~1.GIFh"})},
        {"*.*", kHidden | kDirectory, with({"SUB/", "HIDDEN~1.GIFh", "HDIR~1/h"})},
        {"C:\\*.GIF", 0, {"CAT.GIF", "INSIDE.GIF", "LONGPI~1.GIF", "LONGPI~2.GIF"}},
        {"*", kDirectory, {"README", "SUB/"}},
        {"c:\\sub\\*.*", kDirectory, {"./", "../", "INNER.GIF"}},
        {"SUB\\*.*", 0, {"INNER.GIF"}},
        {"sub", kDirectory, {"SUB/"}},
        {"cat.gif", 0, {"CAT.GIF"}},
        {"*.BMP", 0, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(search(c.spec, c.attrs), c.names) << c.spec << " " << int(c.attrs);
}

TEST_F(DosTest, SearchGivesSizeDateAndErrors) {
    make_tree(tmp);
    FindData f;
    ASSERT_EQ(find_first("DOG.PCX", 0, f), kOk);
    EXPECT_EQ(f.size, 4u);
    EXPECT_EQ(f.attr, kArchive);
    // The upper seven bits of a DOS date hold the years since 1980, so 2020 is stored as 40.
    EXPECT_GE(f.date >> 9, 2020 - 1980);
    EXPECT_EQ(find_next(f), kNoMoreFiles);
    // An exact name that is missing gives "file not found", while a pattern that matches nothing
    // gives "no more files".
    EXPECT_EQ(find_first("NOPE.GIF", 0, f), kFileNotFound);
    EXPECT_EQ(find_first("*.BMP", 0, f), kNoMoreFiles);
    EXPECT_EQ(find_first("NODIR\\*.*", 0, f), kPathNotFound);
    EXPECT_EQ(find_first("ESCAPE\\*.*", 0, f), kPathNotFound);
    EXPECT_EQ(find_first("Q:\\*.*", 0, f), kInvalidDrive);
    // A copy of the search record goes on where the original stood.
    ASSERT_EQ(find_first("*.GIF", 0, f), kOk);
    FindData copy = f;
    ASSERT_EQ(find_next(f), kOk);
    ASSERT_EQ(find_next(copy), kOk);
    EXPECT_STREQ(f.name, copy.name);
}

TEST_F(DosTest, ChangesMadeOnTheHostAreSeenAtOnce) {
    tmp.write("c/ONE.GIF", "1");
    EXPECT_EQ(search("*.GIF", 0), std::set<std::string>{"ONE.GIF"});
    // The same search is repeated after the host adds one file and removes another, so a listing
    // remembered from the first search would fail here.
    tmp.write("c/TWO.GIF", "2");
    fs::remove(tmp / "c/ONE.GIF");
    EXPECT_EQ(search("*.GIF", 0), std::set<std::string>{"TWO.GIF"});
}

TEST_F(DosTest, AliasesAndCaseOpenTheRightFile) {
    make_tree(tmp);
    EXPECT_EQ(read_all("LONGPI~1.GIF"), "first long");
    EXPECT_EQ(read_all("c:\\longpi~2.gif"), "second long");
    EXPECT_EQ(read_all("CAT.GIF"), "cat");
    EXPECT_EQ(read_all("inside.gif"), "cat");
    // The first ".." leaves SUB for the root and the second stays there. The hidden file then
    // opens by its short name: the attribute hides it from searches, not from open.
    EXPECT_EQ(read_all("SUB\\..\\..\\HIDDEN~1.GIF"), "hidden");
    EXPECT_EQ(read_all("SECRET.TXT"), "<not opened>");
    EXPECT_EQ(read_all("ESCAPE\\SECRET.TXT"), "<not opened>");
}

// A name the program saw keeps naming its file while the directory
// changes on the host: a name added before it in byte order takes the next
// number, and the alias of a file that went is not given to another.
TEST_F(DosTest, AliasesStayWithTheirFilesWhileTheDirectoryChanges) {
    make_tree(tmp);
    // This first open lets the services see the directory and number its files before the host
    // changes it; the later numbers depend on that order.
    ASSERT_EQ(read_all("LONGPI~1.GIF"), "first long");
    // 'A' sorts before 'N', so numbering afresh would give this file ~1 and shift the other two.
    // It has to take the free number 3 instead.
    tmp.write("c/LongPictureA.gif", "added");
    EXPECT_EQ(read_all("LONGPI~1.GIF"), "first long");
    EXPECT_EQ(read_all("LONGPI~2.GIF"), "second long");
    EXPECT_EQ(read_all("LONGPI~3.GIF"), "added");
    fs::remove(tmp / "c/LongPictureName.gif");
    // With ~1 gone and 2 and 3 in use, the new file gets 4; reusing 1 would make a name the
    // program remembers open a different file.
    tmp.write("c/LongPictureB.gif", "later");
    EXPECT_EQ(read_all("LONGPI~1.GIF"), "<not opened>");
    EXPECT_EQ(read_all("LONGPI~4.GIF"), "later");
}

TEST_F(DosTest, DotDotNeverLeavesTheRoot) {
    make_tree(tmp);
    char cwd[64];
    // Both ".." steps stop at the root, so the path ends in SUB. The directory is reported without
    // drive or leading backslash, which makes the root an empty string.
    ASSERT_EQ(change_directory("..\\..\\SUB"), kOk);
    ASSERT_EQ(current_directory(0, cwd), kOk);
    EXPECT_STREQ(cwd, "SUB");
    ASSERT_EQ(change_directory(".."), kOk);
    ASSERT_EQ(change_directory(".."), kOk);
    ASSERT_EQ(current_directory(3, cwd), kOk);
    EXPECT_STREQ(cwd, "");
    // Going through the root does not help: ESCAPE is a link out of the tree and is no directory
    // to DOS.
    EXPECT_EQ(change_directory("\\..\\ESCAPE"), kPathNotFound);
    EXPECT_EQ(read_all("..\\Cat.gif"), "cat");
    EXPECT_EQ(read_all("\\..\\..\\outside\\secret.txt"), "<not opened>");
}

TEST_F(DosTest, FullPathsNameEachFileOneWay) {
    make_tree(tmp);
    ASSERT_EQ(change_directory("SUB"), kOk);
    // Paths are made absolute from the current directory SUB, upper-cased and cut to eight plus
    // three characters: longfilename.jpeg becomes LONGFILE.JPE. The file itself need not exist,
    // but its directory must, as the NODIR check shows. A "*" is spelled out as question marks to
    // the full width of its field.
    struct Case {
        const char* path;
        const char* full;
    } cases[] = {
        {"inner.gif", "C:\\SUB\\INNER.GIF"},
        {"..\\sub\\.\\Inner.Gif", "C:\\SUB\\INNER.GIF"},
        {"c:\\..\\cat.gif", "C:\\CAT.GIF"},
        {"..", "C:\\"},
        {"C:", "C:\\SUB"},
        {"z:longfilename.jpeg", "Z:\\LONGFILE.JPE"},
        {"*.*", "C:\\SUB\\????????.???"},
    };
    for (const Case& c : cases) {
        std::string full;
        EXPECT_EQ(full_path(c.path, full), kOk) << c.path;
        EXPECT_EQ(full, c.full) << c.path;
    }
    std::string full;
    EXPECT_EQ(full_path("NODIR\\X.GIF", full), kPathNotFound);
    // A link inside the tree has a full path of its own but is the same file.
    EXPECT_TRUE(same_file("\\INSIDE.GIF", "..\\CAT.GIF"));
    EXPECT_TRUE(same_file("INNER.GIF", "C:\\SUB\\INNER.GIF"));
    EXPECT_FALSE(same_file("INNER.GIF", "\\CAT.GIF"));
    // NEW.GIF does not exist, and a missing file is the same as no other.
    EXPECT_FALSE(same_file("INNER.GIF", "NEW.GIF"));
    EXPECT_EQ(full_path("Q:X.GIF", full), kInvalidDrive);
}

TEST_F(DosTest, FilesWriteSeekReadAndTruncate) {
    uint16_t h = 0, n = 0;
    uint32_t pos = 0;
    ASSERT_EQ(create("new.dat", 0, h), kOk);
    const uint8_t text[] = {'a', 'b', 'c', 'd', 'e', 'f'};
    ASSERT_EQ(write(h, text, n), kOk);
    EXPECT_EQ(n, 6);
    // Two bytes back from the end of the six written is offset 4, so the empty write below cuts
    // the file to "abcd".
    ASSERT_EQ(seek(h, -2, kSeekEnd, pos), kOk);
    EXPECT_EQ(pos, 4u);
    ASSERT_EQ(write(h, std::span<const uint8_t>{}, n), kOk);  // the end is here now
    ASSERT_EQ(seek(h, 1, kSeekSet, pos), kOk);
    uint8_t buf[10];
    // The buffer holds ten bytes, but from offset 1 only three remain; a read that meets the end
    // succeeds with the smaller count. The position is then 4, so moving back by 10 would land
    // before the start and is refused.
    ASSERT_EQ(read(h, buf, n), kOk);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), n), "bcd");
    EXPECT_EQ(seek(h, -10, kSeekCurrent, pos), kSeekError);
    EXPECT_EQ(close(h), kOk);
    EXPECT_EQ(close(h), kInvalidHandle);
    EXPECT_EQ(tmp.read("c/NEW.DAT"), "abcd");

    // Read-only: no writing, no deleting; creating over it is refused too.
    ASSERT_EQ(set_attributes("NEW.DAT", kReadOnly), kOk);
    uint8_t attr = 0;
    ASSERT_EQ(get_attributes("new.dat", attr), kOk);
    // The archive bit is reported although only read-only was set.
    EXPECT_EQ(attr, kReadOnly | kArchive);
    EXPECT_EQ(open("NEW.DAT", kOpenWrite, h), kAccessDenied);
    EXPECT_EQ(remove("NEW.DAT"), kAccessDenied);
    EXPECT_EQ(create("NEW.DAT", 0, h), kAccessDenied);
    // The read-only bit has to be cleared first, since it blocks deletion as well as writing.
    ASSERT_EQ(set_attributes("NEW.DAT", 0), kOk);
    EXPECT_EQ(remove("NEW.DAT"), kOk);
    EXPECT_EQ(remove("NEW.DAT"), kFileNotFound);
}

TEST_F(DosTest, CreateNeverFollowsAHiddenLink) {
    // The link's target does not exist, so a create that followed the link would make the file
    // outside the drive. The exists check below catches that even if the result code were right.
    fs::create_symlink(tmp / "outside/victim", tmp / "c/VICTIM.TXT");
    uint16_t h = 0;
    EXPECT_EQ(create("VICTIM.TXT", 0, h), kAccessDenied);
    EXPECT_FALSE(fs::exists(tmp / "outside/victim"));
    EXPECT_EQ(create("BAD*.TXT", 0, h), kAccessDenied);
    EXPECT_EQ(create("NODIR\\A.TXT", 0, h), kPathNotFound);
}

TEST_F(DosTest, HandlesRunOut) {
    tmp.write("c/A.TXT", "a");
    std::vector<uint16_t> handles;
    uint16_t h = 0;
    int16_t err = kOk;
    while ((err = open("A.TXT", kOpenRead, h)) == kOk) handles.push_back(h);
    // The loop ends only when the handle table is full, after 15 opens of the same file.
    EXPECT_EQ(err, kTooManyOpenFiles);
    EXPECT_EQ(handles.size(), 15u);
    for (uint16_t each : handles) close(each);
}

TEST_F(DosTest, AFullDiskTakesFewerBytes) {
    // Writing past the limit raises SIGXFSZ, whose default action ends the process; ignored, it
    // lets the write return instead.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    uint16_t h = 0, n = 0;
    ASSERT_EQ(create("BIG.DAT", 0, h), kOk);
    rlimit small = old;
    // Only the soft limit is lowered, because an unprivileged process could not raise the hard one
    // again.
    small.rlim_cur = 100;
    setrlimit(RLIMIT_FSIZE, &small);
    std::vector<uint8_t> data(300, 7);
    int16_t err = write(h, data, n);
    // The limit covers the whole process, including test output sent to a file, so it is lifted
    // before the checks can print.
    setrlimit(RLIMIT_FSIZE, &old);
    // A short write is no error: 100 of the 300 bytes fit, and only the count tells the program.
    EXPECT_EQ(err, kOk);
    EXPECT_EQ(n, 100);
    close(h);
}

TEST_F(DosTest, RenameMovesWithinADrive) {
    make_tree(tmp);
    EXPECT_EQ(rename("DOG.PCX", "SUB\\PUPPY.PCX"), kOk);
    EXPECT_EQ(tmp.read("c/sub/PUPPY.PCX"), "dog!");
    EXPECT_FALSE(fs::exists(tmp / "c/dog.PCX"));
    EXPECT_EQ(rename("LONGPI~2.GIF", "SHORT.GIF"), kOk);
    EXPECT_EQ(tmp.read("c/SHORT.GIF"), "second long");
    // An existing target is not overwritten, unlike a plain rename on the host.
    EXPECT_EQ(rename("CAT.GIF", "SHORT.GIF"), kAccessDenied);
    EXPECT_EQ(rename("CAT.GIF", "D:\\CAT.GIF"), kNotSameDevice);
    EXPECT_EQ(rename("NONE.GIF", "X.GIF"), kFileNotFound);
    EXPECT_EQ(rename("CAT.GIF", "NODIR\\X.GIF"), kPathNotFound);
    EXPECT_EQ(tmp.read("c/Cat.gif"), "cat");
}

TEST_F(DosTest, DirectoriesMadeEnteredAndRemoved) {
    ASSERT_EQ(make_directory("PICS"), kOk);
    EXPECT_EQ(make_directory("pics"), kAccessDenied);
    ASSERT_EQ(make_directory("PICS\\GIF"), kOk);
    ASSERT_EQ(change_directory("C:\\PICS\\GIF"), kOk);
    char cwd[64];
    ASSERT_EQ(current_directory(0, cwd), kOk);
    EXPECT_STREQ(cwd, "PICS\\GIF");
    // The current directory is PICS\GIF, below PICS, and that is reported ahead of PICS not being
    // empty. After the change to the root the same removal fails with access denied instead.
    EXPECT_EQ(remove_directory("\\PICS"), kCurrentDirectory);
    ASSERT_EQ(change_directory("\\"), kOk);
    EXPECT_EQ(remove_directory("PICS"), kAccessDenied);  // not empty
    EXPECT_EQ(remove_directory("PICS\\GIF"), kOk);
    EXPECT_EQ(remove_directory("PICS"), kOk);
    EXPECT_EQ(change_directory("PICS"), kPathNotFound);
}

int g_critical_calls = 0;
// Answering "fail" makes the service return its error to the caller, so the test can count the
// calls and go on.
int count_and_fail(int) {
    ++g_critical_calls;
    return kCriticalFail;
}

TEST_F(DosTest, DriveTestOutcomes) {
    set_drive_ready('D', false);
    CriticalHandler old = set_critical_handler(count_and_fail);
    // A drive that exists but is not ready calls the critical error handler once; a letter without
    // a drive fails without calling it.
    struct Case {
        uint8_t drive;  // 1 = A
        int16_t result;
        int critical_calls;
    } cases[] = {
        {0, kOk, 0},            // default drive C
        {3, kOk, 0},            // C
        {26, kOk, 0},           // Z, the data directory
        {1, kNotReady, 1},      // A: exists, not mapped
        {2, kNotReady, 1},      // B:
        {4, kNotReady, 1},      // D: mapped, door open
        {5, kInvalidDrive, 0},  // E: no drive
        {27, kInvalidDrive, 0},
    };
    for (const Case& c : cases) {
        g_critical_calls = 0;
        char cwd[64];
        EXPECT_EQ(current_directory(c.drive, cwd), c.result) << int(c.drive);
        EXPECT_EQ(g_critical_calls, c.critical_calls) << int(c.drive);
    }
    set_drive_ready('D', true);
    char cwd[64];
    EXPECT_EQ(current_directory(4, cwd), kOk);
    // Here drives count from 0 = A, so 4 is E, 2 is C and 25 is Z, whereas current_directory
    // counts from 1 and keeps 0 for the default drive.
    set_current_drive(4);  // E: is no drive: stays on C:
    EXPECT_EQ(current_drive(), 2);
    set_current_drive(25);
    EXPECT_EQ(current_drive(), 25);
    EXPECT_EQ(program_path(), "Z:\\KAVO.EXE");
    set_critical_handler(old);
}

TEST_F(DosTest, ProgramDirectoryIsTheDataDirectory) {
    uint16_t h = 0;
    ASSERT_EQ(create("Z:\\$$DRIVEC", 0, h), kOk);
    close(h);
    EXPECT_TRUE(fs::exists(tmp / "z/$$DRIVEC"));
}

// Another program on the same machine: its own name as DOS hands it over
// and, without a data folder given, its own folder under the XDG data home.
TEST_F(DosTest, ProgramNameFromTheMachineConfiguration) {
    const char* old = std::getenv("XDG_DATA_HOME");
    // The value is copied because setenv may invalidate the pointer getenv returned.
    const std::string saved = old ? old : "";
    ASSERT_EQ(::setenv("XDG_DATA_HOME", (tmp / "xdg").c_str(), 1), 0);
    MachineConfig config;
    config.start_dir = tmp / "c";
    config.program_name = "chipseek";
    std::string error;
    // This boots the services again over the fixture's own boot, so from here on Z: is the
    // chipseek folder under the XDG path and no longer the z folder.
    ASSERT_TRUE(boot_services(config, error)) << error;
    EXPECT_EQ(program_path(), "Z:\\CHIPSEEK.EXE");
    uint16_t h = 0;
    ASSERT_EQ(create("Z:\\OWN", 0, h), kOk);
    close(h);
    EXPECT_TRUE(fs::exists(tmp / "xdg/chipseek/OWN"));
    if (old) ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else ::unsetenv("XDG_DATA_HOME");
}

TEST_F(DosTest, AllocationUntilNothingIsLeftAndBack) {
    const uint16_t initial = largest_free();
    // Sizes are in 16-byte paragraphs. Memory runs from 0x1000 to 0xA000, and one paragraph goes
    // to the block's header.
    EXPECT_EQ(initial, 0xA000 - 0x1000 - 1);
    std::vector<uint16_t> segments;
    uint16_t seg = 0, largest = 0;
    while (largest_free() > 0) {
        // A block of 0x1000 uses 0x1001 with its header, so the free size goes 0x8FFF, 0x7FFE,
        // 0x6FFD and so on. After eight blocks 0xFF7 is left, and the ninth takes exactly that.
        uint16_t want = std::min<uint16_t>(largest_free(), 0x1000);
        ASSERT_EQ(allocate(want, seg, largest), kOk);
        segments.push_back(seg);
    }
    EXPECT_EQ(allocate(1, seg, largest), kNotEnoughMemory);
    EXPECT_EQ(largest, 0);
    // Blocks do not overlap: each starts after the previous one's end.
    for (size_t i = 1; i < segments.size(); ++i) EXPECT_GT(segments[i], segments[i - 1]);
    // A hole in the middle is the largest block, and resize cannot grow past it.
    ASSERT_EQ(release(segments[1]), kOk);
    EXPECT_EQ(largest_free(), 0x1000);
    EXPECT_EQ(resize(segments[0], 0x3000, largest), kNotEnoughMemory);
    // The first block can grow over its own 0x1000, the hole's 0x1000 and the hole's header:
    // 0x2001 in all. A failed resize reports this size, and the retry with it succeeds.
    EXPECT_EQ(largest, 0x2001);
    EXPECT_EQ(resize(segments[0], 0x2001, largest), kOk);
    EXPECT_EQ(largest_free(), 0);
    for (size_t i = 0; i < segments.size(); ++i) {
        // Block 1 was released above and its space now belongs to block 0; releasing it again
        // would be an invalid block.
        if (i != 1) {
            EXPECT_EQ(release(segments[i]), kOk);
        }
    }
    EXPECT_EQ(release(segments[0]), kInvalidBlock);
    EXPECT_EQ(release(0x1234), kInvalidBlock);
    // Getting the initial size back shows that neighbouring free blocks are joined again.
    EXPECT_EQ(largest_free(), initial);
}

TEST_F(DosTest, MemorySizeLimitsBothHeaps) {
    reset(128);
    // 128 KB is 128 * 64 = 0x2000 paragraphs; less the first 0x1000 and one header, 0xFFF are
    // free.
    EXPECT_EQ(largest_free(), 128 * 64 - 0x1000 - 1);
    size_t near = near_available();
    // The near heap shrinks in proportion to memory, 48 KB at 640 KB: 49152 * 128 / 640 gives 9830
    // bytes. With all but 10 reserved, a request for 11 must fail.
    EXPECT_EQ(near, 48u * 1024 * 128 / 640);
    EXPECT_TRUE(near_reserve(near - 10));
    EXPECT_FALSE(near_reserve(11));
    near_release(near - 10);
    EXPECT_EQ(near_available(), near);
}

}  // namespace
}  // namespace pc::dos
