// The viewer's signed 16-bit status codes. 0 or positive is success (a
// positive value may be a key code; 27 is Escape, which is not an error);
// -1 to -8 have fixed messages (report_error in viewer/readers/show_file.h).
#pragma once
#include <cstdint>

namespace kavo {

constexpr int16_t CANT_OPEN = -1;           // "Can't open " + name
constexpr int16_t NOT_VALID = -2;           // name + " is not a valid " + ext + " file"
constexpr int16_t FILE_ERROR = -3;          // "File error in " + name
constexpr int16_t OUTPUT_FULL = -4;         // "Can't open output file, disk may be full"
constexpr int16_t NO_MEMORY = -5;           // "Not enough memory"
constexpr int16_t SIZE_CONFLICT = -6;       // "Image and screen sizes conflict in " + name
constexpr int16_t MODE_NOT_SUPPORTED = -7;  // "This mode not supported."
constexpr int16_t NO_8514 = -8;             // "8514A interface not present."
// Below -8: "Bad code in " + name for readers that report bad codes (GIF),
// an empty line otherwise.

// The user pressed Escape: the key's own code, a success that ends what
// was going on.
constexpr int16_t ESCAPED = 27;

// What a status says.
constexpr bool is_error(int16_t status) { return status < 0; }
constexpr bool is_escape(int16_t status) { return status == ESCAPED; }
constexpr bool is_key(int16_t status) { return status > 0; }
// Neither an error nor Escape: what was asked for can go on.
constexpr bool goes_on(int16_t status) { return !is_error(status) && !is_escape(status); }

}  // namespace kavo
