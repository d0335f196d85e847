#include "pc/services/dos_names.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace pc::dos
