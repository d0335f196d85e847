/*
 * Clears memory, then starts video and, only if that succeeds, services.
 */
#include "pc/machine.h"

#include "pc/core/address_space.h"

namespace pc {

bool boot(const MachineConfig& config, std::string& error) {
    reset_memory();
    return boot_video(config, error) && boot_services(config, error);
}

}  // namespace pc
