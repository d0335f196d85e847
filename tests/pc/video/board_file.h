// A board's configuration file (config/boards/NAME.cfg) read the way the
// configurator reads it: comments and empty lines dropped, text from ';'
// cut, blanks trimmed; then the board name, chip-set name, banks, text
// attribute and the mode lines as numbers (decimal or 0x hexadecimal).
#pragma once
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace pc::test {

struct BoardFile {
    std::vector<std::string> lines;  // without comments, in order
    bool crlf = true;                // every line ended in CR LF

    std::vector<std::vector<long>> modes() const;
};

inline std::vector<long> line_numbers(const std::string& line) {
    std::istringstream in(line);
    std::vector<long> out;
    for (std::string word; in >> word;) out.push_back(std::stol(word, nullptr, 0));
    return out;
}

inline std::vector<std::vector<long>> BoardFile::modes() const {
    std::vector<std::vector<long>> out;
    for (size_t i = 4; i < lines.size(); ++i) out.push_back(line_numbers(lines[i]));
    return out;
}

inline std::filesystem::path board_file_path(const std::string& board) {
    return std::filesystem::path(KAVO_SOURCE_DIR) / "config" / "boards" / (board + ".cfg");
}

inline BoardFile read_board_file(const std::string& board) {
    std::ifstream in(board_file_path(board), std::ios::binary);
    BoardFile f;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line.back() != '\r') f.crlf = false;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        line = line.substr(0, line.find(';'));
        while (!line.empty() && line.back() == ' ') line.pop_back();
        const size_t first = line.find_first_not_of(' ');
        if (first == std::string::npos) continue;
        f.lines.push_back(line.substr(first));
    }
    return f;
}

}  // namespace pc::test
