/*
 * Feeds script texts to parse_key_script and compares the steps it returns: key words for typed
 * and named keys, arguments for commands, and a refusal with a message for malformed text. The
 * parser is used alone, without a host, so these tests cover only how a script is read and not
 * when its steps take effect.
 */
#include "host/common/key_script.h"

#include <gtest/gtest.h>

namespace host {
namespace {

// Flattens the steps to one word each, with 0xFFFF in place of a step that is not a key, so the
// order of keys and commands can be compared in one go.
std::vector<uint16_t> keys_of(const char* text) {
    std::vector<ScriptStep> steps;
    std::string error;
    EXPECT_TRUE(parse_key_script(text, steps, error)) << error;
    std::vector<uint16_t> keys;
    for (const ScriptStep& s : steps) keys.push_back(s.kind == ScriptStep::Kind::Key ? s.key : 0xFFFF);
    return keys;
}

// In the table, "{{" stands for a brace key, a lone closing brace is itself a key, and line breaks
// and tabs give no key at all.
TEST(KeyScript, KeysGetTheirAsciiAndScanCodes) {
    struct Case {
        const char* text;
        std::vector<uint16_t> keys;
    } cases[] = {
        {"aZ1 ", {0x1E61, 0x2C5A, 0x0231, 0x3920}},
        {"{Enter}{Esc}{Space}{Tab}{Backspace}", {0x1C0D, 0x011B, 0x3920, 0x0F09, 0x0E08}},
        {"{Up}{Down}{Left}{Right}{PgUp}{PgDn}{Home}{End}{Ins}{Del}",
         {0x4800, 0x5000, 0x4B00, 0x4D00, 0x4900, 0x5100, 0x4700, 0x4F00, 0x5200, 0x5300}},
        {"{F1}{F10}{Alt+F1}{Alt+F10}{Alt+Enter}", {0x3B00, 0x4400, 0x6800, 0x7100, 0x1C00}},
        {"{Alt+A}{alt+s}{Alt+X}{Alt+Z}", {0x1E00, 0x1F00, 0x2D00, 0x2C00}},
        {"{{}\n\t~", {0x1A7B, 0x1B7D, 0x297E}},
        {"{ahead}x{Ctrl+Break}", {0xFFFF, 0x2D78, 0xFFFF}},
    };
    for (const Case& c : cases) EXPECT_EQ(keys_of(c.text), c.keys) << c.text;
}

TEST(KeyScript, CommandsCarryTheirArguments) {
    std::vector<ScriptStep> steps;
    std::string error;
    // The file name of snap runs up to the closing brace, spaces included, while the other
    // commands split their arguments at spaces.
    ASSERT_TRUE(parse_key_script("{snap out dir/a b.png}{wait 2500}{move 8 16}{click 633 2 both}", steps, error));
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(steps[0].kind, ScriptStep::Kind::Snap);
    EXPECT_EQ(steps[0].file, "out dir/a b.png");
    EXPECT_EQ(steps[1].ms, 2500u);
    EXPECT_EQ(steps[2].kind, ScriptStep::Kind::Move);
    EXPECT_EQ(steps[2].y, 16);
    EXPECT_EQ(steps[3].kind, ScriptStep::Kind::Click);
    EXPECT_EQ(steps[3].x, 633);
    // Left is 1 and right is 2, so both together give 3.
    EXPECT_EQ(steps[3].buttons, 3);
    EXPECT_TRUE(script_uses_mouse(steps));
    ASSERT_TRUE(parse_key_script("abc{wait 5}", steps, error));
    EXPECT_FALSE(script_uses_mouse(steps));
}

TEST(KeyScript, BadScriptsAreRefusedWithTheirPart) {
    const char* bad[] = {"{Bogus}", "{F11}",          "{wait}",  "{wait -3}", "{click 1 2 middle}",
                         "{move 1}", "{snap}",        "abc{Enter", "\x01",    "x{ahead}", "\xC3\xA9"};
    for (const char* text : bad) {
        std::vector<ScriptStep> steps;
        std::string error;
        EXPECT_FALSE(parse_key_script(text, steps, error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

}  // namespace
}  // namespace host
