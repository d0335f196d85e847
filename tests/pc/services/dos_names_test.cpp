#include "pc/services/dos_names.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

namespace pc::dos {
namespace {

std::string fcb_text(std::string_view name, bool wildcards) {
    Fcb fcb{};
    if (!to_fcb(name, fcb, wildcards)) return "<bad>";
    return std::string(fcb.begin(), fcb.end());
}

TEST(DosNames, ProgramNamesBecomeFcbAsDosCutsThem) {
    struct Case {
        const char* name;
        bool wildcards;
        const char* fcb;
    } cases[] = {
        {"cat.gif", false, "CAT     GIF"},
        {"LONGFILENAME.JPEG", false, "LONGFILEJPE"},
        {"README", false, "README     "},
        {"*.*", true, "???????????"},
        {"*", true, "????????   "},
        {"A*B.G?F", true, "A???????G?F"},
        {".", false, ".          "},
        {"..", false, "..         "},
        {"*.GIF", false, "<bad>"},
        {"A.B.C", false, "<bad>"},
        {"", false, "<bad>"},
        {".GIF", false, "<bad>"},
        {"BAD NAME", false, "<bad>"},
        {"A+B", false, "<bad>"},
        {"$$DRIVEC", false, "$$DRIVEC   "},
    };
    for (const Case& c : cases) EXPECT_EQ(fcb_text(c.name, c.wildcards), c.fcb) << c.name;
}

TEST(DosNames, PatternsMatchFcbNames) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*.*", "CAT.GIF", true},   {"*.*", "README", true},  {"*", "README", true},
        {"*", "CAT.GIF", false},    {"*.GIF", "CAT.GIF", true}, {"*.GIF", "CAT.PCX", false},
        {"C?T.*", "CAT.GIF", true}, {"CAT", "CAT.GIF", false}, {"*.*", "..", true},
    };
    for (const Case& c : cases) {
        Fcb pattern{}, name{};
        ASSERT_TRUE(to_fcb(c.pattern, pattern, true));
        ASSERT_TRUE(to_fcb(c.name, name, false));
        EXPECT_EQ(fcb_match(pattern, name), c.match) << c.pattern << " " << c.name;
    }
}

TEST(DosNames, HostNamesGetStableAliases) {
    std::vector<std::string> host = {"zebra picture.gif", "Cat.gif",     "CAT.GIF",          ".profile",
                                     "LongPictureName.gif", "LongPictureName2.gif", "a.b.c",   "readme",
                                     "LONGPI~1.GIF"};
    std::vector<std::string> dos = assign_dos_names(host);
    std::vector<std::string> want = {"ZEBRAP~1.GIF", "CAT~1.GIF",    "CAT.GIF", "PROFIL~1",
                                     "LONGPI~2.GIF", "LONGPI~3.GIF", "AB~1.C",  "README",
                                     "LONGPI~1.GIF"};
    EXPECT_EQ(dos, want);
    // The same names in another order give the same aliases.
    std::vector<std::string> reversed(host.rbegin(), host.rend());
    std::vector<std::string> again = assign_dos_names(reversed);
    EXPECT_EQ(std::vector<std::string>(again.rbegin(), again.rend()), want);
}


// The names the first listing of a directory gets: own 8.3 names first, then
// for each other name in byte order the lowest free NAME~N.EXT, tried from 1
// (the plain way, slow for many names with one stem).
std::vector<std::string> lowest_free_names(const std::vector<std::string>& host) {
    std::vector<size_t> order(host.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return host[a] < host[b]; });
    std::vector<std::string> names(host.size());
    std::set<std::string> taken;
    for (size_t i : order) {
        std::string own = short_name_of(host[i]);
        if (!own.empty() && taken.insert(own).second) names[i] = own;
    }
    for (size_t i : order) {
        if (!names[i].empty()) continue;
        // The alias of a name alone in its directory gives its stem and extension.
        const std::string alone = assign_dos_names({host[i]})[0];
        const std::string stem = alone.substr(0, alone.find('~'));
        const size_t dot = alone.find('.');
        const std::string ext = dot == std::string::npos ? "" : alone.substr(dot);
        for (unsigned n = 1;; ++n) {
            const std::string tail = "~" + std::to_string(n);
            const std::string alias = stem.substr(0, 8 - std::min<size_t>(8, tail.size())) + tail + ext;
            if (taken.insert(alias).second) {
                names[i] = alias;
                break;
            }
        }
    }
    return names;
}

