#include "config/config_file.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

namespace ckavo {
namespace {

using kavo::ModeEntry;
using kavo::ModeList;
using kavo::ModeStructures;

constexpr size_t kLineLimit = 159;   // characters of a line that are read
constexpr char kEndOfText = 0x1A;    // ends the mode lines
constexpr size_t kClearedFrom = 16;  // the block after its marker

bool blank(char c) { return c == ' ' || c == '\t'; }

// The next line up to its line feed, the first kLineLimit characters kept;
// false at the end of the file.
bool next_line(pc::dos::ByteReader& in, std::string& line) {
    line.clear();
    int c = in.get();
    if (c < 0) return false;
    for (; c >= 0 && c != '\n'; c = in.get()) {
        if (line.size() < kLineLimit) line.push_back(static_cast<char>(c));
    }
    return true;
}

// A line's text, or nothing for a comment or an empty line. The text ends
// at a NUL as well (it is empty when the line begins with one).
std::optional<std::string> line_text(const std::string& line, bool upper) {
    size_t at = 0;
    while (at < line.size() && blank(line[at])) ++at;
    if (at == line.size() || line[at] == '\r' || line[at] == ';') return std::nullopt;
    std::string text(line.c_str() + at);
    if (upper) {
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    }
    if (const size_t cut = std::min(text.find('\r'), text.find(';')); cut != std::string::npos) text.resize(cut);
    while (!text.empty() && blank(text.back())) text.pop_back();
    return text;
}

// The next line that is not a comment or empty; false at the end of the file.
bool next_text(pc::dos::ByteReader& in, bool upper, std::string& text) {
    for (std::string line; next_line(in, line);) {
        if (std::optional<std::string> t = line_text(line, upper)) {
            text = std::move(*t);
            return true;
        }
    }
    return false;
}

// Numbers of a line, one after another.
class Numbers {
public:
    explicit Numbers(std::string_view text) : text_(text) {}

    uint16_t next() {
        const bool hex = text_.substr(at_, 2) == "0X";
        if (hex) at_ += 2;
        uint16_t value = 0;
        for (; at_ < text_.size() && !blank(text_[at_]); ++at_) {
            const char c = text_[at_];
            if (c >= '0' && c <= '9') value = static_cast<uint16_t>(value * (hex ? 16 : 10) + (c - '0'));
            else if (hex && c >= 'A' && c <= 'F') value = static_cast<uint16_t>(value * 16 + (c - 'A' + 10));
        }
        while (at_ < text_.size() && blank(text_[at_])) ++at_;
        return value;
    }
    // The text goes on with a digit (an optional field is present).
    bool digit_follows() const { return at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9'; }

private:
    std::string_view text_;
    size_t at_ = 0;
};

uint8_t low_byte(uint16_t v) { return static_cast<uint8_t>(v); }

ModeEntry mode_entry(std::string_view text) {
    Numbers n(text);
    ModeEntry e{};
    e.kind = low_byte(n.next());
    e.dac_palette = low_byte(n.next());
    e.reg_ax = n.next();
    e.reg_bx = n.next();
    e.reg_cx = n.next();
    e.reg_dx = n.next();
    e.width = n.next();
    e.height = n.next();
    e.colors = n.next();
    e.bytes_per_line = n.next();
    e.lines = n.next();
    e.granularity_kb = low_byte(n.next());
    e.planes = low_byte(n.next());
    e.banks = low_byte(n.next());
    e.window_a = 1;
    e.window_b = 0;
    if (n.digit_follows()) {
        e.window_a = low_byte(n.next());
        if (n.digit_follows()) e.window_b = low_byte(n.next());
    }
    return e;
}

// The list a mode line fills, by its first character.
size_t list_of(char first) {
    if (first == '1') return 0;
    return static_cast<unsigned char>(first) >= '2' ? 2 : 1;
}

template <size_t N>
void put_text(std::array<char, N>& field, std::string_view text) {
    std::memcpy(field.data(), text.data(), std::min(text.size(), N - 1));
}

}  // namespace

void sort_modes(ModeList& list, size_t count) {
    auto key = [](const ModeEntry& e) {
        return std::tuple(-(e.kind >= 2 ? int{e.kind} : 0), e.width, e.height, e.colors, e.reg_bx);
    };
    std::stable_sort(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(std::min(count, list.size())),
                     [&](const ModeEntry& a, const ModeEntry& b) { return key(a) < key(b); });
}

int16_t read_config(pc::dos::ByteReader& in, ModeStructures& block) {
    std::memset(reinterpret_cast<char*>(&block) + kClearedFrom, 0, kavo::kModeStructuresSize - kClearedFrom);
    std::array<std::string, 4> head;
    for (size_t i = 0; i < head.size(); ++i) {
        if (!next_text(in, i > 0, head[i])) return kConfigError;
    }
    put_text(block.board_name, head[0]);
    put_text(block.chipset_name, head[1]);
    block.board_banks = Numbers(head[2]).next();
    block.text_attribute = low_byte(Numbers(head[3]).next());

    std::array<ModeList*, 3> lists{&block.list_256, &block.list_16, &block.list_hi};
    std::array<size_t, 3> used{};
    for (std::string text; next_text(in, true, text);) {
        if (text.empty() || text[0] == kEndOfText) break;
        const size_t list = list_of(text[0]);
        if (used[list] == kavo::kModeListLength) return kConfigError;
        (*lists[list])[used[list]++] = mode_entry(text);
    }
    for (size_t i = 0; i < lists.size(); ++i) sort_modes(*lists[i], used[i]);
    return 0;
}

}  // namespace ckavo
