// Peer tools the viewer tests run to make and read pictures (ImageMagick,
// giflib, netpbm), and reading a host file back.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kavo::test {

// Whether the program `name` is on the PATH.
inline bool have_tool(const char* name) {
    const std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

// ImageMagick 6's convert: "convert-im6.q16" as Debian installs it, else
// plain "convert" when only that is on the PATH.
inline const std::string& imagemagick() {
    static const std::string name =
        !have_tool("convert-im6.q16") && have_tool("convert") ? "convert" : "convert-im6.q16";
    return name;
}

// The bytes of a host file (none if it cannot be read).
inline std::vector<uint8_t> read_bytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace kavo::test
