// The tools run as a user runs them, in a temporary directory: ckavo
// configures a copy of the built viewer, which then starts with the new mode
// lists; sizemend repairs a GIF file that peer tools then read with the
// image's size.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/viewer/common/program_run.h"

namespace tools::test {
namespace {

class ToolsRun : public kavo::test::ProgramRun {
protected:
    bool needs_imagemagick() const override { return false; }

    // Runs a built tool in the test directory; its exit code.
    int tool(const std::string& name, const std::string& arguments, std::string& console) const {
        const std::filesystem::path path = std::filesystem::path(KAVO_BINARY_DIR) / "programs" / name;
        const int code = shell("'" + path.string() + "' " + arguments, "console.out");
        console = read("console.out");
        return code;
    }
    // The menu's first two rows when `program` starts on the plain VGA board.
    std::vector<std::string> menu_rows(const std::string& program) const {
        if (shell("'" + program + "' --headless --board vga --keys '{snap menu.txt}{Esc}'") != 0) return {};
        std::vector<std::string> all = rows("menu.txt");
        all.resize(std::min<size_t>(all.size(), 2));
        for (std::string& row : all) row.erase(row.find_last_not_of(' ') + 1);
        return all;
    }
};

TEST_F(ToolsRun, ConfiguredViewerStartsWithTheNewModes) {
    const std::filesystem::path copy = dir_ / "kavo.exe";
    std::filesystem::copy_file(program_, copy);
    std::filesystem::permissions(copy, std::filesystem::perms(0750));
    std::filesystem::copy_file(std::filesystem::path(KAVO_SOURCE_DIR) / "config/boards/vga.cfg", dir_ / "vga.cfg");
    write_file("A.GIF", "x");
    const std::vector<std::string> builtin = menu_rows(copy.string());
    ASSERT_EQ(builtin.size(), 2u);
    EXPECT_EQ(builtin[1], "320x200   640x350   640x400   640x480   800x600   1024x768");

    std::string console;
    ASSERT_EQ(tool("ckavo", "", console), 0) << console;
    EXPECT_NE(console.find("Configuring kavo.exe with vga.cfg\n"), std::string::npos) << console;
    EXPECT_EQ(menu_rows(copy.string()),
              (std::vector<std::string>{"256K GENERIC 256 Color              *.* FILES", "320x200"}));
    struct stat st {};
    ASSERT_EQ(::stat(copy.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0750u);
    EXPECT_EQ(st.st_size, static_cast<off_t>(std::filesystem::file_size(program_)));
}

TEST_F(ToolsRun, RepairedGifHasTheImageSizeForPeerTools) {
    if (!kavo::test::have_tool(kavo::test::imagemagick().c_str()) || !kavo::test::have_tool("giftext")) {
        GTEST_SKIP() << "ImageMagick and giftext are needed";
    }
    make("-size 320x200 gradient:red-blue -colors 16", "cat.gif");
    std::string good = read("cat.gif");
    std::string broken = good;
    broken.replace(6, 4, std::string("\x80\x02\xE0\x01", 4));  // 640 x 480
    write_file("cat.gif", broken);
    std::string console;
    EXPECT_EQ(tool("sizemend", "cat", console), 0);
    EXPECT_EQ(console, "CAT.GIF corrected.\n");
    EXPECT_EQ(read("cat.gif"), good);
    ASSERT_EQ(shell("giftext cat.gif", "giftext.out"), 0);
    EXPECT_NE(read("giftext.out").find("Screen Size - Width = 320, Height = 200."), std::string::npos);
    ASSERT_EQ(shell("identify-im6.q16 -format '%W %H' cat.gif", "identify.out"), 0);
    EXPECT_EQ(read("identify.out"), "320 200");
    EXPECT_EQ(tool("sizemend", "CAT.GIF", console), 0);
    EXPECT_EQ(console, "CAT.GIF was OK.\n");
}

}  // namespace
}  // namespace tools::test
