// Shared set-up for the display tests: every test starts from the built-in
// mode block and fresh records, and puts them back afterwards.
#pragma once
#include <gtest/gtest.h>

#include "tests/viewer/common/viewer_machine.h"
#include "viewer/display/chipset.h"
#include "viewer/display/font.h"
#include "viewer/display/modes.h"
#include "viewer/display/palette.h"
#include "viewer/display/surface.h"
#include "viewer/readers/show_file.h"
#include "viewer/runtime/settings.h"

namespace kavo::test {

class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        pristine_mode_block();
        reset_records();
    }
    void TearDown() override {
        restore_mode_block();
        reset_records();
    }

    static void reset_records() { reset_viewer_records(); }

    static void picture(uint16_t width, uint16_t height) {
        image_header.width = width;
        image_header.height = height;
    }
};

}  // namespace kavo::test
