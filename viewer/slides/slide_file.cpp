#include "viewer/slides/slide_file.h"

#include <algorithm>
#include <string_view>

namespace kavo {

namespace {

constexpr char kEndOfText = 0x1A;

// One line of the text, upper case; reading past its end gives 0.
class Line {
public:
    explicit Line(std::string_view text) : text_(text) {}
    char at(std::size_t i) const { return i < text_.size() ? text_[i] : '\0'; }
    std::size_t size() const { return text_.size(); }
    std::string_view slice(std::size_t from, std::size_t to) const { return text_.substr(from, to - from); }

private:
    std::string_view text_;
};

bool is_decimal_digit(char c) { return c >= '0' && c <= '9'; }
bool ends_number(char c) { return c == '\0' || c == ' ' || c == ',' || c == '\r'; }
bool ends_name(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte >= 0x80 || c == ' ' || c == ';';
}

std::size_t skip_blanks(const Line& line, std::size_t i) {
    while (line.at(i) == ' ') ++i;
    return i;
}

struct Number {
    uint16_t value = 0;
    std::size_t end = 0;  // where reading stopped
    bool bad = false;     // stopped at a character that is no part of a number
};

// Decimal, or hexadecimal after "0X"; A to F are the digits 10 to 15 in both
// bases. 16-bit arithmetic, as the fields that take the value.
Number read_number(const Line& line, std::size_t i) {
    uint16_t base = 10;
    if (line.at(i) == '0' && line.at(i + 1) == 'X') {
        base = 16;
        i += 2;
    }
    Number n;
    for (;; ++i) {
        const char c = line.at(i);
        if (ends_number(c)) break;
        uint16_t digit = 0;
        if (is_decimal_digit(c)) {
            digit = static_cast<uint16_t>(c - '0');
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<uint16_t>(c - 'A' + 10);
        } else {
            n.bad = true;
            break;
        }
        n.value = static_cast<uint16_t>(n.value * base + digit);
    }
    n.end = i;
    return n;
}

// Reads the lines one at a time into the list.
class Parser {
public:
    explicit Parser(SlideList& list) : list_(list) {}

    bool full() const { return list_.count >= SLIDE_LIST_LENGTH; }

    SlideParse line(const Line& line) {
        const std::size_t start = skip_blanks(line, 0);
        const char first = line.at(start);
        if (first == '\0' || first == ';') return SlideParse::Ok;
        if (line.at(start + 1) == ' ' && first == 'D') return delay_line(line, start + 2);
        if (line.at(start + 1) == ' ' && first == 'P') return directory_line(line, start + 2);
        picture_line(line, start);
        return SlideParse::Ok;
    }

private:
    // "D n": a value that does not begin with a digit means no waiting.
    SlideParse delay_line(const Line& line, std::size_t i) {
        i = skip_blanks(line, i);
        if (!is_decimal_digit(line.at(i))) {
            delay_ = SLIDE_NO_WAIT;
            return SlideParse::Ok;
        }
        const Number n = read_number(line, i);
        if (n.bad) return SlideParse::BadDelay;
        delay_ = static_cast<int16_t>(n.value);
        return SlideParse::Ok;
    }

    // "P path": up to the end of the line, a blank or ';', with a "\" added.
    SlideParse directory_line(const Line& line, std::size_t i) {
        i = skip_blanks(line, i);
        std::size_t end = i;
        while (end < line.size() && line.at(end) != ' ' && line.at(end) != ';') ++end;
        const std::string_view path = line.slice(i, end);
        const bool slash = !path.empty() && path.back() == '\\';
        const std::size_t length = path.size() + (slash ? 0 : 1);
        if (length >= SLIDE_DIR_SIZE) return SlideParse::PathTooLong;
        list_.picture_dir.fill('\0');
        std::copy(path.begin(), path.end(), list_.picture_dir.begin());
        if (!slash) list_.picture_dir[path.size()] = '\\';
        list_.dir_given = true;
        return SlideParse::Ok;
    }

    // A name and its options; QUIT as the whole first word ends the show.
    void picture_line(const Line& line, std::size_t start) {
        std::size_t end = start;
        while (!ends_name(line.at(end))) ++end;
        const std::string_view name = line.slice(start, end);
        const std::size_t name_part = name.find_last_of('\\') == std::string_view::npos
                                          ? 0
                                          : name.find_last_of('\\') + 1;
        const std::size_t dot = name.rfind('.');
        const bool has_extension =
            dot != std::string_view::npos && dot >= name_part && name.size() - dot - 1 <= 3;
        constexpr std::string_view kGif = ".GIF";
        const std::size_t length = name.size() + (has_extension ? 0 : kGif.size());
        // No name, or one that is no DOS name and would not fit the entry.
        if (name.empty() || length > SLIDE_NAME_LENGTH) return;

        SlideEntry& entry = list_.entries[list_.count++];
        entry = SlideEntry{};
        entry.delay = delay_;
        const bool quit = name == "QUIT";
        auto out = std::copy(name.begin(), name.end(), entry.name.begin());
        if (quit) return;
        if (!has_extension) std::copy(kGif.begin(), kGif.end(), out);
        read_options(line, end, entry);
    }

    // Blank-separated options up to the end of the line or ';': a number is
    // the mode (the last one counts), 'A' the animation at speed 8, 'A' and
    // a number the animation at that speed. Anything else is passed over.
    static void read_options(const Line& line, std::size_t i, SlideEntry& entry) {
        for (;;) {
            const char c = line.at(i);
            if (c == '\0' || c == ';') return;
            if (is_decimal_digit(c)) {
                const Number n = read_number(line, i);
                entry.mode = static_cast<int8_t>(n.value & 0xFF);
                i = std::max(n.end, i + 1);
            } else if (c == 'A' && is_decimal_digit(line.at(i + 1))) {
                const Number n = read_number(line, i + 1);
                entry.animation = static_cast<uint8_t>(n.value & 0xFF);
                i = std::max(n.end, i + 2);
            } else {
                if (c == 'A') entry.animation = SLIDE_DEFAULT_SPEED;
                ++i;
            }
        }
    }

    SlideList& list_;
    int16_t delay_ = SLIDE_DEFAULT_DELAY;
};

char upper(uint8_t byte) {
    const auto c = static_cast<char>(byte);
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

SlideParse parse_slide_text(std::span<const uint8_t> text, SlideList& list) {
    list = SlideList{};
    // The text as the lines see it: upper case, every CR and LF a line end,
    // cut at the end-of-file byte.
    std::array<char, SLIDE_TEXT_SIZE> buffer{};
    const std::size_t size = std::min(text.size(), buffer.size());
    std::size_t used = 0;
    for (; used < size && text[used] != kEndOfText; ++used) {
        const char c = upper(text[used]);
        buffer[used] = (c == '\r' || c == '\n') ? '\0' : c;
    }

    Parser parser(list);
    std::size_t pos = 0;
    while (pos < used && !parser.full()) {
        const std::string_view rest(buffer.data() + pos, used - pos);
        const std::size_t length = std::min(rest.find('\0'), rest.size());
        if (length > 0) {
            if (const SlideParse r = parser.line(Line(rest.substr(0, length))); r != SlideParse::Ok) {
                return r;
            }
        }
        pos += length + 1;
    }
    return SlideParse::Ok;
}

bool is_quit_entry(const SlideEntry& entry) {
    return std::string_view(entry.name.data()) == "QUIT";
}

}  // namespace kavo
