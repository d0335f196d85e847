// The generic half of the chip-set model: the table of descriptors, and the
// data-driven register path every chip shares (writable masks, locks, bank
// registers that re-run the chip's decode, the chip's own ports and
// index/data pair, start address high bits).
#include "pc/video/chipset.h"

#include <algorithm>
#include <bitset>

#include "pc/video/adapter.h"
#include "pc/video/chips/chips.h"

namespace pc {
namespace {

// Entry 0 has two further uses: g_chip starts on it, and chipset_for returns it when no descriptor
// matches.
constexpr std::array<const ChipSet*, 26> kChipSets{
    &chips::kGeneric,   &chips::kTseng4000, &chips::kTseng3000, &chips::kAtiOld,     &chips::kAtiNew,
    &chips::kEverex,    &chips::kQVision,   &chips::kVideo7,    &chips::kHeadland,   &chips::kChipsTech,
    &chips::kTrident88br, &chips::kTrident88cs, &chips::kTrident89, &chips::kZymos,  &chips::kParadise,
    &chips::kWd90c,     &chips::kAheadA,    &chips::kAheadB,    &chips::kOak,        &chips::kGenoa,
    &chips::kS3,        &chips::kNcr,       &chips::kHgs,       &chips::kRealtek,    &chips::kPrimus,
    &chips::kAcumos,
};

// This compares only the count with the last enumerator, so it catches a missing entry but not two
// swapped ones. A kind added after Acumos has to be named here too.
static_assert(kChipSets.size() == static_cast<size_t>(ChipKind::Acumos) + 1, "one descriptor per ChipKind");

// Per-register facts of the active chip, looked up on every access.
struct RegisterTable {
    // Number n stands for g_chip->locks[n - 1], so a zeroed table leaves each unlisted register
    // open.
    std::array<std::array<uint8_t, 256>, kRegGroupCount> lock{};  // 1-based lock, 0 = open
    std::array<std::bitset<256>, kRegGroupCount> bank{};
};

// Lock numbers in g_table count into this chip's lock list, so the pointer and the table have to
// change together, as reset_chip_registers does.
const ChipSet* g_chip = kChipSets[0];
RegisterTable g_table;

size_t slot(RegGroup g) { return static_cast<size_t>(g); }

// Port has no RegisterGroup and would land on adapter.ext, so stored, store and apply deal with it
// before calling here.
RegisterGroup& group(RegGroup which) {
    switch (which) {
        case RegGroup::Seq: return adapter.seq;
        case RegGroup::Gc: return adapter.gc;
        case RegGroup::Crtc: return adapter.crtc;
        case RegGroup::Attr: return adapter.attr;
        default: return adapter.ext;
    }
}

// The raw value, past hooks and locks. closed_lock reads key registers this way, which keeps a
// lock test from running into another lock.
uint8_t stored(RegGroup g, uint8_t index) {
    if (g == RegGroup::Port) return index < adapter.chip_ports.size() ? adapter.chip_ports[index] : 0;
    return group(g).value[index];
}

// The lock of a register: nullptr when it is open.
const Lock* closed_lock(RegGroup g, uint8_t index) {
    uint8_t which = g_table.lock[slot(g)][index];
    if (which == 0 || which > g_chip->locks.size()) return nullptr;
    const Lock& l = g_chip->locks[which - 1];
    // The key is compared on each access, so a key write counts from the next access on. On Video
    // 7, SEQ 6 resets to 0x00 and the lock is closed; once it holds 0xEA the lock is open.
    return (stored(l.group, l.index) & l.mask) == l.value ? nullptr : &l;
}

void store(RegGroup g, uint8_t index, uint8_t value) {
    if (g == RegGroup::Port) {
        const PortBits& p = g_chip->ports[index];
        uint8_t& v = adapter.chip_ports[index];
        // Bits outside the mask keep their old value: with writable 0x0F, writing 0x3C over 0xA5
        // leaves 0xAC.
        v = static_cast<uint8_t>((v & ~p.writable) | (value & p.writable));
    } else {
        group(g).set(index, value);
    }
}

void apply(const RegisterBits& r) {
    if (r.group == RegGroup::Port) return;  // ports are listed in ChipSet::ports
    RegisterGroup& g = group(r.group);
    g.writable[r.index] = r.writable;
    // Assigned directly, so the power-on value also reaches bits that the mask keeps programs from
    // changing.
    g.value[r.index] = r.reset;
}

void load_table() {
    // Starting from an empty table drops the locks and bank marks of the chip that was active
    // before.
    g_table = RegisterTable{};
    for (const RegisterBits& r : g_chip->registers) {
        g_table.lock[slot(r.group)][r.index] = r.lock;
        g_table.bank[slot(r.group)][r.index] = r.bank;
    }
    // Ports are entered by their position in the list, the same slot that chip_port hands out, not
    // by their I/O address.
    for (size_t i = 0; i < g_chip->ports.size(); ++i) {
        g_table.lock[slot(RegGroup::Port)][i] = g_chip->ports[i].lock;
        g_table.bank[slot(RegGroup::Port)][i] = g_chip->ports[i].bank;
    }
}

uint8_t read_indexed(RegGroup g, uint8_t index) {
    uint8_t v = 0;
    // The hook comes before the lock test, so a register it answers for is readable even while its
    // lock is closed.
    if (g_chip->read_register && g_chip->read_register(g, index, v)) return v;
    if (const Lock* l = closed_lock(g, index)) return l->closed_read;
    return stored(g, index);
}

void write_indexed(RegGroup g, uint8_t index, uint8_t value) {
    // A hook that takes the write also skips the lock, the mask and the decode below, so it has to
    // call decode_banks itself if it moves a bank.
    if (g_chip->write_register && g_chip->write_register(g, index, value)) return;
    // The write is dropped without a trace. A key register placed behind its own lock could
    // therefore never be opened on this path.
    if (closed_lock(g, index)) return;
    store(g, index, value);
    // Has to follow store, because decode works from the stored registers.
    if (g_table.bank[slot(g)][index]) decode_banks();
}

}  // namespace

// kChipSets is in ChipKind order; a descriptor in the wrong place is still
// found.
const ChipSet& chipset_for(ChipKind kind) {
    size_t i = static_cast<size_t>(kind);
    if (i < kChipSets.size() && kChipSets[i]->kind == kind) return *kChipSets[i];
    for (const ChipSet* c : kChipSets)
        if (c->kind == kind) return *c;
    return *kChipSets[0];
}

const ChipSet& chipset() { return *g_chip; }

uint8_t chip_register_read(RegGroup g) { return read_indexed(g, group(g).index); }
void chip_register_write(RegGroup g, uint8_t value) { write_indexed(g, group(g).index, value); }

ChipPort chip_port(uint16_t port) {
    const ExtPair& e = g_chip->ext;
    // Without the zero test, a chip that has no pair would claim I/O ports 0 and 1.
    if (e.index_port && port == e.index_port) return {ChipPort::kExtIndex};
    if (e.index_port && port == e.index_port + 1) return {ChipPort::kExtData};
    for (size_t i = 0; i < g_chip->ports.size(); ++i)
        if (g_chip->ports[i].port == port) return {ChipPort::kSingle, static_cast<uint8_t>(i)};
    return {};
}

uint8_t chip_port_read(ChipPort p) {
    switch (p.kind) {
        case ChipPort::kExtIndex: return static_cast<uint8_t>(adapter.ext.index | g_chip->ext.index_id);
        case ChipPort::kExtData: return read_indexed(RegGroup::Ext, adapter.ext.index);
        case ChipPort::kSingle: return read_indexed(RegGroup::Port, p.slot);
        default: return 0xFF;
    }
}

void chip_port_write(ChipPort p, uint8_t value) {
    switch (p.kind) {
        // The index is masked before it is kept, so the identification bits ORed in on reading
        // never become part of it.
        case ChipPort::kExtIndex: adapter.ext.index = static_cast<uint8_t>(value & g_chip->ext.index_mask); break;
        case ChipPort::kExtData: write_indexed(RegGroup::Ext, adapter.ext.index, value); break;
        case ChipPort::kSingle: write_indexed(RegGroup::Port, p.slot, value); break;
        default: break;
    }
}

// Some chips keep a bank bit in this register; Video 7 takes bank bit 1 from it in 256-colour
// modes.
void misc_output_written() { decode_banks(); }

void reset_chip_registers() {
    g_chip = &chipset_for(board().chip);
    load_table();
    for (const RegisterBits& r : g_chip->registers) apply(r);
    // Straps come after the chip's own values so that the board's setting wins where both name a
    // register.
    for (const RegisterBits& r : board().straps) apply(r);
    for (size_t i = 0; i < g_chip->ports.size(); ++i) adapter.chip_ports[i] = g_chip->ports[i].reset;
    adapter.chip_state = {};
    // Last, since it turns the values just loaded into window bases.
    decode_banks();
}

void decode_banks() {
    if (g_chip->decode) g_chip->decode();
}

uint32_t chip_start_high() {
    const StartBits& s = g_chip->start_bits;
    if (!s.mask) return 0;
    // With mask 0x0C and shift 2, a register holding 0x08 gives 2 << 16 = 0x20000. The stored
    // value is used, so the bits count even while the register is locked.
    return static_cast<uint32_t>((stored(s.group, s.index) & s.mask) >> s.shift) << 16;
}

}  // namespace pc
