/*
 * Reads a DOS file through a caller's buffer, and writes a patched copy of one over a path.
 * ByteReader's calls use up the buffered bytes and turn to fill() when `at_` reaches `size_`.
 * replace_patched brackets copy_patched between replace_begin and either replace_commit or
 * replace_abandon, so the target changes only once the whole copy has succeeded.
 */
#include "pc/services/dos_stream.h"

#include <algorithm>
#include <cstring>

#include "pc/services/dos.h"

namespace pc::dos {

bool ByteReader::fill() {
    // A reader over memory has no buffer, so the end of its bytes is the end of the file. After an
    // error no further read is tried.
    if (buffer_.empty() || error_ != 0) return false;
    uint16_t count = 0;
    // The DOS read counts in 16 bits, so a larger buffer is used only in part.
    const size_t want = std::min<size_t>(buffer_.size(), 0xFFFF);
    error_ = dos::read(handle_, buffer_.first(want), count);
    if (error_ != 0 || count == 0) return false;
    data_ = buffer_.first(count);
    size_ = count;
    at_ = 0;
    return true;
}

bool ByteReader::read(std::span<uint8_t> out) {
    for (size_t done = 0; done < out.size();) {
        // On false, `out` may already be partly filled.
        if (at_ == size_ && !fill()) return false;
        const size_t n = std::min(out.size() - done, size_ - at_);
        std::memcpy(out.data() + done, data_.data() + at_, n);
        at_ += n;
        done += n;
    }
    return true;
}

bool ByteReader::skip(uint32_t count) {
    while (count > 0) {
        if (at_ == size_ && !fill()) return false;
        const size_t n = std::min<size_t>(count, size_ - at_);
        at_ += n;
        count -= static_cast<uint32_t>(n);
    }
    return true;
}

namespace {

// Copies `source` from its start into `out`, the patch laid over it: 0,
// 39 for a short write, 29 for a read or write error, 5 when the file
// ended before the patch.
int16_t copy_patched(uint16_t source, uint16_t out, uint32_t offset, std::span<const uint8_t> patch,
                     std::span<uint8_t> buffer) {
    uint32_t position = 0;
    if (seek(source, 0, kSeekSet, position) != kOk) return kWriteFault;
    // 64 bits, so that an offset near 4 GB plus the patch size can't wrap.
    const uint64_t patch_end = uint64_t{offset} + patch.size();
    uint64_t at = 0;
    const auto piece = buffer.first(std::min<size_t>(buffer.size(), 0xFFFF));
    for (;;) {
        uint16_t got = 0;
        if (read(source, piece, got) != kOk) return kWriteFault;
        if (got == 0) break;
        // The part of the patch inside this piece. With 10 bytes at offset 100 and pieces of 104,
        // the first piece takes 4 bytes (100 to 104) and the second the other 6.
        const uint64_t from = std::max<uint64_t>(at, offset), to = std::min<uint64_t>(at + got, patch_end);
        if (from < to) {
            std::memcpy(piece.data() + (from - at), patch.data() + (from - offset), static_cast<size_t>(to - from));
        }
        uint16_t written = 0;
        if (const int16_t err = write(out, piece.first(got), written); err != kOk) return err;
        if (written != got) return kDiskFull;
        at += got;
    }
    // A patch may not reach past the end of the source, so the copy has the source's length.
    return at >= patch_end ? kOk : kAccessDenied;
}

}  // namespace

int16_t replace_patched(const char* path, uint16_t source, uint32_t offset, std::span<const uint8_t> patch,
                        std::span<uint8_t> buffer) {
    uint16_t out = 0;
    if (const int16_t err = replace_begin(path, out); err != kOk) return err;
    if (const int16_t err = copy_patched(source, out, offset, patch, buffer); err != kOk) {
        replace_abandon(out);
        return err;
    }
    return replace_commit(out);
}

}  // namespace pc::dos
