/*
 * Corrects a GIF file whose logical screen size differs from the size of its first image. run
 * opens the file, lets find_first_image walk the header, the colour table and any extensions
 * through a ByteReader, and compares the two sizes. Only when they differ does it hand the same
 * handle and buffer to replace_patched, with four new bytes for the header. Once the file is open,
 * each outcome prints one line and sets the exit code, and the handle is closed at the end.
 */
#include "sizemend/sizemend.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <vector>

#include "pc/services/console.h"
#include "pc/services/dos.h"

namespace sizemend {
namespace {

constexpr int kFailed = 255;
constexpr size_t kHeaderSize = 13;
constexpr size_t kDescriptorSize = 10;  // left, top, width, height, flags, and the byte after
constexpr uint32_t kSizeOffset = 6;     // screen width, then height, in the header
constexpr uint8_t kImageSeparator = 0x2C, kExtension = 0x21;
constexpr size_t kBufferSize = 32768;

uint16_t word_at(std::span<const uint8_t> bytes, size_t at) {
    return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

// Passes over an extension's label and sub-blocks, up to its zero length.
bool skip_extension(pc::dos::ByteReader& in) {
    if (in.get() < 0) return false;
    for (;;) {
        const int length = in.get();
        // A zero length is the proper end of the extension; a negative one means that the data ran
        // out.
        if (length <= 0) return length == 0;
        if (!in.skip(static_cast<uint32_t>(length))) return false;
    }
}

// The name upper-cased, ".GIF" added when it has no extension: a '.'
// followed by at most three characters, none of them a separator.
std::string file_name(const char* given) {
    std::string name(given);
    // The lambda takes unsigned char because toupper is undefined for negative values, which a
    // plain char above 7Fh may have.
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
    const size_t dot = name.rfind('.');
    // The separator test matters for names such as "..\X": the last dot has only two characters
    // after it, but they belong to a path, so ".GIF" is added. A name ending in a dot counts as
    // having an extension.
    const bool has_extension = dot != std::string::npos && name.size() - dot - 1 <= 3 &&
                               name.find_first_of("\\/:", dot) == std::string::npos;
    if (!has_extension) name += ".GIF";
    return name;
}

int say(const std::string& line, int code) {
    pc::console_write(line + "\n");
    return code;
}

}  // namespace

GifSizes find_first_image(pc::dos::ByteReader& in) {
    GifSizes out;
    std::array<uint8_t, kHeaderSize> header{};
    if (!in.read(header)) return out;
    const std::string_view signature(reinterpret_cast<const char*>(header.data()), 6);
    if (signature != "GIF87a" && signature != "GIF89a") return out;
    out.screen_width = word_at(header, 6);
    out.screen_height = word_at(header, 8);
    const uint8_t flags = header[10];
    // Bit 7 announces a global colour table of 2^(n+1) entries of three bytes, n being the low
    // three bits; n = 7 skips 3 << 8 = 768 bytes.
    if ((flags & 0x80) != 0 && !in.skip(3u << ((flags & 7) + 1))) return out;
    for (;;) {
        const int block = in.get();
        if (block == kExtension) {
            if (!skip_extension(in)) return out;
            continue;
        }
        // The negative value at the end of the data also lands here, as does the GIF trailer, so a
        // file without an image stays invalid.
        if (block != kImageSeparator) return out;
        std::array<uint8_t, kDescriptorSize> descriptor{};
        if (!in.read(descriptor)) return out;
        // The separator is already consumed, so offsets count from the left position: width is at
        // 4 and height at 6.
        out.image_width = word_at(descriptor, 4);
        out.image_height = word_at(descriptor, 6);
        out.valid = true;
        return out;
    }
}

int run(int argc, char** argv) {
    if (argc != 2) {
        pc::console_write("Fixes GIF files where image and screen sizes conflict.\n");
        return say("Format: sizemend [path]filename[.ext]", kFailed);
    }
    const std::string name = file_name(argv[1]);
    uint16_t handle = 0;
    if (pc::dos::open(name.c_str(), pc::dos::kOpenReadWrite, handle) != pc::dos::kOk) {
        return say("Can't open " + name, kFailed);
    }
    std::vector<uint8_t> buffer(kBufferSize);
    pc::dos::ByteReader in(handle, buffer);
    const GifSizes sizes = find_first_image(in);
    int code = 0;
    // This test must come first: a file that failed early has all sizes 0, which would otherwise
    // compare as equal.
    if (!sizes.valid) {
        code = say(name + " is not a valid GIF file", kFailed);
    } else if (sizes.screen_width == sizes.image_width && sizes.screen_height == sizes.image_height) {
        code = say(name + " was OK.", 0);
    } else {
        // Width then height, low byte first, as the header stores them: 320x200 becomes 40 01 C8
        // 00.
        const std::array<uint8_t, 4> patch{static_cast<uint8_t>(sizes.image_width), static_cast<uint8_t>(sizes.image_width >> 8),
                                           static_cast<uint8_t>(sizes.image_height), static_cast<uint8_t>(sizes.image_height >> 8)};
        const int16_t err = pc::dos::replace_patched(name.c_str(), handle, kSizeOffset, patch, buffer);
        if (err == pc::dos::kOk) code = say(name + " corrected.", 0);
        else if (err == pc::dos::kDiskFull || err == pc::dos::kWriteFault) code = say("File error, disk probably full", kFailed);
        else code = say("Can't open " + name, kFailed);
    }
    pc::dos::close(handle);
    return code;
}

}  // namespace sizemend
