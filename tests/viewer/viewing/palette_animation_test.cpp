// Palette animation: rotation through the DAC and the palette registers,
// the keys that end, pause and pace it, and the time limit.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "pc/services/dos.h"
#include "pc/services/timer.h"
#include "tests/viewer/viewing/palette_fixture.h"

namespace kavo::test {
namespace {

constexpr double kFrameMs = 1000.0 / 70;  // one vertical retrace of the board
constexpr uint16_t kEnter = 13;
constexpr uint16_t kEscape = 27;
constexpr uint16_t kSpace = 32;
constexpr uint16_t extended(int16_t scan) { return static_cast<uint16_t>(scan << 8); }

void type(uint16_t key) { pc::type_key(static_cast<uint8_t>(key & 0xFF), static_cast<uint8_t>(key >> 8)); }

class Animation : public PaletteScreen {
protected:
    // Watches a value of the adapter at every wait and notes the virtual
    // time of each change (a palette step); `then` runs after each change.
    template <typename Read>
    void watch(Read read, std::function<void(std::size_t changes)> then) {
        host_.on_idle = [this, read, then, last = read()]() mutable {
            const auto now = read();
            if (now == last) return;
            last = now;
            steps_.push_back(host_.now);
            then(steps_.size());
        };
    }
    void watch_dac(std::function<void(std::size_t)> then) {
        watch([] { return dac(1); }, std::move(then));
    }
    // The block start the DAC shows: entries 1 to 20 are those of the
    // picture's palette from there on. 0 when there is none.
    int shown_block(const ColorMap& palette) const {
        for (int b = 1; b + 20 < 256; ++b) {
            bool all = true;
            for (int i = 1; i <= 20 && all; ++i) all = dac(static_cast<uint8_t>(i)) == dac_of(palette[static_cast<std::size_t>(b + i)]);
            if (all) return b;
        }
        return 0;
    }
    // The speed (retraces per step) of the steps from change `from` on.
    int speed_between(std::size_t from, std::size_t to) const {
        const double ms = static_cast<double>(steps_[to] - steps_[from]) / static_cast<double>(to - from);
        return static_cast<int>(std::lround(ms / kFrameMs));
    }

