// The reader table: one descriptor per picture format that the viewer reads.
//
// The file's extension picks the row: the table is searched in order by the
// first two characters of the upper-cased extension and the first match
// wins; the row names the entry whose reader runs (IFF runs the LBM reader,
// FRA the GIF reader). A name without an extension, or with one of more than
// three characters, keeps the reader of the previous file.
//
// How to add a reader (say BMP):
//  1. viewer/readers/bmp.{h,cpp}: two phases, each `int16_t f(DecodeContext&)`
//     (viewer/readers/decode_context.h has the contract):
//       bmp_header  reads the header straight from ctx (ctx.read_exact,
//                   ctx.seek) into image_header; draws nothing. Returns >= 0,
//                   or NOT_VALID for a file that is not a BMP file, FILE_ERROR
//                   for one that ends early.
//       bmp_decode  ctx.attach_input() (bytes then come through get_byte,
//                   next_byte, skip_bytes, CheckedInput of
//                   buffered_input.h), ctx.prepare() once, then for every row
//                   fill surface.line_buffer and ctx.put_row(...), and stop
//                   with 27 when ctx.poll() returns 27.
//     State kept from the header phase to the decode phase goes in
//     ctx.state<BmpState>(), made fresh for every file; globals only for what
//     must outlast a file.
//  2. Its row below: fill in `header`, `decode` and the traits general code
//     asks about (ReaderTraits in viewer/runtime/image_header.h). Never test
//     a reader index in general code: add a trait instead.
//  3. Tests through the reader kit (tests/kit/reader_kit.h), which runs the
//     phases on bytes in memory in milliseconds, plus show_file tests where
//     the screen matters (tests/viewer/readers/reader_fixture.h).
//  4. A fuzz target and a replayed regression corpus: one line
//     `kavo_reader_fuzz(bmp BMP)` in tests/fuzz/CMakeLists.txt and the folder
//     tests/corpus/bmp/ with a few small valid and broken files.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "viewer/runtime/image_header.h"

namespace kavo {

class DecodeContext;

// A phase of a reader: 0 or positive on success (the decode phase may return
// the last key code), a negative status on failure, 27 when stopped by Esc.
using ReaderPhase = int16_t (*)(DecodeContext& ctx);

struct ReaderDescriptor {
    std::string_view extension;  // the table key; only its first two characters are compared
    int16_t selects;             // the entry whose reader runs for this extension
    ReaderPhase header;          // phase 0; none: the row only selects another entry
    ReaderPhase decode;          // phase 1
    ReaderTraits traits;
    // The extensions the file menu lists for a "*" pattern, and where they
    // come in the menu's directory search (lower first).
    std::span<const std::string_view> menu_extensions;
    int16_t menu_order;
};

constexpr int16_t READER_COUNT = 14;
// Rows whose readers tests ask for by position.
constexpr int16_t GIF_READER = 0;
constexpr int16_t PCX_READER = 3;
constexpr int16_t TGA_READER = 7;
constexpr int16_t BMP_READER = 11;
constexpr int16_t TIF_READER = 12;

// The table, in search order. Tests may put a row of their own in and must
// put the original back.
extern std::array<ReaderDescriptor, READER_COUNT> reader_table;

// Picks the reader for `name` by its extension: sets image_header's
// extension, reader_index and traits (and needs_planar for a reader that
// always needs it). No match keeps reader_index.
void choose_reader(const char* name);

// Makes `index` the current reader (reader_index and traits).
void select_reader(int16_t index);

// The descriptor of the current reader (image_header.reader_index).
const ReaderDescriptor& current_reader();

// The index of the row that `extension` (upper case, 2 or 3 characters)
// selects, or -1.
int16_t reader_for_extension(std::string_view extension);

// The picture extensions that stand for "*" in the file menu, in the order
// the menu searches for them.
std::span<const std::string_view> picture_extensions();

// The ImageHeader a run starts with: reader 0 (GIF) with its traits.
ImageHeader initial_image_header();

}  // namespace kavo
