// Reading a DOS file byte by byte, and putting a changed copy of a file in
// its place: what the small tools need to take a file apart and rewrite it
// without ever leaving it half written.
#pragma once
#include <cstdint>
#include <span>

namespace pc::dos {

// Bytes of an open DOS file through a work buffer, or of bytes in memory
// (tests and fuzz targets take the same paths as the tools).
class ByteReader {
public:
    ByteReader(uint16_t handle, std::span<uint8_t> buffer) : handle_(handle), buffer_(buffer) {}
    explicit ByteReader(std::span<const uint8_t> bytes) : data_(bytes), size_(bytes.size()) {}

    // The next byte, or -1 at the end of the file (or after a read error).
    int get() {
        if (at_ == size_ && !fill()) return -1;
        return data_[at_++];
    }
    // Reads `out.size()` bytes; false when the file ends first.
    bool read(std::span<uint8_t> out);
    // Passes over `count` bytes; false when the file ends first.
    bool skip(uint32_t count);
    // A read error ended the file early.
    bool failed() const { return error_ != 0; }

private:
    bool fill();

    uint16_t handle_ = 0;
    std::span<uint8_t> buffer_;      // empty: bytes in memory
    std::span<const uint8_t> data_;  // what is buffered
    size_t size_ = 0, at_ = 0;
    int16_t error_ = 0;
};

// Puts a copy of the open file `source` (read from its start to its end,
// with `patch` laid over the bytes at `offset`) in the place of `path`,
// through replace_begin and replace_commit, so that `path` keeps its host
// name and permission bits and is never left half written. `buffer` is the
// work space for the copy. 0; the error of replace_begin when the
// replacement cannot be started (5, 3, 4, 15, 21); 39 when the disk, a quota
// or a file-size limit refused the data (also a short write); 29 when the
// source could not be read or the disk reported an input/output error; 5
// when the source ended before the patch or the target could not be
// replaced at the end.
// On every failure `path` is as it was and no copy is left.
int16_t replace_patched(const char* path, uint16_t source, uint32_t offset, std::span<const uint8_t> patch,
                        std::span<uint8_t> buffer);

}  // namespace pc::dos
