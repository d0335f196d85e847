/*
 * Copies, cuts, reads and joins text in caller-owned character buffers, with the last byte held
 * back for the terminator.
 */
#include "viewer/runtime/fixed_text.h"

#include <algorithm>
#include <cstring>

namespace kavo {

bool set_text(std::span<char> buffer, std::string_view text) {
    // Equal sizes fail too, since the zero byte needs room: 8 bytes hold at most 7 characters.
    if (buffer.empty() || text.size() >= buffer.size()) return false;
    std::memmove(buffer.data(), text.data(), text.size());  // text may lie in the buffer
    buffer[text.size()] = '\0';
    return true;
}

void set_text_cut(std::span<char> buffer, std::string_view text) {
    if (buffer.empty()) return;
    const std::size_t n = std::min(text.size(), buffer.size() - 1);
    std::memmove(buffer.data(), text.data(), n);
    // Filling comes after the move, so text lying inside the buffer is not erased first.
    std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(n), buffer.end(), '\0');
}

std::string_view text_of(std::span<const char> buffer) {
    const auto end = std::find(buffer.begin(), buffer.end(), '\0');
    return {buffer.data(), static_cast<std::size_t>(end - buffer.begin())};
}

char* build_string(std::span<char> dest, std::initializer_list<std::string_view> parts) {
    if (dest.empty()) return dest.data();
    const std::size_t room = dest.size() - 1;
    std::size_t n = 0;
    for (std::string_view part : parts) {
        // With 6 bytes, "abc" and "defg" give "abcde"; once full, later parts add nothing.
        const std::size_t take = std::min(part.size(), room - n);
        std::copy_n(part.begin(), take, dest.begin() + static_cast<std::ptrdiff_t>(n));
        n += take;
    }
    dest[n] = '\0';
    return dest.data();
}

}  // namespace kavo
