#include "viewer/readers/buffered_input.h"

#include <gtest/gtest.h>

#include "tests/viewer/readers/lzw_support.h"

namespace kavo {
namespace {

TEST(BufferedInput, LastByteCarriesTheEndMarkAndEveryLaterCallToo) {
    for (const size_t buffer_size : {1, 2, 3, 100}) {
        SCOPED_TRACE(buffer_size);
        test::MemoryFile f;
        f.bytes = {10, 20, 30};
        f.attach(buffer_size);
        EXPECT_EQ(get_byte(), 10);
        EXPECT_EQ(get_byte(), 20);
        EXPECT_EQ(get_byte(), kEndMark | 30);
        EXPECT_EQ(get_byte(), kEndMark);
        EXPECT_EQ(get_byte(), kEndMark);
        EXPECT_LT(static_cast<int16_t>(get_byte()), 0);
    }
}

TEST(BufferedInput, RefillRemembersTheFileOffsetOfTheBuffer) {
    test::MemoryFile f;
    f.bytes = {1, 2, 3, 4, 5, 6, 7};
    f.attach(3);
    EXPECT_EQ(read_buffer.start_offset, 0u);
    get_byte();
    get_byte();
    get_byte();  // empties the buffer: the next three bytes come in at once
    EXPECT_EQ(read_buffer.start_offset, 3u);
    EXPECT_EQ(read_buffer.count, 3);
    EXPECT_EQ(get_byte(), 4);
}

TEST(BufferedInput, ReadBytesTakesTheBufferThenRefillsUntilDoneOrEndOfFile) {
    test::MemoryFile f;
    for (uint8_t i = 0; i < 20; ++i) f.bytes.push_back(i);
    f.attach(6);
    get_byte();
    std::vector<uint8_t> out(12);
    EXPECT_EQ(read_bytes(out), 12);
    EXPECT_EQ(out.front(), 1);
    EXPECT_EQ(out.back(), 12);
    EXPECT_EQ(get_byte(), 13);
    EXPECT_EQ(read_bytes(out), 6);  // only 6 were left
    EXPECT_EQ(out[5], 19);
    EXPECT_TRUE(is_end(get_byte()));
}

TEST(BufferedInput, NoBufferOrNoSourceReadsAsEndOfFile) {
    attach_read_buffer({}, ByteSource{});
    EXPECT_EQ(refill_read_buffer(), 0);
    EXPECT_EQ(get_byte(), kEndMark);
    std::vector<uint8_t> out(4);
    EXPECT_EQ(read_bytes(out), 0);
}

}  // namespace
}  // namespace kavo
