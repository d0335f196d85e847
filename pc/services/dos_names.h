// 8.3 names: the FCB form (8 name + 3 extension characters, blank padded)
// that DOS compares names and wildcard patterns in, and the short aliases
// given to host names that are not valid 8.3 names.
#pragma once
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace pc::dos {

using Fcb = std::array<char, 11>;

// A character that may stand in an 8.3 name (after folding to upper case).
bool is_name_char(unsigned char c);

// Converts a name given by the program to FCB form, as DOS does: upper
// case, name cut to 8 and extension to 3 characters, "*" fills its field with
// '?'. "." and ".." are kept as themselves. False for an empty name, a bad
// character, more than one '.', or a wildcard when `wildcards` is false.
bool to_fcb(std::string_view name, Fcb& fcb, bool wildcards);
// "NAME.EXT" (no '.' when the extension is blank).
std::string fcb_to_name(const Fcb& fcb);
bool fcb_match(const Fcb& pattern, const Fcb& name);
bool has_wildcards(const Fcb& fcb);

// The upper-case DOS name of a host name that is already a valid 8.3 name
// ("cat.gif" -> "CAT.GIF"); empty when it is not one.
std::string short_name_of(std::string_view host_name);

// DOS names for the entries of one host directory, in the order given:
// valid 8.3 names keep their own name (the first in byte order when two
// differ only in case); every other name gets NAME~N.EXT with the lowest N
// not taken, handed out in byte order of the host names, so an alias stays
// the same as long as no name with the same stem is added before it.
std::vector<std::string> assign_dos_names(const std::vector<std::string>& host_names);

}  // namespace pc::dos
