#include "viewer/readers/lzw.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "viewer/color/convert.h"
#include "viewer/display/surface.h"
#include "viewer/readers/buffered_input.h"
#include "viewer/readers/row_source.h"
#include "viewer/runtime/input.h"

namespace kavo {

LzwState lzw;

namespace {

constexpr unsigned kMaxCodes = 4096;  // codes are at most 12 bits wide
constexpr unsigned kMaxWidth = 12;
constexpr unsigned kStackSize = 4098;

// The string table and the decode stack, at fixed places for the whole run.
//
// Invariants, for the table as it stands after a clear code (or the start):
//  - entries below the clear code are the roots; they are never stored;
//  - the entries end < c < next_free are all defined since the last clear,
//    and prefix[c] < c for each of them, because an entry's prefix is the
//    code read before it, which was at most next_free - 1 when it was read
//    (or a root, directly after a clear);
//  - next_free <= kMaxCodes; once the table is full no entry is added until
//    the next clear code, and a code can never exceed 4095.
// So the walk from any valid code down its prefixes strictly descends and
// ends at a root after at most 4095 - end steps; with the root itself and the
// extra first byte of the code-equal-to-next-free case a string is at most
// 4092 bytes long, which the 4098-byte stack holds.
//
// Beside each entry its first kHeadBytes bytes are kept in one word (byte i
// at bits 8i; beyond a shorter string's end the word is 0), so that a string
// is written with one store of its head and a walk over the rest only.
constexpr uint32_t kHeadBytes = 8;

struct LzwTables {
    std::array<uint8_t, kStackSize> stack;
    std::array<uint8_t, kMaxCodes> suffix;
    std::array<uint16_t, kMaxCodes> prefix;
    std::array<uint16_t, kMaxCodes> length;  // bytes of each entry's string (roots: 1)
    std::array<uint64_t, kMaxCodes> head;    // the first bytes of each entry's string
};
LzwTables tables;

// Stores the kHeadBytes bytes of a head word at dst, first byte first.
inline void store_head(uint8_t* dst, uint64_t head) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(dst, &head, kHeadBytes);
    } else {
        for (uint32_t i = 0; i < kHeadBytes; ++i) dst[i] = static_cast<uint8_t>(head >> (8 * i));
    }
}

enum Step : int16_t {
    kGoOn = 0,
    kEscape = 27,
    kComplete = 1,   // every pass of the image has been drawn
    kDataEnded = 2,  // the input ran out (zero-length sub-block or end of file)
};

// Bytes straight out of the read buffer, with the refill inlined. The read
// position lives in local pointers while decoding and is written back to the
// buffered reader on every refill and on return.
class BufferCursor {
public:
    BufferCursor() { load(); }
    ~BufferCursor() { store(); }
    BufferCursor(const BufferCursor&) = delete;
    BufferCursor& operator=(const BufferCursor&) = delete;

    // The next byte, or -1 at the end of the file.
    int next() {
        if (p_ == end_ && !refill()) return -1;
        return *p_++;
    }

    // Bytes in the buffer that take() can hand out without a refill.
    std::size_t available() const { return static_cast<std::size_t>(end_ - p_); }
    // The next n (at most available()) bytes.
    const uint8_t* take(std::size_t n) {
        const uint8_t* at = p_;
        p_ += n;
        return at;
    }

private:
    bool refill() {
        store();
        if (read_buffer.at_end || refill_read_buffer() == 0) return false;
        load();
        return true;
    }
    void load() {
        p_ = read_buffer.data + read_buffer.position;
        end_ = p_ + read_buffer.count;
    }
    void store() {
        if (read_buffer.data == nullptr) return;
        read_buffer.count = static_cast<uint16_t>(end_ - p_);
        read_buffer.position = static_cast<uint16_t>(p_ - read_buffer.data);
    }
    const uint8_t* p_ = nullptr;
    const uint8_t* end_ = nullptr;
};

// GIF: codes least significant bit first, from data sub-blocks. Bytes are
// taken several at a time, never past the end of the current sub-block, so
// a code that cannot be read fails where it would a byte at a time and the
// next sub-block's length byte is read only when a code needs it.
class GifCodes {
public:
    explicit GifCodes(BufferCursor& in) : in_(in) {}
    ~GifCodes() { lzw.block_left = block_left_; }
    GifCodes(const GifCodes&) = delete;
    GifCodes& operator=(const GifCodes&) = delete;

