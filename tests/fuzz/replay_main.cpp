// Replays a reader's regression corpus: every file in the folders (or files)
// given runs through the reader's fuzz entry and ends with the reader's own
// status, which is printed. A crash or a sanitizer report ends the program
// abnormally; an empty corpus is an error too.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "tests/fuzz/reader_fuzz.h"

namespace fs = std::filesystem;

int main(int argc, char* argv[]) {
    std::vector<fs::path> files;
    for (int i = 1; i < argc; ++i) {
        const fs::path arg(argv[i]);
        if (fs::is_directory(arg)) {
            for (const auto& entry : fs::directory_iterator(arg)) {
                if (entry.is_regular_file() && entry.path().filename().string()[0] != '.') files.push_back(entry.path());
            }
        } else {
            files.push_back(arg);
        }
    }
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        std::fputs("no corpus files\n", stderr);
        return 1;
    }
    for (const fs::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "%s: cannot be read\n", file.c_str());
            return 1;
        }
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const int16_t status = kavo_fuzz_one(bytes.data(), bytes.size());
        std::printf("%6d  %s\n", status, file.filename().c_str());
    }
    std::printf("%zu files replayed\n", files.size());
    return 0;
}
