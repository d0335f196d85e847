// Bringing up the display half of the machine: board profile, adapter
// registers, ROM image, and text mode 3 (which also fills the BIOS data
// area and the font vectors).
#include <string>

#include "pc/machine.h"
#include "pc/video/adapter.h"
#include "pc/video/ai8514.h"
#include "pc/video/bios.h"
#include "pc/video/chipset.h"
#include "pc/video/rom.h"

namespace pc {

bool boot_video(const MachineConfig& config, std::string& error) {
    if (!select_board(config.board)) {
        error = "unknown board \"" + config.board + "\"";
        return false;
    }
    reset_adapter();
    rom::write_image();
    if (chipset().install) chipset().install();
    if (board().adapter_8514) install_adapter_interface();
    set_mode(0x03, false);
    return true;
}

}  // namespace pc
