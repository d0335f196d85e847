// The viewer program run headless in a temporary directory, as a user at the
// command line would run it: pictures made there by ImageMagick, a key
// script, and the snapshots read back (PNG through ImageMagick, text as rows).
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/viewer/common/peer_pictures.h"

namespace kavo::test {

// A snapshot read back: 0xRRGGBB, rows top down.
struct Snapshot {
    int width = 0, height = 0;
    std::vector<uint32_t> rgb;
    std::vector<uint32_t> row(int y) const {
        const auto begin = rgb.begin() + static_cast<std::ptrdiff_t>(y) * width;
        return {begin, begin + width};
    }
    uint32_t at(int x, int y) const { return rgb[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)]; }
};

class ProgramRun : public ::testing::Test {
protected:
    // Whether the tests need ImageMagick to make and read pictures.
    virtual bool needs_imagemagick() const { return true; }

    void SetUp() override {
        program_ = std::filesystem::path(KAVO_BINARY_DIR) / "programs" / "kavo";
        if (!std::filesystem::exists(program_)) GTEST_SKIP() << "the kavo program is not built";
        if (needs_imagemagick() && !have_tool(imagemagick().c_str())) GTEST_SKIP() << "ImageMagick is needed";
        std::string pattern = (std::filesystem::temp_directory_path() / "kavo-run-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    }

    // Runs a shell command in the test directory, its output dropped (or
    // written to `output`); its exit status.
    int shell(const std::string& command, const std::string& output = "/dev/null") const {
        // The screen a run leaves is kept in the test directory, never in
        // the user's own state folder.
        const std::string line = "cd '" + dir_.string() + "' && XDG_STATE_HOME='" + (dir_ / "state").string() +
                                 "' " + command + " >" + output + " 2>/dev/null";
        const int status = std::system(line.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Makes a picture with ImageMagick.
    void make(const std::string& arguments, const std::string& name) const {
        ASSERT_EQ(shell(imagemagick() + " " + arguments + " " + name), 0);
    }
    // The program's exit code for a run with the key script and arguments
    // (host options first, then the program's own).
    int run(const std::string& keys, const std::string& arguments = "") const {
        return shell("'" + program_.string() + "' --headless --keys '" + keys + "' " + arguments);
    }
    // The same with what the program wrote on its console.
    int run(const std::string& keys, const std::string& arguments, std::string& console) const {
        const int code = shell("'" + program_.string() + "' --headless --keys '" + keys + "' " + arguments,
                               "console.out");
        console = read("console.out");
        return code;
    }
    Snapshot snapshot(const std::string& png) const {
        Snapshot p;
        if (shell(imagemagick() + " " + png + " -depth 8 " + png + ".ppm") != 0) return p;
        std::ifstream in(dir_ / (png + ".ppm"), std::ios::binary);
        std::string magic;
        int max = 0;
        in >> magic >> p.width >> p.height >> max;
        in.get();
        std::vector<unsigned char> bytes(std::istreambuf_iterator<char>(in), {});
        if (magic != "P6" || bytes.size() < static_cast<std::size_t>(p.width * p.height * 3)) return Snapshot{};
        for (std::size_t i = 0; i + 2 < bytes.size(); i += 3) {
            p.rgb.push_back(uint32_t{bytes[i]} << 16 | uint32_t{bytes[i + 1]} << 8 | bytes[i + 2]);
        }
        return p;
    }
    void write_file(const std::string& name, const std::string& bytes) const {
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
    }
    std::string read(const std::string& name) const {
        std::ifstream in(dir_ / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // The rows of a text snapshot.
    std::vector<std::string> rows(const std::string& name) const {
        std::ifstream in(dir_ / name);
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(dir_ / name); }

    std::filesystem::path program_;
    std::filesystem::path dir_;
};

}  // namespace kavo::test
