/*
 * Converts between DOS names and the blank padded form used for matching, and gives host names
 * unique 8.3 names. Pattern and name both go through to_fcb, which splits at the dot and lets
 * fill_field write each part, so fcb_match can compare position by position. AliasTable::assign
 * first keeps earlier names, then tries short_name_of, and last builds numbered names with
 * alias_parts and make_alias. Its two maps carry the names and the counters from one call to the
 * next.
 */
#include "pc/services/dos_names.h"

#include <algorithm>
#include <cctype>
#include <numeric>
#include <unordered_set>
#include <span>

namespace pc::dos {
namespace {

constexpr std::string_view kSpecialNameChars = "!#$%&'()-@^_`{}~";

char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// Fills `field` from `text`: cut to the field's width, '*' turns the rest
// into '?'. False on a bad character.
bool fill_field(std::string_view text, std::span<char> field, bool wildcards) {
    // Short text leaves these blanks behind it as padding, which fcb_to_name strips again.
    std::fill(field.begin(), field.end(), ' ');
    size_t out = 0;
    for (char c : text) {
        if (c == '*' || c == '?') {
            if (!wildcards) return false;
            if (c == '*') {
                std::fill(field.begin() + static_cast<std::ptrdiff_t>(std::min(out, field.size())), field.end(), '?');
                return true;
            }
        } else if (!is_name_char(static_cast<unsigned char>(c))) {
            return false;
        }
        // Characters past the width are dropped, but they have passed the check above, so a bad
        // one there still fails the name.
        if (out < field.size()) field[out++] = upper(c);
    }
    return true;
}

// The characters of `text` that may stand in a short name, upper case.
std::string name_chars(std::string_view text, size_t max) {
    std::string out;
    for (char c : text) {
        if (out.size() == max) break;
        if (c == '.' || c == ' ') continue;
        // Works byte by byte, so a letter of two UTF-8 bytes becomes two underscores.
        out += is_name_char(static_cast<unsigned char>(c)) ? upper(c) : '_';
    }
    return out;
}

struct AliasParts {
    std::string stem;  // at most 6 characters
    std::string ext;   // at most 3
};

AliasParts alias_parts(std::string_view host) {
    // Leading dots are skipped so that ".bashrc" gives the stem BASHRC and not an extension. The
    // last dot then splits the rest: "a.tar.gz" gives ATAR and GZ.
    size_t first = host.find_first_not_of('.');
    std::string_view body = first == std::string_view::npos ? std::string_view{} : host.substr(first);
    size_t dot = body.rfind('.');
    std::string_view base = dot == std::string_view::npos ? body : body.substr(0, dot);
    std::string_view ext = dot == std::string_view::npos ? std::string_view{} : body.substr(dot + 1);
    AliasParts parts{name_chars(base, 6), name_chars(ext, 3)};
    // A name of only dots and blanks leaves no stem; it becomes "_~1".
    if (parts.stem.empty()) parts.stem = "_";
    return parts;
}

std::string make_alias(const AliasParts& parts, unsigned n) {
    std::string tail = "~" + std::to_string(n);
    // The stem gives way so that stem and number fit in 8 characters: LONGNA gives LONGNA~1, but
    // LONGN~12. The inner min keeps the unsigned subtraction from wrapping.
    std::string name = parts.stem.substr(0, 8 - std::min<size_t>(8, tail.size())) + tail;
    if (!parts.ext.empty()) name += "." + parts.ext;
    return name;
}

}  // namespace

bool is_name_char(unsigned char c) {
    // isalnum follows the C locale; the second test keeps letters above ASCII out whatever it is.
    if (std::isalnum(c) && c < 0x80) return true;
    return kSpecialNameChars.find(static_cast<char>(c)) != std::string_view::npos;
}

bool to_fcb(std::string_view name, Fcb& fcb, bool wildcards) {
    fcb.fill(' ');
    if (name == "." || name == "..") {
        std::copy(name.begin(), name.end(), fcb.begin());
        return true;
    }
    // Trailing blanks are dropped as DOS does.
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    // Without a dot the whole name is the base. "A.B.C" leaves a dot in the extension and is
    // refused below, while "NAME." passes with a blank extension.
    size_t dot = name.find('.');
    std::string_view base = name.substr(0, dot);
    std::string_view ext = dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
    if (base.empty() || ext.find('.') != std::string_view::npos) return false;
    return fill_field(base, std::span<char>(fcb.data(), 8), wildcards) &&
           fill_field(ext, std::span<char>(fcb.data() + 8, 3), wildcards);
}

std::string fcb_to_name(const Fcb& fcb) {
    std::string name(fcb.begin(), fcb.begin() + 8);
    // For an all-blank field the search gives npos, and npos + 1 wraps to 0, so everything is
    // erased.
    name.erase(name.find_last_not_of(' ') + 1);
    std::string ext(fcb.begin() + 8, fcb.end());
    ext.erase(ext.find_last_not_of(' ') + 1);
    if (!ext.empty()) name += "." + ext;
    return name;
}

bool fcb_match(const Fcb& pattern, const Fcb& name) {
    for (size_t i = 0; i < pattern.size(); ++i) {
        // Only a '?' in `pattern` is wild, and it matches a blank too: "A*" finds "A".
        if (pattern[i] != '?' && pattern[i] != name[i]) return false;
    }
    return true;
}

bool has_wildcards(const Fcb& fcb) { return std::find(fcb.begin(), fcb.end(), '?') != fcb.end(); }

std::string short_name_of(std::string_view host) {
    size_t dot = host.find('.');
    std::string_view base = host.substr(0, dot);
    std::string_view ext = dot == std::string_view::npos ? std::string_view{} : host.substr(dot + 1);
    bool has_dot = dot != std::string_view::npos;
    // A leading dot (empty base) and a trailing one ("name.") are both refused, so such names get
    // an alias.
    if (base.empty() || base.size() > 8 || ext.size() > 3 || (has_dot && ext.empty())) return {};
    if (ext.find('.') != std::string_view::npos) return {};
    std::string out;
    for (char c : host) {
        if (c != '.' && !is_name_char(static_cast<unsigned char>(c))) return {};
        out += upper(c);
    }
    return out;
}

std::vector<std::string> AliasTable::assign(const std::vector<std::string>& host_names) {
    std::vector<size_t> order(host_names.size());
    std::iota(order.begin(), order.end(), size_t{0});
    // Indexes are sorted, not names: the result keeps the caller's order, while the naming doesn't
    // depend on the order of the listing.
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return host_names[a] < host_names[b]; });

    // Entries named before keep their names; the names of entries gone are free.
    std::vector<std::string> names(host_names.size());
    std::unordered_map<std::string, std::string> kept;
    std::unordered_set<std::string> taken;
    for (size_t i : order) {
        auto it = given_.find(host_names[i]);
        // The insert fails when a host name is listed twice; the second occurrence gets a name of
        // its own below.
        if (it == given_.end() || !taken.insert(it->second).second) continue;
        names[i] = it->second;
        kept.emplace(host_names[i], it->second);
    }
    // Names of vanished entries are forgotten here, but the counters in next_ stay, so their
    // numbers are not handed out again at once.
    given_ = std::move(kept);

    // Runs over all entries before any alias is made, so that a new alias can't take the name of a
    // file really called "FOO~1".
    for (size_t i : order) {
        if (!names[i].empty()) continue;
        std::string dos = short_name_of(host_names[i]);
        if (!dos.empty() && taken.insert(dos).second) names[i] = dos;
    }
    for (size_t i : order) {
        if (names[i].empty()) {
            const AliasParts parts = alias_parts(host_names[i]);
            unsigned& next = next_[parts.stem + "." + parts.ext];
            for (unsigned n = std::max(next, 1u);; ++n) {
                std::string alias = make_alias(parts, n);
                // A number may be in use by a real name, or by another stem cut to the same
                // letters: LONGNA and LONGN both give LONGN~10. Such numbers are passed over.
                if (taken.insert(alias).second) {
                    names[i] = std::move(alias);
                    next = n + 1;
                    break;
                }
            }
        }
        given_.emplace(host_names[i], names[i]);
    }
    return names;
}

std::vector<std::string> assign_dos_names(const std::vector<std::string>& host_names) {
    return AliasTable{}.assign(host_names);
}

}  // namespace pc::dos
