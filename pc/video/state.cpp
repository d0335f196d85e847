// Display state serialisation. Layout (little-endian):
//   "KAVODSP2", board name (u8 length + bytes), memory size (u32),
//   mode number (u16), register groups seq/gc/crtc/attr/ext (index + 256
//   values each), chip ports (8), chip state (8), attribute index and
//   flip-flop, misc output, feature, DAC (768 bytes, write index, read
//   index, component, reading, pel mask), latches (4), read and write window
//   bases (u32 each), BIOS data area bytes 0049-0089, display memory.
#include "pc/video/state.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "pc/core/address_space.h"
#include "pc/video/adapter.h"
#include "pc/video/modes.h"
#include "pc/video/rom.h"

namespace pc {
namespace {

// Turns the global adapter and the video bytes of the BIOS data area into one byte string and
// back. The saver and the loader walk the same fields in the same order with no tags between them,
// so a field added, dropped or moved on one side needs the same change on the other. The loader
// first checks magic, board name, memory size and mode, then fills a copy of the adapter, and
// touches the live machine only when the reader has used up the data exactly.
constexpr std::string_view kMagic = "KAVODSP2";
constexpr uint16_t kBdaFirst = bda::kMode;
constexpr uint16_t kBdaLast = bda::kVgaFlags;
constexpr size_t kBdaBytes = kBdaLast - kBdaFirst + 1;

class Writer {
public:
    void u8(uint8_t v) { out.push_back(v); }
    void u16(uint16_t v) { u8(static_cast<uint8_t>(v)), u8(static_cast<uint8_t>(v >> 8)); }
    void u32(uint32_t v) { u16(static_cast<uint16_t>(v)), u16(static_cast<uint16_t>(v >> 16)); }
    void bytes(std::span<const uint8_t> b) { out.insert(out.end(), b.begin(), b.end()); }
    std::vector<uint8_t> out;
};

// Reads with bounds: once short, every read gives 0 and ok() is false.
class Reader {
public:
    explicit Reader(std::span<const uint8_t> d) : data(d) {}
    uint8_t u8() { return take(1) ? data[pos - 1] : 0; }
    uint16_t u16() {
        // The low byte is read in its own statement because C++ leaves the order of the two
        // operands of | open. Bytes 34 12 give 0x1234.
        uint16_t lo = u8();
        return static_cast<uint16_t>(lo | (u8() << 8));
    }
    uint32_t u32() {
        uint32_t lo = u16();
        return lo | (static_cast<uint32_t>(u16()) << 16);
    }
    bool bytes(std::span<uint8_t> dst) {
        if (!take(dst.size())) return false;
        std::memcpy(dst.data(), data.data() + pos - dst.size(), dst.size());
        return true;
    }
    bool ok() const { return good; }
    bool at_end() const { return pos == data.size(); }

private:
    bool take(size_t n) {
        // pos never passes data.size(), so this subtraction cannot wrap, where pos + n could for a
        // huge n. Once good is false it stays false and pos no longer moves.
        if (!good || n > data.size() - pos) return good = false;
        pos += n;
        return true;
    }
    std::span<const uint8_t> data;
    size_t pos = 0;
    bool good = true;
};

std::array<RegisterGroup*, 5> groups_of(Adapter& a) { return {&a.seq, &a.gc, &a.crtc, &a.attr, &a.ext}; }

}  // namespace

std::vector<uint8_t> save_display_state() {
    Writer w;
    w.bytes(std::span(reinterpret_cast<const uint8_t*>(kMagic.data()), kMagic.size()));
    std::string_view name = board().name;
    w.u8(static_cast<uint8_t>(name.size()));
    w.bytes(std::span(reinterpret_cast<const uint8_t*>(name.data()), name.size()));
    w.u32(static_cast<uint32_t>(adapter.vram.size()));
    w.u16(adapter.mode_number);
    for (RegisterGroup* g : groups_of(adapter)) {
        w.u8(g->index);
        w.bytes(g->value);
    }
    w.bytes(adapter.chip_ports);
    w.bytes(adapter.chip_state);
    w.u8(adapter.attr_index);
    w.u8(adapter.attr_data_next ? 1 : 0);
    w.u8(adapter.misc_output);
    w.u8(adapter.feature);
    const Dac& d = adapter.dac;
    for (const auto& e : d.rgb) w.bytes(e);
    w.u8(d.write_index), w.u8(d.read_index), w.u8(d.component), w.u8(d.reading ? 1 : 0), w.u8(d.pel_mask);
    w.bytes(adapter.latch);
    w.u32(adapter.read_base);
    w.u32(adapter.write_base);
    for (uint16_t off = kBdaFirst; off <= kBdaLast; ++off) w.u8(bda::get8(off));
    w.bytes(adapter.vram);
    // out is a member and not a local variable, so a plain return would copy the whole buffer,
    // display memory included.
    return std::move(w.out);
}

bool load_display_state(std::span<const uint8_t> data) {
    Reader r(data);
    std::array<uint8_t, kMagic.size()> magic{};
    if (!r.bytes(magic) || !std::equal(magic.begin(), magic.end(), kMagic.begin())) return false;
    // The length is a single byte, so 255 places hold the longest name and first(name_size) stays
    // within the array.
    std::array<uint8_t, 255> name{};
    uint8_t name_size = r.u8();
    if (!r.bytes(std::span(name).first(name_size))) return false;
    if (std::string_view(reinterpret_cast<const char*>(name.data()), name_size) != board().name) return false;
    // Display memory is read further down by the size of the live adapter's vram, so a state of
    // another size would not line up.
    if (r.u32() != adapter.vram.size()) return false;
    const uint16_t number = r.u16();
    const ModeSpec* mode = find_mode(number);
    if (!mode) return false;

    // Read everything into a copy first: a damaged state changes nothing.
    Adapter next = adapter;
    for (RegisterGroup* g : groups_of(next)) {
        g->index = r.u8();
        r.bytes(g->value);
    }
    r.bytes(next.chip_ports);
    r.bytes(next.chip_state);
    next.attr_index = r.u8();
    next.attr_data_next = r.u8() != 0;
    next.misc_output = r.u8();
    next.feature = r.u8();
    for (auto& e : next.dac.rgb) {
        r.bytes(e);
        for (uint8_t& c : e) c &= 0x3F;
    }
    next.dac.write_index = r.u8();
    next.dac.read_index = r.u8();
    // The remainder keeps the component within 0 to 2, one for each colour byte of a DAC entry; a
    // stored 5 becomes 2.
    next.dac.component = static_cast<uint8_t>(r.u8() % 3);
    next.dac.reading = r.u8() != 0;
    next.dac.pel_mask = r.u8();
    r.bytes(next.latch);
    next.read_base = r.u32();
    next.write_base = r.u32();
    std::array<uint8_t, kBdaBytes> bios_data{};
    r.bytes(bios_data);
    r.bytes(next.vram);
    // The reads above go unchecked because a failed read marks the reader for good. This one test
    // covers them all, and also refuses data with bytes left over.
    if (!r.ok() || !r.at_end()) return false;

    next.mode = *mode;
    next.mode_number = number;
    adapter = std::move(next);
    for (uint16_t off = kBdaFirst; off <= kBdaLast; ++off) bda::put8(off, bios_data[off - kBdaFirst]);
    // Vector 43h is not among the saved bytes, so it is set again from the mode: 8-line characters
    // take the 8x8 font, other heights the 8x16 one.
    uint16_t font = mode_char_height(*mode) == 8 ? rom::kFont8x8 : rom::kFont8x16;
    set_vector(0x43, FarPtr{font, rom::kSegment});
    return true;
}

}  // namespace pc
