// Checks the shape of a median-cut result: the colours given each palette
// entry span a box whose centre is the entry, and no two boxes overlap (the
// boxes are shrunk to the colours they hold).
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "viewer/display/color_map.h"

namespace kavo::test {

// words: 15-bit colours; index: the entry each was given; entry(i): the
// palette entry i as it should be the centre of its box (4 * (low + high)
// of each 5-bit component).
inline void expect_boxes(const std::vector<uint16_t>& words, const std::vector<uint8_t>& index,
                         std::size_t n, const std::function<Rgb(std::size_t)>& entry) {
    struct Span {
        std::array<int, 3> low{99, 99, 99}, high{-1, -1, -1};
    };
    std::vector<Span> boxes(n);
    for (std::size_t k = 0; k < words.size(); ++k) {
        ASSERT_LT(index[k], n);
        Span& s = boxes[index[k]];
        const std::array<int, 3> v{words[k] >> 10, (words[k] >> 5) & 31, words[k] & 31};
        for (int a = 0; a < 3; ++a) {
            s.low[a] = std::min(s.low[a], v[a]);
            s.high[a] = std::max(s.high[a], v[a]);
        }
    }
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const Span& s = boxes[i];
        if (s.high[0] < 0) continue;  // no colour was given this entry
        const Rgb centre{static_cast<uint8_t>(4 * (s.low[0] + s.high[0])),
                         static_cast<uint8_t>(4 * (s.low[1] + s.high[1])),
                         static_cast<uint8_t>(4 * (s.low[2] + s.high[2]))};
        EXPECT_EQ(entry(i), centre) << "entry " << i;
        for (std::size_t j = 0; j < i; ++j) {
            bool apart = false;
            for (int a = 0; a < 3; ++a)
                apart = apart || s.high[a] < boxes[j].low[a] || boxes[j].high[a] < s.low[a];
            EXPECT_TRUE(apart) << "boxes " << j << " and " << i << " overlap";
        }
    }
}

}  // namespace kavo::test
