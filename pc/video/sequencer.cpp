// Sequencer (0x3C4/0x3C5): map mask and memory mode are what the data path
// uses; clocking and character map are plain storage.
#include "pc/video/adapter.h"

namespace pc {

uint8_t sequencer_read_data() { return adapter.seq.read(); }
void sequencer_write_data(uint8_t v) { adapter.seq.write(v); }

}  // namespace pc
