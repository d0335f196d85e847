// 8.3 names: the FCB form (8 name + 3 extension characters, blank padded)
// that DOS compares names and wildcard patterns in, and the short aliases
// given to host names that are not valid 8.3 names.
#pragma once
#include <array>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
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

// DOS names for the entries of one host directory that stay put while the
// program runs: an entry keeps the name it was given (its own 8.3 name or an
// alias) until it is gone from the directory. New entries are named in byte
// order of their host names: valid 8.3 names keep their own name when it is
// free (the first in byte order when two differ only in case); every other
// name gets NAME~N.EXT, N counting on per stem and extension from the last
// number given, so naming a directory of n long names takes time in
// proportion to n. On a first listing this is the lowest N not taken.
class AliasTable {
public:
    // The DOS names of `host_names` (the whole directory as listed now, in
    // any order), in the same order.
    std::vector<std::string> assign(const std::vector<std::string>& host_names);

private:
    std::unordered_map<std::string, std::string> given_;  // host name -> DOS name
    std::map<std::string, unsigned> next_;                // "STEM.EXT" -> next number to try
};

// The names a fresh table gives.
std::vector<std::string> assign_dos_names(const std::vector<std::string>& host_names);

}  // namespace pc::dos