    std::vector<uint64_t> steps_;
};

TEST_F(Animation, EscapeLeavesTheRotatedColoursButNotInThePalette) {
    screen_256();
    const ColorMap palette = distinct_palette();
    shown_with(palette);
    watch_dac([](std::size_t n) {
        if (n == 5) type(kEscape);
    });
    EXPECT_EQ(animate_palette(0, 1), ANIMATION_ESCAPE);
    const int block = shown_block(palette);
    EXPECT_GE(block, 5);
    EXPECT_EQ(dac(0), (std::array<uint8_t, 3>{0, 0, 0}));
    EXPECT_EQ(pixel_color(3), scanned(palette[static_cast<std::size_t>(block + 3)]));
    EXPECT_EQ(palette_state.current_palette, palette);
    load_palette();  // the next load brings the picture's own colours back
    EXPECT_EQ(dac(1), dac_of(palette[1]));
}

TEST_F(Animation, EnterKeepsTheColoursShownAsThePalette) {
    screen_256();
    const ColorMap palette = distinct_palette();
    shown_with(palette);
    watch_dac([](std::size_t n) {
        if (n == 3) type(kEnter);
    });
    EXPECT_EQ(animate_palette(0, 2), 0);
    const int block = shown_block(palette);
    ASSERT_GE(block, 3);
    EXPECT_EQ(palette_state.current_palette[0], (Rgb{}));
    for (uint8_t i = 1; i < 200; ++i) {
        const Rgb c = palette[static_cast<std::size_t>(block + i)];
        EXPECT_EQ(palette_state.current_palette[i],
                  (Rgb{static_cast<uint8_t>(c.red & 0xFC), static_cast<uint8_t>(c.green & 0xFC),
                       static_cast<uint8_t>(c.blue & 0xFC)}));
    }
    EXPECT_EQ(palette_state.saved_palette, palette);
    restore_palette();
    EXPECT_EQ(dac(1), dac_of(palette[1]));
}

TEST_F(Animation, SpeedKeys) {
    screen_256();
    shown_with(distinct_palette());
    struct Phase {
        uint16_t key;  // typed as the phase begins
        int speed;     // retraces per step in the phase
    };
    const std::vector<Phase> phases = {
        {0, 8},
        {extended(SCAN_PGDN), 18},
        {extended(SCAN_UP), 17},
        {extended(SCAN_PGUP), 7},
        {extended(SCAN_PGUP), 1},  // at least 1
        {extended(SCAN_UP), 1},    // stays 1
        {extended(SCAN_DOWN), 2},
    };
    // Each phase: the step during which its key is read, then three steps
    // at its speed.
    constexpr std::size_t kStepsPerPhase = 4;
    watch_dac([&](std::size_t n) {
        if (n % kStepsPerPhase != 0) return;
        const std::size_t next = n / kStepsPerPhase;
        type(next < phases.size() ? phases[next].key : kEscape);
    });
    EXPECT_EQ(animate_palette(0, 8), ANIMATION_ESCAPE);
    ASSERT_GE(steps_.size(), phases.size() * kStepsPerPhase);
    // A key typed at change 4p is read after the next step, so changes 4p + 1
    // to 4p + 4 are apart by the phase's speed.
    for (std::size_t p = 0; p < phases.size(); ++p) {
        const std::size_t first = p * kStepsPerPhase;  // change 4p + 1
        EXPECT_EQ(speed_between(first, first + 3), phases[p].speed) << "phase " << p;
    }
}

TEST_F(Animation, SpacePausesAndTheNextKeyOnlyResumes) {
    screen_256();
    shown_with(distinct_palette());
    uint64_t paused_at = 0;
    watch_dac([&](std::size_t n) {
        if (n == 2) {
            type(kSpace);
            paused_at = host_.now;
        }
        if (n == 6) type(kEscape);
    });
    const auto resume = host_.on_idle;
    host_.on_idle = [&, resume] {
        resume();
        if (paused_at != 0 && host_.now == paused_at + 200) type(kEscape);  // resumes, not acted on
    };
    EXPECT_EQ(animate_palette(0, 1), ANIMATION_ESCAPE);
    ASSERT_GE(steps_.size(), 6u);
    // The step during which Space came in, then nothing until the next key.
    EXPECT_LT(steps_[2], paused_at + 20);
    EXPECT_GE(steps_[3], paused_at + 200);
    EXPECT_LT(steps_[3], paused_at + 200 + 20);
}

TEST_F(Animation, ASlideDelayEndsItWhenMoreWholeSecondsHavePassed) {
    screen_256();
    shown_with(distinct_palette());
    const uint32_t start_seconds = pc::seconds_of_day();
    const uint64_t start = host_.now;
    EXPECT_EQ(animate_palette(3, 8), 0);
    EXPECT_EQ(pc::seconds_of_day() - start_seconds, 4u);
    EXPECT_GT(host_.now - start, 3000u);
    EXPECT_LT(host_.now - start, 4200u);
    EXPECT_EQ(palette_state.current_palette, distinct_palette());
}

TEST_F(Animation, WithoutMemoryNothingChanges) {
    screen_256();
    shown_with(distinct_palette());
    uint16_t segment = 0, largest = 0;
    ASSERT_EQ(pc::dos::allocate(pc::dos::largest_free(), segment, largest), 0);
    const auto registers = palette_state.ega_registers;
    EXPECT_EQ(animate_palette(0, 8), NO_MEMORY);
    pc::dos::release(segment);
    EXPECT_EQ(dac(1), dac_of(distinct_palette()[1]));
    EXPECT_EQ(palette_state.ega_registers, registers);
    EXPECT_EQ(host_.now, 0u);  // not a single wait
}

TEST_F(Animation, OnThe8514AdapterTheColoursKeepEightBits) {
    boot("8514");
    settings.color256 = 1;
    ASSERT_EQ(set_video_mode(8514, 1, 0, 0), 0);  // 640 x 480 on the adapter
    ASSERT_EQ(surface.adapter_interface, 1);
    screen_mode.screen_width = 640;
    screen_mode.screen_height = 480;
    screen_mode.bytes_per_line = 640;
    screen_mode.bytes_per_pixel = 1;
    screen_mode.line_limit = 480;
    screen_mode.dac_palette = 1;
    image_header.color_count = 256;
    image_header.map_count = 1;
    for (uint16_t x = 0; x < 256; ++x) surface.line_buffer[x] = static_cast<uint8_t>(x);
    ASSERT_EQ(put_line(kWindowSegment, 0, 0, 0, 256, 0), 0);
    const ColorMap palette = distinct_palette();
    shown_with(palette);
    auto rgb = [](Rgb c) { return uint32_t{c.red} << 16 | uint32_t{c.green} << 8 | c.blue; };
    ASSERT_EQ(pixel_color(5), rgb(palette[5]));

    watch([] { return pixel_color(1); }, [](std::size_t n) {
        if (n == 3) type(kEscape);
    });
    EXPECT_EQ(animate_palette(0, 1), ANIMATION_ESCAPE);
    int block = 0;
    while (block < 200 && pixel_color(1) != rgb(palette[static_cast<std::size_t>(block + 1)])) ++block;
    ASSERT_GE(block, 3);
    EXPECT_EQ(pixel_color(0), 0u);
    for (uint8_t i = 1; i < 50; ++i) EXPECT_EQ(pixel_color(i), rgb(palette[static_cast<std::size_t>(block + i)])) << int{i};
}

// ---- Register use ----

class RegisterAnimation : public Animation {
protected:
    void SetUp() override {
        Animation::SetUp();
        screen_16_registers();
        shown_with_registers(picture_);
    }
    // The register value r shows at block start b: register 0 black, the
    // others from the bytes 0, the picture's registers, 0 to 14.
    uint8_t rotated(int b, int r) const {
        const int byte = b + r;
        if (byte == 0) return 0;
        if (byte <= 16) return picture_[static_cast<std::size_t>(byte - 1)];
        return static_cast<uint8_t>(byte - 17);
    }
    int shown_block() const {
        for (int b = 0; b <= 16; ++b) {
            bool all = true;
            for (int r = 1; r < 16 && all; ++r) all = palette_register(static_cast<uint8_t>(r)) == rotated(b, r);
            if (all) return b;
        }
        return -1;
    }

