// The small tools run in process on the virtual PC, drive C: a temporary
// directory: their exit code, their console lines, and the host files
// before and after.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <initializer_list>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/common/run.h"
#include "pc/core/host.h"
#include "pc/machine.h"
#include "pc/services/console.h"
#include "tests/pc/services/temp_dir.h"

namespace tools::test {

struct Outcome {
    int code = 0;
    std::vector<std::string> lines;  // what the tool wrote on the console
};

// Every host file of a directory: name -> bytes.
using Files = std::map<std::string, std::string>;

class ToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        pc::MachineConfig config;
        config.start_dir = dir_.path();
        config.data_dir = data_.path();
        std::string error;
        ASSERT_TRUE(pc::boot(config, error)) << error;
    }

    // Runs `program` with the DOS arguments `args`.
    Outcome run(host::ProgramMain program, std::initializer_list<std::string> args) {
        std::vector<std::string> text{"Z:\\TOOL.EXE"};
        text.insert(text.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& s : text) argv.push_back(s.data());
        argv.push_back(nullptr);
        Outcome r;
        ::testing::internal::CaptureStdout();
        try {
            r.code = program(static_cast<int>(text.size()), argv.data());
        } catch (const pc::ProgramExit& e) {
            r.code = e.code;
        }
        pc::console_flush();
        std::istringstream out(::testing::internal::GetCapturedStdout());
        for (std::string line; std::getline(out, line);) r.lines.push_back(line);
        return r;
    }

    Files files() const {
        Files out;
        for (const auto& e : std::filesystem::directory_iterator(dir_.path())) {
            out[e.path().filename().string()] = dir_.read(e.path().filename().string());
        }
        return out;
    }
    mode_t mode_of(const std::string& name) const {
        struct stat st {};
        ::stat((dir_ / name).c_str(), &st);
        return st.st_mode & 07777;
    }
    ino_t inode_of(const std::string& name) const {
        struct stat st {};
        ::stat((dir_ / name).c_str(), &st);
        return st.st_ino;
    }

    pc::testing::TempDir dir_, data_;
};

}  // namespace tools::test
