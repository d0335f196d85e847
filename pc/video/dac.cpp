// DAC (0x3C6 pel mask, 0x3C7 read index / state, 0x3C8 write index,
// 0x3C9 data): three 6-bit components per entry; after the third component
// the index moves to the next entry.
#include "pc/video/adapter.h"

namespace pc {

uint8_t dac_read(uint16_t port) {
    Dac& d = adapter.dac;
    switch (port) {
        case 0x3C6: return d.pel_mask;
        case 0x3C7: return d.reading ? 0x03 : 0x00;
        case 0x3C8: return d.write_index;
        case 0x3C9: {
            uint8_t v = d.rgb[d.read_index][d.component];
            if (++d.component == 3) {
                d.component = 0;
                ++d.read_index;
            }
            return v;
        }
        default: return 0xFF;
    }
}

void dac_write(uint16_t port, uint8_t v) {
    Dac& d = adapter.dac;
    switch (port) {
        case 0x3C6: d.pel_mask = v; break;
        case 0x3C7:
            d.read_index = v;
            d.component = 0;
            d.reading = true;
            break;
        case 0x3C8:
            d.write_index = v;
            d.component = 0;
            d.reading = false;
            break;
        case 0x3C9:
            d.rgb[d.write_index][d.component] = v & 0x3F;
            if (++d.component == 3) {
                d.component = 0;
                ++d.write_index;
            }
            break;
        default: break;
    }
}

}  // namespace pc