    const std::array<uint8_t, 16> picture_ = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                              0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
};

TEST_F(RegisterAnimation, EscapeLeavesTheRegistersOnTheScreenOnly) {
    watch([] { return palette_register(2); }, [](std::size_t n) {
        if (n == 3) type(kEscape);
    });
    EXPECT_EQ(animate_palette(0, 1), ANIMATION_ESCAPE);
    const int block = shown_block();
    EXPECT_GE(block, 3);
    EXPECT_EQ(palette_register(0), 0);
    for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(palette_state.ega_registers[i], picture_[i]) << i;
    load_palette();
    EXPECT_EQ(palette_register(6), 0x14);
}

TEST_F(RegisterAnimation, EnterKeepsTheRegistersAndTheirColours) {
    watch([] { return palette_register(2); }, [](std::size_t n) {
        if (n == 4) type(kEnter);
    });
    EXPECT_EQ(animate_palette(0, 1), 0);
    const int block = shown_block();
    ASSERT_GE(block, 4);
    for (uint8_t r = 1; r < 16; ++r) {
        EXPECT_EQ(palette_state.ega_registers[r], rotated(block, r)) << int{r};
        EXPECT_EQ(palette_state.current_palette[r], ega_to_rgb(rotated(block, r))) << int{r};
    }
    restore_palette();
    EXPECT_EQ(palette_register(6), 0x14);
}

}  // namespace
}  // namespace kavo::test
