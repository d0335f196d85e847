// The buffered byte reader shared by the picture readers.
//
// The framework hands over one read buffer (at most 32767 bytes) and the open
// picture file; `refill_read_buffer` fills the buffer from the file's current
// offset and `get_byte` takes one byte at a time, refilling as the buffer
// empties. The LZW decoder takes its bytes straight out of the same buffer
// and leaves the read position just after the last byte it used.
#pragma once
#include <cstdint>
#include <span>

namespace kavo {

// Set in a `get_byte` result when the file has ended: the byte that came back
// was the last one of the file (or, on later calls, there was none).
constexpr uint16_t kEndMark = 0x8000;
constexpr uint16_t kReadBufferMax = 32767;

// Where the bytes come from. The product reads the open picture file through
// DOS (`dos_byte_source`); tests read from memory.
struct ByteSource {
    // Reads up to dst.size() bytes at the current offset into dst; returns
    // the count read (0 at the end of the file or on a read error).
    uint16_t (*read)(void* context, std::span<uint8_t> dst) = nullptr;
    // The current file offset.
    uint32_t (*tell)(void* context) = nullptr;
    void* context = nullptr;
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

// Attaches the framework's decode buffer and the open picture file
// (work_areas.decode_buffer, image_header.file_handle) without reading.
void attach_decode_buffer();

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

// Copies up to dst.size() bytes out of the buffer, refilling as needed;
// returns the count copied (fewer only at the end of the file).
uint16_t read_bytes(std::span<uint8_t> dst);

}  // namespace kavo
