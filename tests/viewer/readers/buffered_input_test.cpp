/*
 * Checks buffered byte reading and the PackBits decoder built on it. The functions share one
 * global read buffer and are not passed a source, so each test attaches its own input before the
 * first read. Bytes then come out singly through get_byte, in blocks through read_bytes or
 * unpacked through PackBitsInput, all from the same position. Most buffers are smaller than the
 * data, so that reads cross refills.
 */
#include "viewer/readers/buffered_input.h"

#include <gtest/gtest.h>

#include "tests/viewer/readers/lzw_support.h"

namespace kavo {
namespace {

TEST(BufferedInput, LastByteCarriesTheEndMarkAndEveryLaterCallToo) {
    // The sizes lie below, at and above the 3 bytes of the file. At 3 the buffer runs empty
    // exactly where the file ends, and the mark must still come with the last byte, not one call
    // later.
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
        // The mark sets the sign bit of a 16-bit value, so a caller can also test for the end with
        // a signed comparison.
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
    // The buffer still holds 1 to 5 here. The 12 bytes are those 5, a full refill of 6 to 11, and
    // the 12 from the next one, which leaves 13 for get_byte.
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

TEST(BufferedInput, PackBitsRunsGoOnAcrossCallsUnlessTheRunIsEnded) {
    // A literal of 4 (1 2 3 4), a no-op, 3 repeats of 9, a literal of 2 (5 6).
    const std::vector<uint8_t> runs{3, 1, 2, 3, 4, 128, 254, 9, 1, 5, 6};
    struct Case {
        bool end_runs;
        std::vector<uint8_t> first, second;
    };
    // With the run left open, the second read gets the 4 still due from the literal and two of the
    // three 9s. Ending the run drops that 4, so the second read starts at the next packet and gets
    // three 9s.
    for (const Case& c : {Case{false, {1, 2, 3}, {4, 9, 9}}, Case{true, {1, 2, 3}, {9, 9, 9}}}) {
        SCOPED_TRACE(c.end_runs);
        test::MemoryFile f;
        f.bytes = runs;
        f.attach(4);
        PackBitsInput in;
        std::vector<uint8_t> row(3);
        EXPECT_TRUE(in.read(row));
        EXPECT_EQ(row, c.first);
        if (c.end_runs) {
            EXPECT_TRUE(in.end_run());
        }
        EXPECT_TRUE(in.read(row));
        EXPECT_EQ(row, c.second);
    }
    // Dropped bytes are decoded and passed over; a run cut by the end of
    // the file leaves zeros and a false.
    test::MemoryFile f;
    f.bytes = runs;
    f.attach(4);
    PackBitsInput in;
    std::vector<uint8_t> row(2);
    // The packets hold 9 bytes in all: 1 and 2 are stored, the next 6 (3 4 9 9 9 5) are dropped,
    // and only the final 6 is left for the read after it.
    EXPECT_TRUE(in.read(row, 6));
    EXPECT_EQ(row, (std::vector<uint8_t>{1, 2}));
    // Filled with 0xFF so that the zeros checked below must have been written by the failing read.
    row.assign(3, 0xFF);
    EXPECT_FALSE(in.read(row));
    EXPECT_EQ(row, (std::vector<uint8_t>{6, 0, 0}));
    EXPECT_TRUE(in.end_run());
}

TEST(BufferedInput, EndingALiteralFailsWhenItsBytesAreNotInTheFile) {
    test::MemoryFile f;
    f.bytes = {5, 1, 2, 3};  // promises 6 bytes, holds 3
    f.attach(8);
    PackBitsInput in;
    std::vector<uint8_t> row(2);
    EXPECT_TRUE(in.read(row));
    // Two of the 6 promised bytes are read, so 4 are still due, but the file holds only 1 more.
    EXPECT_FALSE(in.end_run());
}

}  // namespace
}  // namespace kavo
