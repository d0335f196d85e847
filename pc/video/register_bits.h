// Extended registers described as data: which group and index, the bits
// a write changes, the value after power-on and every mode set, whether a
// write moves the bank windows, and the lock that hides the register until
// a key value is written. Chip-set descriptors (chipset.h) and board straps
// (board.h) are lists of these.
#pragma once
#include <cstddef>
#include <cstdint>

namespace pc {

// Register groups: the VGA's own indexed groups, the chip's own index/data
// pair (`ChipSet::ext`), and the chip's single ports (index = position in
// `ChipSet::ports`).
enum class RegGroup : uint8_t { Seq, Gc, Crtc, Attr, Ext, Port };
constexpr size_t kRegGroupCount = 6;

// A key register: the registers tied to this lock only take writes, and
// read as themselves, while (key AND mask) = value; otherwise they read
// `closed_read`.
struct Lock {
    RegGroup group;
    uint8_t index;
    uint8_t mask;
    uint8_t value;
    uint8_t closed_read;
};

struct RegisterBits {
    RegGroup group;
    uint8_t index;
    uint8_t writable;     // bits a write changes
    uint8_t reset;        // value at power-on and after every mode set
    bool bank = false;    // a write moves the bank windows (the chip's decode runs)
    uint8_t lock = 0;     // 1-based position in ChipSet::locks; 0 = always open

    constexpr RegisterBits banked() const {
        RegisterBits r = *this;
        r.bank = true;
        return r;
    }
    constexpr RegisterBits locked(uint8_t which = 1) const {
        RegisterBits r = *this;
        r.lock = which;
        return r;
    }
};

constexpr RegisterBits seq_reg(uint8_t i, uint8_t writable, uint8_t reset) {
    return {RegGroup::Seq, i, writable, reset};
}
constexpr RegisterBits gc_reg(uint8_t i, uint8_t writable, uint8_t reset) {
    return {RegGroup::Gc, i, writable, reset};
}
constexpr RegisterBits crtc_reg(uint8_t i, uint8_t writable, uint8_t reset) {
    return {RegGroup::Crtc, i, writable, reset};
}
constexpr RegisterBits attr_reg(uint8_t i, uint8_t writable, uint8_t reset) {
    return {RegGroup::Attr, i, writable, reset};
}
constexpr RegisterBits ext_reg(uint8_t i, uint8_t writable, uint8_t reset) {
    return {RegGroup::Ext, i, writable, reset};
}

}  // namespace pc