TEST(DosNames, FirstListingGivesTheLowestFreeNumbers) {
    std::mt19937 random(28);
    const char* stems[] = {"holiday photo ", "Holiday", "HOLID", "holid.ay ", "x", "LONGPICTURENAME", "a b"};
    const char* exts[] = {".gif", ".jpeg", "", ".GIF", ".tar.gz"};
    for (int round = 0; round < 20; ++round) {
        std::set<std::string> unique;
        const size_t count = 1 + random() % 300;
        while (unique.size() < count) {
            std::string name = stems[random() % 7] + std::to_string(random() % 1000) + exts[random() % 5];
            if (random() % 8 == 0) name = "HOLIDA~" + std::to_string(1 + random() % 20) + ".GIF";
            unique.insert(name);
        }
        std::vector<std::string> host(unique.begin(), unique.end());
        std::shuffle(host.begin(), host.end(), random);
        EXPECT_EQ(assign_dos_names(host), lowest_free_names(host)) << "round " << round;
    }
}

// An entry keeps its DOS name for as long as it is there, whatever is
// added before it or taken away; a name once given to a file that went is
// not given to another.
TEST(DosNames, NamesStayWithTheirFilesWhileTheProgramRuns) {
    AliasTable table;
    auto names_of = [&](std::vector<std::string> host) {
        std::vector<std::string> dos = table.assign(host);
        std::map<std::string, std::string> out;
        for (size_t i = 0; i < host.size(); ++i) out[host[i]] = dos[i];
        return out;
    };
    using Names = std::map<std::string, std::string>;
    EXPECT_EQ(names_of({"holiday photo 2023.gif", "holiday photo 2024.gif", "cat.gif"}),
              (Names{{"holiday photo 2023.gif", "HOLIDA~1.GIF"}, {"holiday photo 2024.gif", "HOLIDA~2.GIF"},
                     {"cat.gif", "CAT.GIF"}}));
    // A name added before the others in byte order, and a real 8.3 name
    // equal to an alias already given, and one differing from a name given
    // only in case.
    EXPECT_EQ(names_of({"holiday photo 2023.gif", "holiday photo 2024.gif", "cat.gif", "holiday photo 2022.gif",
                        "HOLIDA~2.GIF", "CAT.GIF"}),
              (Names{{"holiday photo 2023.gif", "HOLIDA~1.GIF"}, {"holiday photo 2024.gif", "HOLIDA~2.GIF"},
                     {"cat.gif", "CAT.GIF"}, {"holiday photo 2022.gif", "HOLIDA~4.GIF"},
                     {"HOLIDA~2.GIF", "HOLIDA~3.GIF"}, {"CAT.GIF", "CAT~1.GIF"}}));
    // 2023 is gone: its alias is free, and a new file does not get it.
    EXPECT_EQ(names_of({"holiday photo 2024.gif", "holiday photo 2025.gif"}),
              (Names{{"holiday photo 2024.gif", "HOLIDA~2.GIF"}, {"holiday photo 2025.gif", "HOLIDA~5.GIF"}}));
    // A real name takes its own name once it is free.
    EXPECT_EQ(names_of({"holiday photo 2024.gif", "HOLIDA~1.GIF"}),
              (Names{{"holiday photo 2024.gif", "HOLIDA~2.GIF"}, {"HOLIDA~1.GIF", "HOLIDA~1.GIF"}}));
}

}  // namespace
}  // namespace pc::dos