    // The next code of `width` bits, or -1 when the data has ended.
    int read(unsigned width, unsigned mask) {
        if (held_ < width && !fill(width)) return -1;
        const int code = static_cast<int>(bits_ & mask);
        bits_ >>= width;
        held_ -= width;
        return code;
    }

private:
    // Takes bytes until at least `width` bits are held. False when the data
    // ends first.
    bool fill(unsigned width) {
        while (held_ < width) {
            if (block_left_ == 0) {
                const int length = in_.next();
                if (length == 0) lzw.terminator_read = true;
                if (length <= 0) return false;
                block_left_ = static_cast<uint16_t>(length);
            }
            const std::size_t n = std::min<std::size_t>({(64 - held_) / 8, block_left_, in_.available()});
            if (n == 0) {
                const int byte = in_.next();  // refills the read buffer
                if (byte < 0) return false;
                add(static_cast<uint8_t>(byte));
                continue;
            }
            const uint8_t* bytes = in_.take(n);
            for (std::size_t i = 0; i < n; ++i) add(bytes[i]);
        }
        return true;
    }

    void add(uint8_t byte) {
        bits_ |= uint64_t{byte} << held_;
        held_ += 8;
        --block_left_;
    }

    BufferCursor& in_;
    uint64_t bits_ = 0;
    unsigned held_ = 0;
    uint16_t block_left_ = 0;
};

// TIFF: codes most significant bit first, bytes one after the other.
class TiffCodes {
public:
    explicit TiffCodes(BufferCursor& in) : in_(in) {}

    int read(unsigned width, unsigned mask) {
        while (held_ < width) {
            const int byte = in_.next();
            if (byte < 0) return -1;
            bits_ = (bits_ << 8) | static_cast<uint32_t>(byte);
            held_ += 8;
        }
        held_ -= width;
        return static_cast<int>((bits_ >> held_) & mask);
    }

private:
    BufferCursor& in_;
    uint32_t bits_ = 0;
    unsigned held_ = 0;
};

// The rows of one decode: the row being built, where it goes on the screen
// and the interlace passes.
class Rows {
public:
    Rows(const RowOutput& output, std::span<uint8_t> buffer, uint16_t width, uint16_t x, uint16_t y,
         int16_t mode)
        : out_(output), row_(buffer), width_(width), x_(x), y0_(y), y_(y), mode_(mode) {
        if (mode == kLzwTiff) {
            pixels_per_byte_ = 8u / lzw.bits_per_sample;
            row_length_ = (width + pixels_per_byte_ - 1) / pixels_per_byte_ * lzw.samples;
        } else {
            row_length_ = width;
        }
        rows_left_ = lzw.row_count;
        step_ = lzw.interlaced != 0 ? 8 : 1;
    }

    uint32_t row_length() const { return row_length_; }

    // Where a string of n bytes can be written straight into the row: when
    // it ends inside the row and the buffer has room for a whole head word
    // (whose bytes past the string are written over later), the place; else
    // null, and the string goes through append.
    uint8_t* room(uint32_t n) {
        const uint32_t end = fill_ + n;
        return end < row_length_ && std::max(end, fill_ + kHeadBytes) <= row_.size() ? row_.data() + fill_ : nullptr;
    }
    // The n bytes written at room(n) are part of the row now.
    void commit(uint32_t n) { fill_ += n; }

    // Appends a decoded string to the row, emitting every row it completes.
    // Bytes beyond the row begin the next row unchanged, whatever the
    // output did to the row it was given. Bytes that would land beyond the
    // row buffer are counted but not stored.
    int16_t append(const uint8_t* src, uint32_t n) {
        while (n > 0) {
            const uint32_t take = std::min(n, row_length_ - fill_);
            if (fill_ < row_.size()) {
                std::memcpy(row_.data() + fill_, src, std::min<size_t>(take, row_.size() - fill_));
            }
            fill_ += take;
            src += take;
            n -= take;
            if (fill_ == row_length_) {
                fill_ = 0;
                if (const int16_t r = emit(); r != kGoOn) return r;
            }
        }
        return kGoOn;
    }

