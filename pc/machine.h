// Starting the virtual PC: one call that resets memory and brings up the
// board and the services with the chosen configuration.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace pc {

struct DriveMapping {
    char letter;                  // 'A'..'Z'
    std::filesystem::path dir;    // host directory shown as that drive's root
};

struct MachineConfig {
    std::string board = "default";            // board profile name
    // The program DOS runs (Z:\NAME.EXE in upper case) and the name of its
    // data folder under the XDG data home.
    std::string program_name = "kavo";
    std::filesystem::path start_dir;          // drive C: unless mapped otherwise; empty = current dir
    std::filesystem::path data_dir;           // drive Z:, the program's own directory; empty = XDG data home
    std::vector<DriveMapping> drives;         // --drive X=DIR
    uint32_t memory_kb = 640;                 // conventional memory for paragraph allocation
    bool mouse = false;                       // a mouse driver answers the reset call
};

// Resets the address space and starts board and services. Returns false
// (with a message in `error`) when the configuration cannot be used, e.g.
// an unknown board name.
bool boot(const MachineConfig& config, std::string& error);

// Implemented by the two halves of the machine; boot() calls them in order.
bool boot_video(const MachineConfig& config, std::string& error);
bool boot_services(const MachineConfig& config, std::string& error);

}  // namespace pc
