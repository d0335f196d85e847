// The slide file language: lines of text into list entries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "viewer/slides/slide_file.h"

namespace kavo::test {
namespace {

// An entry as "NAME mode animation delay".
std::string describe(const SlideEntry& e) {
    // Every field appears in the text, so one string comparison covers the whole entry, and a
    // failure prints it readably.
    return std::string(e.name.data()) + " " + std::to_string(e.mode) + " " + std::to_string(e.animation) + " " +
           std::to_string(e.delay);
}

struct Parsed {
    SlideParse status = SlideParse::Ok;
    std::vector<std::string> entries;
    std::string dir;  // empty when no "P" line was read
};

// Passes the text by length and not as a zero-ended string, then copies the results out, because
// the list is gone on return.
Parsed parse(const std::string& text) {
    SlideList list;
    Parsed p;
    p.status = parse_slide_text({reinterpret_cast<const uint8_t*>(text.data()), text.size()}, list);
    // Entries read before an error are copied too; it is up to the caller whether they mean
    // anything.
    for (uint16_t i = 0; i < list.count; ++i) p.entries.push_back(describe(list.entries[i]));
    // The directory buffer is read only when a P line has set it.
    if (list.dir_given) p.dir = list.picture_dir.data();
    return p;
}

struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> entries;
    std::string dir = {};
    SlideParse status = SlideParse::Ok;
};

TEST(SlideFile, LinesBecomeEntries) {
    // Without options an entry has mode 0, animation 0 and delay 5, and a D line changes the delay
    // only for the pictures after it. Digits A to F count even in decimal: "1A" is 1 * 10 + 10 =
    // 20. In "0x10a" the a is a hexadecimal digit, not an animation option, and the number 266
    // comes back as 10, its low byte. The 12-character limit includes the added extension:
    // ABCDEFGH.GIF fits, ABCDEFGHI.GIF does not.
    const std::vector<Case> cases = {
        {"hexadecimal delay", "d 0x10\ncat", {"CAT.GIF 0 0 16"}},
        {"A to F are digits in decimal too", "d 1A\ncat", {"CAT.GIF 0 0 20"}},
        {"a ';' inside the number is a bad delay", "D 5;x\ncat", {}, {}, SlideParse::BadDelay},
        {"a blank ends the number", "D 5 ;x\ncat", {"CAT.GIF 0 0 5"}},
        {"a comma ends the number", "D 7,x\ncat", {"CAT.GIF 0 0 7"}},
        {"a delay that does not begin with a digit: no waiting", "D x\ncat\nD\ndog", {"CAT.GIF 0 0 -2", "D.GIF 0 0 -2", "DOG.GIF 0 0 -2"}},
        {"the delay at the end of the text", "cat\nd 9", {"CAT.GIF 0 0 5"}},
        {"D starting a word is a picture", "DOG", {"DOG.GIF 0 0 5"}},
        {"a lone D is a picture", "D", {"D.GIF 0 0 5"}},
        {"P starting a word is a picture", "PIG\nP", {"PIG.GIF 0 0 5", "P.GIF 0 0 5"}},
        {"the last P line counts", "p c:\\one\ncat\np c:\\two\\\ndog", {"CAT.GIF 0 0 5", "DOG.GIF 0 0 5"}, "C:\\TWO\\"},
        {"a P path ends at a blank or ';'", "p d:\\pics x\np e:\\art;x\ncat", {"CAT.GIF 0 0 5"}, "E:\\ART\\"},
        {"CR, LF and CR LF end lines", "cat\rdog\ncow\r\nfox\n\n\r\r\nbee",
         {"CAT.GIF 0 0 5", "DOG.GIF 0 0 5", "COW.GIF 0 0 5", "FOX.GIF 0 0 5", "BEE.GIF 0 0 5"}},
        {"an option that is no number and no A is passed over", "CAT ,X", {"CAT.GIF 0 0 5"}},
        {"a bad character ends a mode number", "cat 1Z\ndog 3,12", {"CAT.GIF 1 0 5", "DOG.GIF 12 0 5"}},
        {"mode and animation", "d 3\ncat\ndog 2 a5\nquit", {"CAT.GIF 0 0 3", "DOG.GIF 2 5 3", "QUIT 0 0 3"}},
        {"A alone is speed 8, the last mode counts", "cat a 4 14;a9\nfox 0x10 a\nemu 0x10a", {"CAT.GIF 14 8 5", "FOX.GIF 16 8 5", "EMU.GIF 10 0 5"}},
        {"a name over 12 characters is skipped", "ABCDEFGHIJKLMNOPQRST\nABCDEFGHI\ncat",
         {"CAT.GIF 0 0 5"}},
        {"12 characters fit", "ABCDEFGH\nABCDEFGH.PCX 3", {"ABCDEFGH.GIF 0 0 5", "ABCDEFGH.PCX 3 0 5"}},
        {"extensions: up to three characters after the last dot of the name", "cat.\nc.pcx\ns.d\\cat\nab.tiff",
         {"CAT. 0 0 5", "C.PCX 0 0 5", "S.D\\CAT.GIF 0 0 5", "AB.TIFF.GIF 0 0 5"}},
        {"QUIT is the whole first word", "quit;x\nquitter\nquit.gif 3", {"QUIT 0 0 5", "QUITTER.GIF 0 0 5", "QUIT.GIF 3 0 5"}},
        {"comments, blanks and empty lines", "; d 9\n   \n   cat ; 4\n\x01x\n\x80y", {"CAT.GIF 0 0 5"}},
        {"the end-of-file byte ends the text", "cat\x1A\ndog", {"CAT.GIF 0 0 5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Parsed p = parse(c.text);
        EXPECT_EQ(p.status, c.status);
        // After an error only the status is compared, not the entries read up to then.
        if (c.status == SlideParse::Ok) {
            EXPECT_EQ(p.entries, c.entries);
        }
        EXPECT_EQ(p.dir, c.dir);
    }
}

TEST(SlideFile, AtMostOneHundredEntriesAndTheRestIsNotRead) {
    std::string text;
    // A digit follows the P at once, so these lines are pictures and not directory lines.
    for (int i = 0; i < 100; ++i) text += "p" + std::to_string(i) + "\n";
    // Each of these three lines would leave its own trace if it were read: a 101st entry, a
    // BadDelay status or a directory.
    text += "extra\nd 5;x\np c:\\late\n";
    const Parsed p = parse(text);
    EXPECT_EQ(p.status, SlideParse::Ok);  // the bad delay after the 100th entry is not read
    ASSERT_EQ(p.entries.size(), 100u);
    EXPECT_EQ(p.entries.front(), "P0.GIF 0 0 5");
    EXPECT_EQ(p.entries.back(), "P99.GIF 0 0 5");
    EXPECT_EQ(p.dir, "");
}

TEST(SlideFile, OnlyTheFirst3400BytesAreRead) {
    // The ';', 3395 x's and the line end make 3397 bytes, so "cat" fills bytes 3398 to 3400. The
    // limit cuts through the word, and what is left still counts as a name.
    std::string text = ";" + std::string(3395, 'x') + "\ncatdog";  // "cat" ends at byte 3400
    const Parsed p = parse(text);
    EXPECT_EQ(p.entries, std::vector<std::string>{"CAT.GIF 0 0 5"});
}

TEST(SlideFile, APathThatDoesNotFitTheDirectoryIsRefused) {
    const std::string fits(78, 'A');  // with its "\" 79 characters and the zero
    EXPECT_EQ(parse("p " + fits + "\ncat").dir, fits + "\\");
    // A path that already ends in "\" gets no second one, so both spellings give the same 79
    // characters.
    EXPECT_EQ(parse("p " + fits + "\\\ncat").dir, fits + "\\");
    // One letter more makes 80 characters with the "\", which leaves no place for the zero; the
    // path is refused and not cut.
    EXPECT_EQ(parse("p " + fits + "B\ncat").status, SlideParse::PathTooLong);
}

}  // namespace
}  // namespace kavo::test
