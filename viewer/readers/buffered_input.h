// The buffered byte reader shared by the picture readers.
//
// The framework hands over one read buffer (at most 32767 bytes) and the open
// picture file; `refill_read_buffer` fills the buffer from the file's current
// offset and `get_byte` takes one byte at a time, refilling as the buffer
// empties. The LZW decoder takes its bytes straight out of the same buffer
// and leaves the read position just after the last byte it used.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

namespace kavo {

// Set in a `get_byte` result when the file has ended: the byte that came back
// was the last one of the file (or, on later calls, there was none).
constexpr uint16_t kEndMark = 0x8000;
constexpr uint16_t kReadBufferMax = 32767;

// Where the bytes come from. The product reads the open picture file through
// DOS (`dos_byte_source`); the reader kit and tests read from memory
// (`MemorySource`).
struct ByteSource {
    // Reads up to dst.size() bytes at the current offset into dst; returns
    // the count read (0 at the end of the file or on a read error).
    uint16_t (*read)(void* context, std::span<uint8_t> dst) = nullptr;
    // The current file offset.
    uint32_t (*tell)(void* context) = nullptr;
    // Moves to an offset from the start; false when it cannot.
    bool (*seek)(void* context, uint32_t offset) = nullptr;
    void* context = nullptr;
    // The length of the file in bytes.
    uint32_t (*size)(void* context) = nullptr;
};

// Bytes in memory as a file. Must outlive the ByteSource it hands out.
class MemorySource {
public:
    explicit MemorySource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    ByteSource source() {
        return ByteSource{&MemorySource::read, &MemorySource::tell, &MemorySource::seek, this, &MemorySource::size};
    }

private:
    static uint16_t read(void* context, std::span<uint8_t> dst);
    static uint32_t tell(void* context);
    static bool seek(void* context, uint32_t offset);
    static uint32_t size(void* context);
    std::span<const uint8_t> bytes_;
    std::size_t offset_ = 0;
};

struct ReadBuffer {
    uint8_t* data = nullptr;     // start of the buffer
    uint16_t length = 0;         // usable length, at most kReadBufferMax
    uint16_t position = 0;       // read position inside the buffer
    uint16_t count = 0;          // bytes left after the read position
    uint32_t start_offset = 0;   // file offset of the buffer's first byte
    bool at_end = false;         // a refill has delivered nothing
    ByteSource source;
};

extern ReadBuffer read_buffer;

// Points the reader at a buffer and a byte source and empties it.
void attach_read_buffer(std::span<uint8_t> buffer, ByteSource source);

// A byte source over the file open as `handle` (DOS reads and seeks). One
// picture file is open at a time; a new call replaces the handle.
ByteSource dos_byte_source(int16_t handle);

// Fills the buffer from the source's current offset; returns the count read,
// 0 at the end of the file.
uint16_t refill_read_buffer();

// The next byte (0-255); the byte with kEndMark set when it was the last one
// of the file, and kEndMark alone on every call after that. Read as a signed
// 16-bit value, every end-marked result is negative.
inline uint16_t get_byte() {
    ReadBuffer& rb = read_buffer;
    if (rb.count == 0 && (rb.at_end || refill_read_buffer() == 0)) return kEndMark;
    const uint8_t byte = rb.data[rb.position++];
    if (--rb.count == 0 && refill_read_buffer() == 0) return static_cast<uint16_t>(kEndMark | byte);
    return byte;
}

inline bool is_end(uint16_t value) { return (value & kEndMark) != 0; }

// Moves the source to `offset` from the start of the file and fills the
// buffer from there; false when the source cannot move there.
bool restart_input_at(uint32_t offset);

// Copies up to dst.size() bytes out of the buffer, refilling as needed;
// returns the count copied (fewer only at the end of the file).
uint16_t read_bytes(std::span<uint8_t> dst);

// The next byte (0-255), or -1 when none is left. Unlike get_byte, the last
// byte of the file comes back as itself.
inline int next_byte() {
    if (read_buffer.count == 0 && read_buffer.at_end) return -1;
    return get_byte() & 0xFF;
}

// Passes over n bytes; false when the file ended first.
bool skip_bytes(uint32_t n);

// Passes over data sub-blocks (a length byte 1-255 and that many bytes, until
// a length byte 0, which is read too). Ends quietly at the end of the file.
void skip_sub_blocks();

// PackBits runs read from the buffered input (TIFF and MacPaint call them
// PackBits, IFF ByteRun1): a control byte n of 0-127 is followed by n + 1
// bytes taken as they are, one of 129-255 by one byte repeated 257 - n
// times; 128 is passed over. A run may go on past the end of what one call
// asks for (MacPaint rows, IFF plane rows): the next call continues it.
class PackBitsInput {
public:
    // Fills `keep`, then passes over `drop` more decoded bytes (the part of
    // a row that has no room). False when the file ended first; what was
    // not filled is then zero.
    bool read(std::span<uint8_t> keep, uint32_t drop = 0);
    // Passes over what is left of the current run, for layouts in which
    // every row begins with a control byte of its own (TIFF): the rest of a
    // literal is read and dropped. False when the file ended first.
    bool end_run();

private:
    bool next_run();
    uint32_t literal_ = 0;  // literal bytes still to come
    uint32_t repeat_ = 0;   // repeats of repeat_byte_ still to come
    uint8_t repeat_byte_ = 0;
};

// Bytes for a reader to which a file that ends too early is a file error:
// every byte wanted after the last one of the file reads as 0 and marks the
// input ended, and status() gives FILE_ERROR (-3) from then on.
class CheckedInput {
public:
    uint8_t byte() {
        const int b = next_byte();
        if (b >= 0) return static_cast<uint8_t>(b);
        ended_ = true;
        return 0;
    }
    uint16_t le16();
    uint16_t be16();
    uint32_t le32();
    uint32_t be32();
    // Fills dst (zeros past the end of the file).
    void read(std::span<uint8_t> dst);
    void skip(uint32_t n);
    bool ended() const { return ended_; }
    int16_t status() const;

private:
    bool ended_ = false;
};

}  // namespace kavo
