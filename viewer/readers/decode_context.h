// One decode of one picture file: where its bytes come from, where its rows
// go, and the reader's own working state. show_file makes a context when it
// has opened the file and drops it when the file is done; the reader kit
// (tests/kit/reader_kit.h) makes one over bytes in memory with a row sink.
//
// The reader contract, for the two phases of a ReaderDescriptor:
//  - header (phase 0): read the header straight from the file (read,
//    read_exact, seek) into image_header: width, height, color_count,
//    palette_source, file_palette, map_count, mac_header, needs_planar,
//    description. It may also clear image_header.load_palette_early (the
//    palette is made later) and set `lzw_work`. Draw nothing.
//  - decode (phase 1): attach_input() once, prepare() once before the first
//    row, then for every row fill surface.line_buffer (one palette index a
//    pixel; in hi-colour modes the pixel bytes) and put_row(origin_x,
//    origin_y + row, visible_width, 1) (translate 0 for direct-colour bytes,
//    x times the screen's bytes per pixel); poll() after each row and return
//    27 when it gives 27. Return 0, or the last key code poll gave.
#pragma once
#include <cstdint>
#include <memory>
#include <utility>
#include <span>

#include "viewer/display/surface.h"
#include "viewer/readers/buffered_input.h"

namespace kavo {

// Where finished rows go. The row's bytes are at the start of the row
// buffer the reader filled (SurfaceState.line_buffer, unless the LZW decoder
// was given another).
struct RowOutput {
    // Writes `count` bytes of the row at (x, y); x is in bytes.
    void (*put)(uint16_t x, uint16_t y, uint16_t count, int16_t translate) = nullptr;
    // Looks at the keyboard once without waiting; 27 stops the decode.
    int16_t (*poll)() = nullptr;
    // Runs when the LZW decoder returns (the screen output sets display bank 0 again).
    void (*finish)() = nullptr;
    // Runs once before the first row (the screen output: prepare_display).
    void (*prepare)(int16_t buffered) = nullptr;
};

// The product's row output: put_line into SurfaceState's destination, a
// keyboard poll (INPUT_POLL), display bank 0 again after an LZW decode, and
// prepare_display.
RowOutput screen_row_output();

// The working state of one reader for one decode; a reader's state record
// derives from it.
struct ReaderState {
    virtual ~ReaderState() = default;
};

class DecodeContext {
public:
    // For the current reader (image_header.traits). A DOS handle of -1
    // means the bytes do not come from a DOS file.
    explicit DecodeContext(ByteSource source, int16_t dos_handle = -1);
    DecodeContext(const DecodeContext&) = delete;
    DecodeContext& operator=(const DecodeContext&) = delete;

    ByteSource source;                       // the picture file
    uint16_t dest_segment = kWindowSegment;  // phase 1: SurfaceState.dest_segment
    int16_t buffered = 0;                    // phase 1: SurfaceState.buffered
    RowOutput output = screen_row_output();
    bool lzw_work;  // take the LZW work area before phase 1 (from the reader's traits)

    // ---- Header phase: bytes straight from the file ----
    // Reads up to dst.size() bytes at the file's offset; the count read.
    uint16_t read(std::span<uint8_t> dst);
    // 0 when dst was filled, FILE_ERROR when the file had fewer bytes.
    int16_t read_exact(std::span<uint8_t> dst);
    // Moves to `offset` from the start of the file; false when it cannot.
    bool seek(uint32_t offset);
    // The file's length in bytes (0 when the source cannot tell).
    uint32_t size();

    // ---- Decode phase ----
    // Points the buffered reader at the framework's decode buffer and this
    // file, and fills it; the count read (0: the file has no bytes left).
    uint16_t attach_input();
    // The reader's input is still there: the viewing loop (GIF wait mode)
    // ran no command that closed the file or freed the decode buffer.
    bool input_intact() const;
    void prepare();
    void put_row(uint16_t x, uint16_t y, uint16_t count, int16_t translate);
    int16_t poll();
    // Row `row` of the picture, filled in surface.line_buffer, goes to its
    // place (origin_x, origin_y + row; visible_width pixels, translated);
    // then one poll, whose key is returned (27: the decode stops).
    int16_t put_picture_row(uint32_t row);

    // The reader's state for this decode, made on first use.
    template <class State>
    State& state() {
        auto* held = dynamic_cast<State*>(state_.get());
        if (held == nullptr) {
            auto made = std::make_unique<State>();
            held = made.get();
            state_ = std::move(made);
        }
        return *held;
    }

private:
    int16_t dos_handle_;
    std::unique_ptr<ReaderState> state_;
};

}  // namespace kavo