    // Hands the row buffer on as one row, then moves to the next row.
    int16_t emit() {
        show();
        ++lzw.rows_done;
        if (advance()) return kComplete;
        lzw.last_row_length = static_cast<uint16_t>(row_length_);
        return out_.poll != nullptr && out_.poll() == KEY_ESCAPE ? kEscape : kGoOn;
    }

private:
    // Horizontal differencing undone: each sample adds the same sample of
    // the pixel before it.
    void undo_predictor() {
        const std::size_t n = std::min<std::size_t>(row_length_, row_.size());
        for (std::size_t i = lzw.samples; i < n; ++i) row_[i] = static_cast<uint8_t>(row_[i] + row_[i - lzw.samples]);
    }

    void show() {
        if (mode_ == kLzwTiff && lzw.predictor == 2 && lzw.bits_per_sample == 8) undo_predictor();
        const uint16_t x = static_cast<uint16_t>(x_ * lzw.bytes_per_pixel);
        const uint16_t y = static_cast<uint16_t>(std::min<uint32_t>(y_, 0xFFFF));
        const uint16_t stored = static_cast<uint16_t>(std::min<size_t>(row_length_, row_.size()));
        if (mode_ == kLzwGif || (lzw.bits_per_sample == 8 && lzw.samples == 1)) {
            out_.put(x, y, stored, 1);
        } else if (lzw.bits_per_sample < 8) {
            // Packed pixels of 1, 2 or 4 bits spread to one byte each.
            const auto bytes = static_cast<uint16_t>((width_ + pixels_per_byte_ - 1) / pixels_per_byte_);
            unpack_pixels(row_, bytes, static_cast<uint16_t>(pixels_per_byte_));
            out_.put(x, y, static_cast<uint16_t>(std::min<size_t>(width_, row_.size())), 1);
        } else if (lzw.samples == 3 || lzw.samples == 4) {
            const uint16_t from = lzw.samples == 3 ? KIND_24BIT : KIND_32BIT;
            const uint16_t count = convert_row(row_, row_source.target_kind, from, width_, ORDER_RGB,
                                               static_cast<uint16_t>(screen_mode.order_321));
            out_.put(x, y, count, 0);
        } else {
            out_.put(x, y, stored, 0);
        }
    }

    // Next row of the current pass; at the end of a pass the first row of the
    // next one that has rows inside the image. True when all passes are done.
    bool advance() {
        y_ += step_;
        rows_left_ -= static_cast<int32_t>(step_);
        while (rows_left_ <= 0) {
            if (++pass_ == 4) return true;
            step_ = 16u >> pass_;
            y_ = y0_ + step_ / 2;
            rows_left_ = static_cast<int32_t>(lzw.row_count) - static_cast<int32_t>(step_ / 2);
        }
        return false;
    }

    RowOutput out_;
    std::span<uint8_t> row_;
    uint16_t width_;
    uint32_t x_, y0_, y_;
    int16_t mode_;
    unsigned pixels_per_byte_ = 1;
    uint32_t row_length_ = 0;
    uint32_t fill_ = 0;
    int32_t rows_left_ = 0;
    unsigned step_ = 1;
    unsigned pass_ = 0;
};

