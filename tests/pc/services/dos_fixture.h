// Set-up of the DOS tests: a temporary directory with c/ as drive C:, z/ as
// the data drive Z: and outside/ as drive D:, and helpers that search and
// read through the DOS calls.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "pc/machine.h"
#include "pc/services/dos.h"
#include "tests/pc/services/temp_dir.h"

namespace pc::testing {

class DosTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(tmp / "c");
        std::filesystem::create_directories(tmp / "z");
        std::filesystem::create_directories(tmp / "outside");
        MachineConfig config;
        config.start_dir = tmp / "c";
        config.data_dir = tmp / "z";
        config.drives.push_back({'D', tmp / "outside"});
        std::string error;
        ASSERT_TRUE(boot_services(config, error)) << error;
    }
    void TearDown() override { dos::reset(640); }

    // Every name a search gives, with its attributes.
    std::set<std::string> search(const char* spec, uint8_t attrs) {
        std::set<std::string> names;
        dos::FindData f;
        for (int16_t err = dos::find_first(spec, attrs, f); err == dos::kOk; err = dos::find_next(f)) {
            names.insert(std::string(f.name) + ((f.attr & dos::kDirectory) ? "/" : "") +
                         ((f.attr & dos::kHidden) ? "h" : ""));
        }
        return names;
    }

    std::string read_all(const char* path) {
        uint16_t h = 0;
        if (dos::open(path, dos::kOpenRead, h) != dos::kOk) return "<not opened>";
        std::string text;
        uint8_t buf[7];
        uint16_t n = 0;
        while (dos::read(h, buf, n) == dos::kOk && n > 0) text.append(reinterpret_cast<char*>(buf), n);
        dos::close(h);
        return text;
    }

    TempDir tmp;
};

}  // namespace pc::testing
