// Sequencer (0x3C4/0x3C5): map mask and memory mode are what the data path
// uses; clocking and character map are plain storage.
#include "pc/video/adapter.h"
#include "pc/video/chipset.h"

namespace pc {

uint8_t sequencer_read_data() { return chip_register_read(RegGroup::Seq); }
void sequencer_write_data(uint8_t v) { chip_register_write(RegGroup::Seq, v); }

}  // namespace pc
