// Text in fixed-length, NUL-terminated character buffers, as the viewer's
// records keep their names and messages.
#pragma once
#include <cstddef>
#include <initializer_list>
#include <span>
#include <string_view>

namespace kavo {

// Copies text into a NUL-terminated buffer; false (buffer untouched) when
// it does not fit. The text may lie inside the buffer.
bool set_text(std::span<char> buffer, std::string_view text);

// Copies as much of text as fits with its terminator; the rest of the buffer
// is zeroed.
void set_text_cut(std::span<char> buffer, std::string_view text);

// The text of a buffer, up to its first zero byte (or the whole buffer).
std::string_view text_of(std::span<const char> buffer);

// Concatenates `parts` into dest and ends it with a zero byte; cuts what does
// not fit. Returns dest.data().
char* build_string(std::span<char> dest, std::initializer_list<std::string_view> parts);

}  // namespace kavo
