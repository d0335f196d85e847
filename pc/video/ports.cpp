// Port decoding of the board: the chip set's own ports, then the VGA
// register ports. The CRT controller and input status 1 answer at 0x3Dx
// with colour addressing (misc output bit 0) and at 0x3Bx otherwise. An EGA
// has no DAC and no readable misc output.
//
// Every port's meaning is looked up once per chip set and kept in a table
// indexed by port, so that a port access costs one table read.
#include "pc/video/ports.h"

#include <array>

#include "pc/video/adapter.h"
#include "pc/video/chipset.h"

namespace pc {
namespace {

constexpr uint8_t kFloatingBus = 0xFF;

// What a port is. The CRTC and status ports come in a monochrome and a
// colour place; the misc output says which one answers.
enum Role : uint8_t {
    kNobody,
    kChip,  // the chip set's own (its ChipPort in g_chip_ports)
    kCrtcIndexMono, kCrtcDataMono, kStatusMono,
    kCrtcIndexColour, kCrtcDataColour, kStatusColour,
    kDac, kAttribute, kMisc, kSeqIndex, kSeqData, kFeatureRead, kMiscRead, kGcIndex, kGcData,
};

struct PortTable {
    const ChipSet* chip = nullptr;  // the chip set the table was made for
    std::array<Role, 0x10000> role{};
    std::array<ChipPort, 0x10000> chip_port{};
};
PortTable g_ports;

void fill_table() {
    PortTable& t = g_ports;
    t.role.fill(kNobody);
    t.chip_port.fill(ChipPort{});
    const std::array<std::pair<uint16_t, Role>, 19> vga{{
        {0x3B4, kCrtcIndexMono}, {0x3B5, kCrtcDataMono}, {0x3BA, kStatusMono},
        {0x3D4, kCrtcIndexColour}, {0x3D5, kCrtcDataColour}, {0x3DA, kStatusColour},
        {0x3C6, kDac}, {0x3C7, kDac}, {0x3C8, kDac}, {0x3C9, kDac},
        {0x3C0, kAttribute}, {0x3C1, kAttribute}, {0x3C2, kMisc}, {0x3C4, kSeqIndex}, {0x3C5, kSeqData},
        {0x3CA, kFeatureRead}, {0x3CC, kMiscRead}, {0x3CE, kGcIndex}, {0x3CF, kGcData},
    }};
    for (const auto& [port, role] : vga) t.role[port] = role;
    // The chip's ports take precedence; chip_port() says which of its own
    // decodes wins where two would.
    const ChipSet& c = chipset();
    auto claim = [&](uint16_t port) {
        t.role[port] = kChip;
        t.chip_port[port] = chip_port(port);
    };
    for (const PortBits& p : c.ports) claim(p.port);
    if (c.ext.index_port) {
        claim(c.ext.index_port);
        claim(static_cast<uint16_t>(c.ext.index_port + 1));
    }
    t.chip = &c;
}

const PortTable& table() {
    if (g_ports.chip != &chipset()) fill_table();
    return g_ports;
}

bool colour_io() { return (adapter.misc_output & misc::kColorIo) != 0; }

// A CRTC or status port answers only in the place the misc output selects.
bool answers(Role r) {
    const bool colour = r == kCrtcIndexColour || r == kCrtcDataColour || r == kStatusColour;
    return colour == colour_io();
}

}  // namespace

uint8_t in8(uint16_t port) {
    const PortTable& t = table();
    const Role r = t.role[port];
    switch (r) {
        case kChip: return chip_port_read(t.chip_port[port]);
        case kCrtcIndexMono:
        case kCrtcIndexColour: return answers(r) ? adapter.crtc.index : kFloatingBus;
        case kCrtcDataMono:
        case kCrtcDataColour: return answers(r) ? crtc_read_data() : kFloatingBus;
        case kStatusMono:
        case kStatusColour: return answers(r) ? input_status_1() : kFloatingBus;
        case kDac: return board().vga ? dac_read(port) : kFloatingBus;
        case kAttribute: return attribute_read(port);
        case kMisc: return 0x10;  // input status 0: switch sense
        case kSeqIndex: return adapter.seq.index;
        case kSeqData: return sequencer_read_data();
        case kFeatureRead: return adapter.feature;
        case kMiscRead: return board().vga ? adapter.misc_output : kFloatingBus;
        case kGcIndex: return adapter.gc.index;
        case kGcData: return graphics_read_data();
        default: return kFloatingBus;
    }
}

void out8(uint16_t port, uint8_t v) {
    const PortTable& t = table();
    const Role r = t.role[port];
    switch (r) {
        case kChip: chip_port_write(t.chip_port[port], v); break;
        case kCrtcIndexMono:
        case kCrtcIndexColour:
            if (answers(r)) adapter.crtc.index = static_cast<uint8_t>(v & adapter.crtc.index_mask);
            break;
        case kCrtcDataMono:
        case kCrtcDataColour:
            if (answers(r)) crtc_write_data(v);
            break;
        case kStatusMono:
        case kStatusColour:
            if (answers(r)) adapter.feature = v;  // feature control is written at the status port
            break;
        case kDac:
            if (board().vga) dac_write(port, v);
            break;
        case kAttribute:
            if (port == 0x3C0) attribute_write(v);
            break;
        case kMisc: misc_output_write(v); break;
        case kSeqIndex: adapter.seq.index = static_cast<uint8_t>(v & adapter.seq.index_mask); break;
        case kSeqData: sequencer_write_data(v); break;
        case kGcIndex: adapter.gc.index = static_cast<uint8_t>(v & adapter.gc.index_mask); break;
        case kGcData: graphics_write_data(v); break;
        default: break;
    }
}

void out16(uint16_t port, uint16_t value) {
    out8(port, static_cast<uint8_t>(value));
    out8(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
}

}  // namespace pc