// The decode loop, shared by both code layouts.
template <class Codes>
int16_t decode(Codes& codes, Rows& rows, unsigned min_size, unsigned early_change) {
    const unsigned clear = 1u << min_size;
    const unsigned end = clear + 1;
    unsigned width = 0, next_free = 0, limit = 0, mask = 0;
    const auto start_table = [&] {
        width = min_size + 1;
        next_free = clear + 2;
        limit = 2 * clear;
        mask = (1u << width) - 1;
    };
    start_table();

    constexpr unsigned kNone = kMaxCodes;  // no previous code: right after a clear
    unsigned previous = kNone;
    uint8_t first = 0;
    uint8_t* const top = tables.stack.data() + kStackSize;
    std::fill_n(tables.length.begin(), clear, uint16_t{1});
    for (unsigned r = 0; r < clear; ++r) tables.head[r] = r & 0xFF;

    for (;;) {
        const int read = codes.read(width, mask);
        if (read < 0) return kDataEnded;
        const auto code = static_cast<unsigned>(read);

        if (code == clear) {
            start_table();
            previous = kNone;
            continue;
        }
        if (code == end) return kGoOn;
        if (previous == kNone) {
            // The first code of the table must be a root.
            if (code > end) return static_cast<int16_t>(kLzwBadCode + code);
            first = static_cast<uint8_t>(code);
            previous = code;
            if (const int16_t r = rows.append(&first, 1); r != kGoOn) return r;
            continue;
        }
        if (code > next_free) return static_cast<int16_t>(kLzwBadCode + code);

        const bool repeat = code == next_free;  // the previous string and its first byte
        const unsigned whole = repeat ? previous : code;  // the string written, or all but its last byte
        const uint32_t n = tables.length[whole] + (repeat ? 1u : 0u);
        uint8_t* const direct = rows.room(n);
        uint8_t* sp = nullptr;
        if (direct != nullptr) {
            // Into the row: the head in one store, the bytes after it back
            // to front down the prefixes, then a repeat's last byte.
            store_head(direct, tables.head[whole]);
            uint8_t* p = direct + tables.length[whole];
            for (unsigned c = whole; p > direct + kHeadBytes; c = tables.prefix[c]) *--p = tables.suffix[c];
            first = static_cast<uint8_t>(tables.head[whole]);
            if (repeat) direct[n - 1] = first;
        } else {
            // Onto the stack, back to front, and appended from it.
            sp = top;
            unsigned c = code;
            if (repeat) {
                *--sp = first;
                c = previous;
            }
            while (c > end) {
                *--sp = tables.suffix[c];
                c = tables.prefix[c];
            }
            first = static_cast<uint8_t>(c);
            *--sp = first;
        }

        if (next_free < kMaxCodes) {
            const uint32_t length = tables.length[previous];
            tables.prefix[next_free] = static_cast<uint16_t>(previous);
            tables.suffix[next_free] = first;
            tables.length[next_free] = static_cast<uint16_t>(length + 1u);
            tables.head[next_free] =
                length < kHeadBytes ? tables.head[previous] | uint64_t{first} << (8 * length) : tables.head[previous];
            ++next_free;
            if (next_free + early_change >= limit && width < kMaxWidth) {
                ++width;
                limit *= 2;
                mask = mask * 2 + 1;
            }
        }
        previous = code;
        if (direct != nullptr) {
            rows.commit(n);
        } else if (const int16_t r = rows.append(sp, n); r != kGoOn) {
            return r;
        }
    }
}

int16_t run(const RowOutput& output, uint16_t width, uint16_t x, uint16_t y, int16_t mode) {
    lzw.rows_done = 0;
    lzw.block_left = 0;
    lzw.terminator_read = false;

    unsigned min_size = lzw.code_size;
    if (mode == kLzwTiff) {
        const unsigned b = lzw.bits_per_sample;
        if ((b != 1 && b != 2 && b != 4 && b != 8) || lzw.samples == 0) return static_cast<int16_t>(kLzwBadLayout);
        min_size = 8;
    }
    if (min_size < 2 || min_size > 9) return static_cast<int16_t>(kLzwBadCodeSize + min_size);

    std::span<uint8_t> buffer = lzw.row.empty() ? std::span<uint8_t>(surface.line_buffer) : lzw.row;
    Rows rows(output, buffer, width, x, y, mode);
    BufferCursor cursor;
    int16_t r = kGoOn;
    if (mode == kLzwTiff) {
        TiffCodes codes(cursor);
        r = decode(codes, rows, min_size, 1);
    } else {
        GifCodes codes(cursor);
        r = decode(codes, rows, min_size, 0);
    }
    switch (r) {
    case kComplete:
    case kDataEnded:
        return 0;
    case kGoOn:
        // End code: a row buffer that differs in length from the last row
        // shown (the first image of a run, or a new width) is shown once.
        if (rows.row_length() != lzw.last_row_length && rows.emit() == kEscape) return ESCAPED;
        return 0;
    default:
        return r;
    }
}

}  // namespace

int16_t lzw_decode(uint16_t width, uint16_t x, uint16_t y, int16_t mode) {
    const RowOutput output = lzw.output.put != nullptr ? lzw.output : screen_row_output();
    const int16_t r = run(output, width, x, y, mode);
    if (output.finish != nullptr) output.finish();
    return r;
}

void skip_gif_data() {
    if (lzw.terminator_read) return;
    if (skip_bytes(lzw.block_left)) skip_sub_blocks();
}

}  // namespace kavo
