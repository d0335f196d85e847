/*
 * Turns a file name into the reader that handles it and keeps the choice in image_header, where
 * the rest of the viewer finds it. choose_reader cuts out the extension, looks it up in
 * reader_table and hands the index to select_reader, which copies the row's traits; current_reader
 * later goes from the stored index back to the row. The same table gives the file menu its
 * extensions, sorted by a separate order so that the search order stays untouched.
 */
#include "viewer/readers/reader_table.h"

#include <algorithm>
#include <string>
#include <vector>

#include "viewer/readers/bif.h"
#include "viewer/readers/bmp.h"
#include "viewer/readers/colorix.h"
#include "viewer/readers/cut.h"
#include "viewer/readers/gif.h"
#include "viewer/readers/ilbm.h"
#include "viewer/readers/macpaint.h"
#include "viewer/readers/pcx.h"
#include "viewer/readers/pictor.h"
#include "viewer/readers/sstv.h"
#include "viewer/readers/targa.h"
#include "viewer/readers/tiff.h"
#include "viewer/runtime/status.h"

namespace kavo {

namespace {

using Extensions = std::array<std::string_view, 1>;
// The table rows hold spans over these arrays, not copies, so the arrays need to live as long as
// the table.
constexpr Extensions kGif{"GIF"}, kPic{"PIC"}, kCut{"CUT"}, kPcx{"PCX"}, kLbm{"LBM"}, kMac{"MAC"},
    kTga{"TGA"}, kIff{"IFF"}, kFra{"FRA"}, kBif{"BIF"}, kBmp{"BMP"}, kTif{"TIF"}, kHrz{"HRZ"};
// Ten menu entries for a single row: the lookup compares only "SC", so all of them reach the
// Colorix reader.
constexpr std::array<std::string_view, 10> kColorix{"SCR", "SCP", "SCG", "SCU", "SCI",
                                                    "SCW", "SCL", "SCF", "SCN", "SCO"};

constexpr ReaderTraits kGifTraits{.lzw_work = true,
                                  .bad_code_message = true,
                                  .swaps_background = true,
                                  .palette_limited_to_file = true,
                                  .draws_on_screen = true};
constexpr ReaderTraits kTargaTraits{.expand_command = true};
// Planar pictures are written into the display planes (or the picture
// buffer) by the reader itself, not through rows.
constexpr ReaderTraits kPlanarTraits{.draws_on_screen = true};

}  // namespace

// The IFF and FRA rows only select another entry's reader.
constinit std::array<ReaderDescriptor, READER_COUNT> reader_table = {{
    {"GIF", 0, gif_header, gif_decode, kGifTraits, kGif, 0},
    {"PIC", 1, pictor_header, pictor_decode, kPlanarTraits, kPic, 4},
    {"CUT", 2, cut_header, cut_decode, {}, kCut, 5},
    {"PCX", 3, pcx_header, pcx_decode, {}, kPcx, 2},
    {"SCx", 4, colorix_header, colorix_decode, kPlanarTraits, kColorix, 3},
    {"LBM", 5, ilbm_header, ilbm_decode, {}, kLbm, 6},
    {"MAC", 6, macpaint_header, macpaint_decode, {}, kMac, 1},
    {"TGA", 7, targa_header, targa_decode, kTargaTraits, kTga, 7},
    {"IFF", 5, nullptr, nullptr, {}, kIff, 8},
    {"FRA", 0, nullptr, nullptr, {}, kFra, 9},
    {"BIF", 10, bif_header, bif_decode, {}, kBif, 10},
    {"BMP", 11, bmp_header, bmp_decode, {}, kBmp, 11},
    {"TIF", 12, tiff_header, tiff_decode, {}, kTif, 12},
    {"HRZ", 13, sstv_header, sstv_decode, {}, kHrz, 13},
}};

namespace {

// The name without its drive and directory.
std::string_view base_name(std::string_view name) {
    // The colon counts as well, for a name with a drive but no directory: "A:X.PCX" gives "X.PCX".
    const std::size_t cut = name.find_last_of("\\:");
    return cut == std::string_view::npos ? name : name.substr(cut + 1);
}

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        // Changes ASCII letters only and does not depend on the locale.
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

}  // namespace

int16_t reader_for_extension(std::string_view extension) {
    // Guards the two index operations below; an empty or one-letter extension matches nothing.
    if (extension.size() < 2) return -1;
    for (const ReaderDescriptor& entry : reader_table) {
        // Returns the row's target, not its position: "IFF" sits in row 8 but gives 5. A row with
        // phases is therefore what the lookup yields, never the null ones of IFF and FRA.
        if (entry.extension[0] == extension[0] && entry.extension[1] == extension[1]) return entry.selects;
    }
    return -1;
}

// The index is not checked and must lie within the table.
void select_reader(int16_t index) {
    image_header.reader_index = index;
    image_header.traits = reader_table[static_cast<std::size_t>(index)].traits;
}

void choose_reader(const char* name) {
    const std::string_view base = base_name(name ? name : "");
    const std::size_t dot = base.rfind('.');
    image_header.extension.fill('\0');
    int16_t index = image_header.reader_index;
    // The limit also protects the copy below, which relies on at most three characters. "A.JPEG"
    // has four, so its extension stays empty and the previous reader is kept.
    if (dot != std::string_view::npos && base.size() - dot - 1 <= 3) {
        const std::string ext = upper(base.substr(dot + 1));
        std::copy(ext.begin(), ext.end(), image_header.extension.begin());
        // An unknown extension such as "XYZ" is stored all the same; only the index stays as it
        // was.
        if (const int16_t found = reader_for_extension(ext); found >= 0) index = found;
    }
    select_reader(index);
    // Only ever switches the flag on; a reader without the trait may still set it in its header
    // phase, as the PIC reader does.
    if (image_header.traits.needs_planar) image_header.needs_planar = 1;
}

const ReaderDescriptor& current_reader() {
    return reader_table[static_cast<std::size_t>(image_header.reader_index)];
}

std::span<const std::string_view> picture_extensions() {
    // Built on the first call and kept, so the returned span stays valid; a table row changed
    // later does not show up here.
    static const std::vector<std::string_view> list = [] {
        std::vector<const ReaderDescriptor*> rows;
        for (const ReaderDescriptor& entry : reader_table) rows.push_back(&entry);
        // Sorts pointers, as moving the rows themselves would change which one matches first. Rows
        // with equal menu_order keep their table order.
        std::stable_sort(rows.begin(), rows.end(), [](const ReaderDescriptor* a, const ReaderDescriptor* b) {
            return a->menu_order < b->menu_order;
        });
        std::vector<std::string_view> out;
        for (const ReaderDescriptor* row : rows) out.insert(out.end(), row->menu_extensions.begin(), row->menu_extensions.end());
        return out;
    }();
    return list;
}

// The table is constinit, so this also works while other globals are still being initialised.
ImageHeader initial_image_header() {
    ImageHeader header;
    header.traits = reader_table[0].traits;
    return header;
}

}  // namespace kavo
