// sizemend in process: which files it corrects, which it leaves alone and
// with what message; a repaired file differs only in the screen size and
// keeps its host name and permissions.
#include <gtest/gtest.h>

#include <functional>

#include "pc/services/dos_stream.h"
#include "sizemend/sizemend.h"
#include "tests/pc/services/file_size_limit.h"
#include "tests/tools/tool_fixture.h"

namespace tools::test {
namespace {

// GIF stores numbers low byte first: 640 is 0x0280 and becomes 80 02.
std::string le16(uint16_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }

// A GIF file: a screen of sw x sh with a two-colour table whose entries
// hold commas, `blocks` between it and the first image, an image of iw x ih.
std::string gif(uint16_t sw, uint16_t sh, const std::string& blocks, uint16_t iw, uint16_t ih) {
    // 0x80 announces a global colour table, and its low bits of 0 mean two entries of 3 bytes. The
    // explicit lengths keep the zero bytes in the strings. The header's 13 bytes and the table's 6
    // put the first block at offset 19.
    std::string g = "GIF89a" + le16(sw) + le16(sh) + std::string("\x80\x00\x00", 3) + std::string(",,,\0\0\0", 6) + blocks;
    // A comma starts an image descriptor: position 3,4, the size, and a flags byte. Then follow
    // the code size 2, a sub-block of 2 data bytes, its terminator 0 and the trailer 0x3B.
    g += "," + le16(3) + le16(4) + le16(iw) + le16(ih) + std::string("\x00\x02\x02\x4C\x01\x00\x3B", 7);
    return g;
}

std::string with_screen(std::string g, uint16_t w, uint16_t h) {
    // The screen width and height are the 4 bytes right after the 6-byte signature.
    g.replace(6, 4, le16(w) + le16(h));
    return g;
}

// The extensions hold commas in their data, so the image is found only by stepping over sub-blocks
// by their lengths, not by looking for the next comma.
const std::string kComment = std::string("\x21\xFE\x05", 3) + "a,b,c" + std::string(1, '\0');
const std::string kApplication =
    std::string("\x21\xFF\x0B", 3) + "NETSCAPE2.0" + std::string("\x03\x01,\x00\x02,,\x00", 8);

class Sizemend : public ToolTest {};

TEST_F(Sizemend, CorrectsTheScreenSizeOrSaysWhyNot) {
    struct Case {
        const char* what;
        std::string before;
        const char* argument;
        std::string message;
        int code;
        std::string after;  // empty: the file is left as it was
    };
    const std::string cat = gif(640, 480, "", 320, 200);
    const std::string in_blocks = gif(640, 480, kComment + kApplication, 320, 200);
    // Header and colour table without any block, the base for the cases that break off or go wrong
    // later.
    const std::string header_only = cat.substr(0, 19);
    // A screen that is too small is corrected just like one that is too large. The files that are
    // not valid break off or go wrong at successive stages: signature, header, colour table,
    // extension, image descriptor, and the search for an image.
    const Case cases[] = {
        {"a larger screen", cat, "cat", "CAT.GIF corrected.", 0, with_screen(cat, 320, 200)},
        {"named with its extension", cat, "cat.gif", "CAT.GIF corrected.", 0, with_screen(cat, 320, 200)},
        {"a smaller screen", gif(100, 50, "", 320, 200), "cat", "CAT.GIF corrected.", 0, gif(320, 200, "", 320, 200)},
        {"only the width differs", gif(320, 480, "", 320, 200), "cat", "CAT.GIF corrected.", 0,
         gif(320, 200, "", 320, 200)},
        {"sizes that match", gif(320, 200, "", 320, 200), "CAT", "CAT.GIF was OK.", 0, ""},
        {"commas in a comment and an application block", in_blocks, "cat", "CAT.GIF corrected.", 0,
         with_screen(in_blocks, 320, 200)},
        {"no GIF signature", "GIF88a" + cat.substr(6), "cat", "CAT.GIF is not a valid GIF file", 255, ""},
        {"another format", std::string("\x89PNG\r\n\x1a\n,,,,,,,,,,,,,,,,,", 25), "cat", "CAT.GIF is not a valid GIF file",
         255, ""},
        {"shorter than a header", "GIF89a" + le16(640), "cat", "CAT.GIF is not a valid GIF file", 255, ""},
        {"cut inside the colour table", cat.substr(0, 15), "cat", "CAT.GIF is not a valid GIF file", 255, ""},
        {"cut inside an extension", header_only + kComment.substr(0, 5), "cat", "CAT.GIF is not a valid GIF file", 255,
         ""},
        {"cut inside the image descriptor", header_only + ",\x03\x00\x04", "cat", "CAT.GIF is not a valid GIF file", 255,
         ""},
        {"no image before the trailer", header_only + kComment + "\x3B", "cat", "CAT.GIF is not a valid GIF file", 255,
         ""},
        {"an unknown block", header_only + std::string(1, '\0') + cat.substr(19), "cat",
         "CAT.GIF is not a valid GIF file", 255, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir_.write("cat.gif", c.before);
        std::filesystem::permissions(dir_ / "cat.gif", std::filesystem::perms(0640));
        const ino_t inode = inode_of("cat.gif");
        const Outcome r = run(sizemend::run, {c.argument});
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.lines, std::vector<std::string>{c.message});
        // Comparing the whole directory also shows that no work file is left and that the host
        // name stays in small letters, although the message says CAT.GIF.
        EXPECT_EQ(files(), (Files{{"cat.gif", c.after.empty() ? c.before : c.after}}));
        EXPECT_EQ(mode_of("cat.gif"), 0640u);
        if (c.after.empty()) {
            EXPECT_EQ(inode_of("cat.gif"), inode) << "a file left alone is not rewritten";
        }
        std::filesystem::remove(dir_ / "cat.gif");
    }
}

TEST_F(Sizemend, FilesThatCannotBeWrittenAreLeftAsTheyWere) {
    // Twenty sub-blocks of 255 commas, the longest a length byte allows, bring the file to more
    // than 5000 bytes, well over the limit of 1000 used below.
    std::string long_comment = "\x21\xFE";
    for (int i = 0; i < 20; ++i) long_comment += "\xFF" + std::string(255, ',');
    const std::string big = gif(640, 480, long_comment + std::string(1, '\0'), 320, 200);
    struct Case {
        const char* what;
        std::function<void()> make;
        // Runs after the file is made and the directory recorded, so the size limit does not hit
        // the test's own write.
        std::function<void()> during;
        Outcome expected;
    };
    std::unique_ptr<pc::testing::FileSizeLimit> limit;
    const Case cases[] = {
        {"missing", [] {}, {}, {255, {"Can't open CAT.GIF"}}},
        {"read-only",
         [&] {
             dir_.write("CAT.GIF", big);
             std::filesystem::permissions(dir_ / "CAT.GIF", std::filesystem::perms(0444));
         },
         {}, {255, {"Can't open CAT.GIF"}}},
        {"a full disk", [&] { dir_.write("CAT.GIF", big); },
         [&] { limit = std::make_unique<pc::testing::FileSizeLimit>(1000); },
         {255, {"File error, disk probably full"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        const Files before = files();
        if (c.during) c.during();
        const Outcome r = run(sizemend::run, {"cat"});
        // Lifted before the checks and before the next case.
        limit.reset();
        EXPECT_EQ(r.code, c.expected.code);
        EXPECT_EQ(r.lines, c.expected.lines);
        EXPECT_EQ(files(), before);
        // Removing a file needs write permission on the directory, not on the file, so the
        // read-only one goes too.
        for (const auto& e : std::filesystem::directory_iterator(dir_.path())) std::filesystem::remove(e.path());
    }
}

// The fixture supplies the program name itself, so the tool sees argument counts of 1 and 3. With
// too many arguments it shows the usage as well, instead of working on the first.
TEST_F(Sizemend, WrongNumberOfArgumentsShowsTheUsage) {
    const std::vector<std::string> usage{"Fixes GIF files where image and screen sizes conflict.",
                                         "Format: sizemend [path]filename[.ext]"};
    const Outcome none = run(sizemend::run, {});
    EXPECT_EQ(none.code, 255);
    EXPECT_EQ(none.lines, usage);
    const Outcome two = run(sizemend::run, {"a", "b"});
    EXPECT_EQ(two.code, 255);
    EXPECT_EQ(two.lines, usage);
}

}  // namespace
}  // namespace tools::test
