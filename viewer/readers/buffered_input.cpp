/*
 * Feeds the picture readers from one shared read_buffer, filled through the function pointers of a
 * ByteSource that stands for a DOS file or a block of memory. attach_read_buffer comes first;
 * after that the byte, block and skip functions draw on the same position and refill as the buffer
 * runs out, so calls to them can be mixed. PackBitsInput and CheckedInput sit on top and hold only
 * their own run or end state, not bytes.
 */
#include "viewer/readers/buffered_input.h"

#include <algorithm>
#include <cstring>

#include "pc/services/dos.h"
#include "viewer/runtime/status.h"

namespace kavo {

ReadBuffer read_buffer;

// Nothing is read yet: the first request for a byte triggers the refill. The buffer is borrowed,
// so its storage must last as long as it is being read from.
void attach_read_buffer(std::span<uint8_t> buffer, ByteSource source) {
    read_buffer = ReadBuffer{};
    read_buffer.data = buffer.data();
    read_buffer.length = static_cast<uint16_t>(std::min<size_t>(buffer.size(), kReadBufferMax));
    read_buffer.source = source;
}

namespace {

uint16_t dos_handle = 0;

uint16_t dos_read(void* context, std::span<uint8_t> dst) {
    uint16_t count = 0;
    // A read error is reported as 0 bytes, which the refill treats as the end of the file.
    if (pc::dos::read(*static_cast<uint16_t*>(context), dst, count) != pc::dos::kOk) return 0;
    return count;
}

uint32_t dos_tell(void* context) {
    uint32_t position = 0;
    pc::dos::seek(*static_cast<uint16_t*>(context), 0, pc::dos::kSeekCurrent, position);
    return position;
}

bool dos_seek(void* context, uint32_t offset) {
    uint32_t position = 0;
    return pc::dos::seek(*static_cast<uint16_t*>(context), static_cast<int32_t>(offset), pc::dos::kSeekSet,
                         position) == pc::dos::kOk;
}

// Finds the length by seeking to the end, then goes back to the noted offset so that the next
// refill carries on where it was.
uint32_t dos_size(void* context) {
    const uint16_t handle = *static_cast<uint16_t*>(context);
    uint32_t here = 0, end = 0;
    pc::dos::seek(handle, 0, pc::dos::kSeekCurrent, here);
    pc::dos::seek(handle, 0, pc::dos::kSeekEnd, end);
    pc::dos::seek(handle, static_cast<int32_t>(here), pc::dos::kSeekSet, here);
    return end;
}

}  // namespace

ByteSource dos_byte_source(int16_t handle) {
    // The source carries a pointer to this static variable, so sources handed out earlier follow
    // the new handle as well.
    dos_handle = static_cast<uint16_t>(handle);
    return ByteSource{&dos_read, &dos_tell, &dos_seek, &dos_handle, &dos_size};
}

uint16_t MemorySource::read(void* context, std::span<uint8_t> dst) {
    auto& m = *static_cast<MemorySource*>(context);
    // Seek accepts any offset, even one past the end; limiting it here makes such a read return 0
    // instead of letting the subtraction wrap.
    const std::size_t left = m.bytes_.size() - std::min(m.offset_, m.bytes_.size());
    const std::size_t n = std::min({dst.size(), left, std::size_t{0xFFFF}});
    if (n > 0) std::memcpy(dst.data(), m.bytes_.data() + m.offset_, n);
    m.offset_ += n;
    return static_cast<uint16_t>(n);
}

uint32_t MemorySource::tell(void* context) {
    return static_cast<uint32_t>(static_cast<MemorySource*>(context)->offset_);
}

bool MemorySource::seek(void* context, uint32_t offset) {
    static_cast<MemorySource*>(context)->offset_ = offset;
    return true;
}

uint32_t MemorySource::size(void* context) {
    return static_cast<uint32_t>(static_cast<MemorySource*>(context)->bytes_.size());
}

bool restart_input_at(uint32_t offset) {
    ReadBuffer& rb = read_buffer;
    // Bytes buffered from the old place are dropped first. If the move fails, at_end is set too,
    // so later reads find the end rather than stale data.
    rb.position = rb.count = 0;
    if (rb.source.seek == nullptr || !rb.source.seek(rb.source.context, offset)) {
        rb.at_end = true;
        return false;
    }
    refill_read_buffer();
    return true;
}

uint16_t refill_read_buffer() {
    ReadBuffer& rb = read_buffer;
    rb.position = 0;
    rb.count = 0;
    if (rb.data == nullptr || rb.length == 0 || rb.source.read == nullptr) {
        rb.at_end = true;
        return 0;
    }
    // Asked before the read, because reading moves the source past the buffer's first byte.
    rb.start_offset = rb.source.tell != nullptr ? rb.source.tell(rb.source.context) : 0;
    const uint16_t got = rb.source.read(rb.source.context, {rb.data, rb.length});
    rb.count = std::min(got, rb.length);
    rb.at_end = rb.count == 0;
    return rb.count;
}

uint16_t read_bytes(std::span<uint8_t> dst) {
    ReadBuffer& rb = read_buffer;
    size_t done = 0;
    while (done < dst.size()) {
        // at_end is tested first so that a source which has run dry is not read again.
        if (rb.count == 0 && (rb.at_end || refill_read_buffer() == 0)) break;
        const size_t n = std::min<size_t>(rb.count, dst.size() - done);
        std::memcpy(dst.data() + done, rb.data + rb.position, n);
        rb.position = static_cast<uint16_t>(rb.position + n);
        rb.count = static_cast<uint16_t>(rb.count - n);
        done += n;
    }
    return static_cast<uint16_t>(done);
}

bool skip_bytes(uint32_t n) {
    for (; n > 0; --n) {
        if (next_byte() < 0) return false;
    }
    return true;
}

void skip_sub_blocks() {
    // Both a zero length and the -1 at the end of the file stop the loop.
    for (int length = next_byte(); length > 0; length = next_byte()) {
        if (!skip_bytes(static_cast<uint32_t>(length))) return;
    }
}

// Called only when no run is pending. Control 2 announces 3 literal bytes; control 254 announces
// 257 - 254 = 3 repeats of the byte after it.
bool PackBitsInput::next_run() {
    for (;;) {
        const int control = next_byte();
        if (control < 0) return false;
        if (control < 128) {
            literal_ = static_cast<uint32_t>(control) + 1;
            return true;
        }
        if (control > 128) {
            const int value = next_byte();
            if (value < 0) return false;
            repeat_byte_ = static_cast<uint8_t>(value);
            repeat_ = 257u - static_cast<uint32_t>(control);
            return true;
        }
    }
}

// Each pass takes the smaller of the current run and what is still wanted, split between keep and
// drop. With 4 bytes to keep, 2 to drop and a run of 10, 4 are stored, 2 passed over, and 4 stay
// in the run for the next call.
bool PackBitsInput::read(std::span<uint8_t> keep, uint32_t drop) {
    std::size_t filled = 0;
    uint64_t left = keep.size() + uint64_t{drop};
    while (left > 0) {
        if (literal_ == 0 && repeat_ == 0 && !next_run()) {
            std::fill(keep.begin() + static_cast<std::ptrdiff_t>(filled), keep.end(), uint8_t{0});
            return false;
        }
        const bool literal = literal_ != 0;
        uint32_t& run = literal ? literal_ : repeat_;
        const auto n = static_cast<uint32_t>(std::min<uint64_t>(run, left));
        const std::size_t into = std::min<std::size_t>(n, keep.size() - filled);
        const std::span<uint8_t> dst = keep.subspan(filled, into);
        if (literal) {
            // Dropped literal bytes still occupy the file and must be read past; dropped repeats
            // cost no input.
            if (read_bytes(dst) < into || !skip_bytes(static_cast<uint32_t>(n - into))) {
                literal_ = 0;
                std::fill(keep.begin() + static_cast<std::ptrdiff_t>(filled), keep.end(), uint8_t{0});
                return false;
            }
        } else {
            std::fill(dst.begin(), dst.end(), repeat_byte_);
        }
        filled += into;
        run -= n;
        left -= n;
    }
    return true;
}

bool PackBitsInput::end_run() {
    const uint32_t literal = literal_;
    // Only a literal has bytes left in the file; the byte of a repeat was read when the run began.
    literal_ = 0;
    repeat_ = 0;
    return skip_bytes(literal);
}

uint16_t CheckedInput::le16() {
    // Read in its own statement because C++ does not fix the order in which the operands of | are
    // evaluated. The bytes 34 12 (hex) give 0x1234.
    const uint8_t low = byte();
    return static_cast<uint16_t>(low | byte() << 8);
}

uint16_t CheckedInput::be16() {
    const uint8_t high = byte();
    return static_cast<uint16_t>(high << 8 | byte());
}

uint32_t CheckedInput::le32() {
    const uint16_t low = le16();
    return low | uint32_t{le16()} << 16;
}

uint32_t CheckedInput::be32() {
    const uint16_t high = be16();
    return uint32_t{high} << 16 | be16();
}

void CheckedInput::read(std::span<uint8_t> dst) {
    while (!dst.empty()) {
        // read_bytes returns a 16-bit count, so a large request goes through in pieces whose count
        // fits.
        const std::size_t piece = std::min<std::size_t>(dst.size(), kReadBufferMax);
        const uint16_t got = read_bytes(dst.first(piece));
        if (got < piece) {
            std::fill(dst.begin() + got, dst.end(), uint8_t{0});
            ended_ = true;
            return;
        }
        dst = dst.subspan(piece);
    }
}

void CheckedInput::skip(uint32_t n) {
    if (!skip_bytes(n)) ended_ = true;
}

int16_t CheckedInput::status() const { return ended_ ? FILE_ERROR : 0; }

}  // namespace kavo
