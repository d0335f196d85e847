// The viewer program started headless without a file argument: the file
// menu of the current directory, driven by a key script and read back from
// text snapshots, as a user at the command line would run it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/viewer/common/program_run.h"

namespace kavo::test {
namespace {

class MenuRun : public ProgramRun {
protected:
    bool needs_imagemagick() const override { return false; }
};

std::string starts(const std::vector<std::string>& rows, std::size_t row, std::size_t length) {
    return row < rows.size() ? rows[row].substr(0, length) : std::string();
}

TEST_F(MenuRun, ListsThePictureFilesAndWritesASlideFile) {
    for (const char* name : {"A.GIF", "BIRD.GIF", "BOAT.GIF", "CAT.PCX", "README.TXT"}) write_file(name, "x");
    // Tag BOAT and A, snapshot, write SHOW.SLD, leave.
    EXPECT_EQ(run("bb a {snap menu.txt}{Alt+S}show{Enter}{snap saved.txt}{Esc}"), 0);
    const std::vector<std::string> menu = rows("menu.txt");
    ASSERT_EQ(menu.size(), 25u);
    EXPECT_EQ(starts(menu, 0, 20), "1024K VESA 256 Color") << "the default board's VESA BIOS rebuilt the lists";
    EXPECT_EQ(starts(menu, 2, 18), "A.GIF           0K");
    EXPECT_EQ(starts(menu, 3, 8), "BIRD.GIF");
    EXPECT_EQ(starts(menu, 4, 8), "BOAT.GIF");
    EXPECT_EQ(starts(menu, 5, 7), "CAT.PCX");
    for (const std::string& row : menu) EXPECT_EQ(row.find("README"), std::string::npos) << row;
    EXPECT_EQ(starts(menu, 23, 15), "SPACE=Tag/UnTag");
    EXPECT_EQ(starts(rows("saved.txt"), 22, 22), "File saved as show.SLD");
    EXPECT_EQ(read("SHOW.SLD").substr(0, 4), "d 5\n");
    EXPECT_NE(read("SHOW.SLD").find("\nBOAT.GIF\nA.GIF\n"), std::string::npos);
}

TEST_F(MenuRun, EmptyDirectoryAndEnterLeaves) {
    write_file("README.TXT", "x");
    EXPECT_EQ(run("{snap menu.txt}{Enter}"), 0);
    EXPECT_EQ(starts(rows("menu.txt"), 22, 15), "No files found.");
}

}  // namespace
}  // namespace kavo::test
