/*
 * Writes the emulated screen to a file as text or as a PNG, chosen by the ending of the file name.
 * The text path turns each character cell from code page 437 into UTF-8; the picture path takes a
 * frame from pc::scanout and feeds it to libpng row by row. Both close the file explicitly, so
 * that late write errors count, and remove it when anything fails after it was opened.
 */
#include "host/common/snapshot.h"

#include <png.h>

#include <array>
#include <cstdio>
#include <memory>
#include <system_error>

namespace host {
namespace {

// Code page 437, with the pictures of the control codes 1-31 and 127.
constexpr std::array<char16_t, 256> kCp437{
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A,
    0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190,
    0x221F, 0x2194, 0x25B2, 0x25BC, 0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029,
    0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F, 0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F, 0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045,
    0x0046, 0x0047, 0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053,
    0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F, 0x0060, 0x0061,
    0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077, 0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D,
    0x007E, 0x2302, 0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561,
    0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C,
    0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564,
    0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6,
    0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A,
    0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Encodes one character in one to three bytes. There is no four-byte form, and the table above
// needs none, as its values are 16 bits wide. For example 2588h, the full block, becomes E2 96 88.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Closes the file if an exception leaves a writer early. On the normal path the writers release
// the pointer and call fclose themselves, because they need its result.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Compares the extension in lower case, so SHOT.PNG matches ".png"; `ending` must be lower case
// and include the dot. A file named just ".png" has no extension by the rules of std::filesystem
// and does not match.
bool ends_with(const std::filesystem::path& path, std::string_view ending) {
    std::string ext = path.extension().string();
    for (char& ch : ext) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return ext == ending;
}

void remove_quietly(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

bool write_text(const std::filesystem::path& path, std::string& error) {
    // Tested before the file is opened, so a refusal in a graphics mode leaves an existing file as
    // it was.
    if (!pc::text_mode_active()) {
        error = "the screen is not in text mode";
        return false;
    }
    std::string text = text_screen_utf8();
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "wb"));
    if (!f) {
        error = "cannot create " + path.string();
        return false;
    }
    bool ok = std::fwrite(text.data(), 1, text.size(), f.get()) == text.size();
    // fclose writes out what is still buffered, so its result is part of the success. It stands to
    // the left of && so that the file is closed even after a failed write.
    ok = std::fclose(f.release()) == 0 && ok;
    if (!ok) {
        remove_quietly(path);
        error = "cannot write " + path.string();
    }
    return ok;
}

// libpng reports errors by longjmp back here; nothing with a destructor
// lives in this function.
bool encode_png(png_structp png, png_infop info, std::FILE* file, const pc::Frame& frame, uint8_t* row) {
    // setjmp gives 0 when it sets the return point and another value when libpng jumps back to it.
    // The caller owns the PNG structs, the file and the row buffer, and can release them after
    // either outcome.
    if (setjmp(png_jmpbuf(png)) != 0) return false;
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(frame.width), static_cast<png_uint_32>(frame.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const size_t width = static_cast<size_t>(frame.width);
    for (size_t y = 0; y < static_cast<size_t>(frame.height); ++y) {
        const uint32_t* src = &frame.rgb[y * width];
        for (size_t x = 0; x < width; ++x) {
            // A pixel holds red, green and blue from bit 16 downwards, and the casts keep the low
            // byte: AA5500h is written as AA 55 00.
            row[x * 3] = static_cast<uint8_t>(src[x] >> 16);
            row[x * 3 + 1] = static_cast<uint8_t>(src[x] >> 8);
            row[x * 3 + 2] = static_cast<uint8_t>(src[x]);
        }
        png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

// The index is one byte and the table has 256 entries, so no range check is needed.
char32_t cp437_to_unicode(uint8_t code) { return kCp437[code]; }

std::string text_screen_utf8() {
    std::string out;
    // Room for the worst case, three bytes for each character and one for the newline: 25 * (80 *
    // 3 + 1) = 6025 bytes.
    out.reserve(pc::kTextRows * (pc::kTextColumns * 3 + 1));
    for (int row = 0; row < pc::kTextRows; ++row) {
        for (int col = 0; col < pc::kTextColumns; ++col) append_utf8(out, cp437_to_unicode(pc::text_cell(row, col).ch));
        out.push_back('\n');
    }
    return out;
}

bool write_png(const std::filesystem::path& path, const pc::Frame& frame, std::string& error) {
    // encode_png indexes the pixels by width and height without checking, so the sizes must agree
    // here: a 640x400 frame needs exactly 256000 pixels.
    if (frame.width <= 0 || frame.height <= 0 ||
        frame.rgb.size() != static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height)) {
        error = "no picture";
        return false;
    }
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "wb"));
    if (!f) {
        error = "cannot create " + path.string();
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<uint8_t> row(static_cast<size_t>(frame.width) * 3);
    bool ok = png && info && encode_png(png, info, f.get(), frame, row.data());
    // Runs after success and failure alike; the null arguments cover a struct that could not be
    // created.
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    ok = std::fclose(f.release()) == 0 && ok;
    if (!ok) {
        remove_quietly(path);
        error = "cannot write " + path.string();
    }
    return ok;
}

// The scanout is taken only for a PNG, and a name with another ending fails before any file is
// touched.
bool write_snapshot(const std::filesystem::path& path, std::string& error) {
    if (ends_with(path, ".txt")) return write_text(path, error);
    if (ends_with(path, ".png")) {
        pc::Frame frame;
        pc::scanout(frame);
        return write_png(path, frame, error);
    }
    error = "a snapshot name ends in .png or .txt";
    return false;
}

bool write_snapshot(const std::filesystem::path& path) {
    std::string error;
    return write_snapshot(path, error);
}

}  // namespace host
