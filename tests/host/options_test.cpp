/*
 * Checks how the command line is split between the host and the DOS program, which values the host
 * refuses, and how the program's part becomes DOS arguments. Each parse starts from a fresh
 * HostOptions, so what is seen comes from that one command line and the defaults.
 */
#include "host/common/options.h"

#include <gtest/gtest.h>

#include <fstream>

namespace host {
namespace {

// Puts a program name in front, since parse_options takes a main-style list whose first entry is
// not an option.
bool parse(std::vector<const char*> args, HostOptions& o, std::string& error) {
    args.insert(args.begin(), "kavo");
    return parse_options(static_cast<int>(args.size()), args.data(), o, error);
}

TEST(HostOptions, HostOptionsComeFirstAndTheRestIsTheProgramsCommandLine) {
    HostOptions o;
    std::string error;
    // Values may follow as the next argument or after an equals sign, and drive letters are
    // accepted in lower case and stored in upper case. "/r" ends the host's part, so the --version
    // behind it is passed on untouched.
    ASSERT_TRUE(parse({"--headless", "--memory", "128", "--drive=d=/tmp", "--board", "vga", "--mouse", "--not-ready",
                       "a", "--scale", "3", "/r", "--version", "cats"},
                      o, error))
        << error;
    EXPECT_TRUE(o.headless);
    EXPECT_FALSE(o.version);  // after the first program argument: the program's
    EXPECT_EQ(o.machine.memory_kb, 128u);
    ASSERT_EQ(o.machine.drives.size(), 1u);
    EXPECT_EQ(o.machine.drives[0].letter, 'D');
    EXPECT_EQ(o.machine.drives[0].dir, "/tmp");
    EXPECT_EQ(o.machine.board, "vga");
    EXPECT_TRUE(o.machine.mouse);
    EXPECT_EQ(o.not_ready, std::vector<char>{'A'});
    EXPECT_EQ(o.window.scale, 3);
    EXPECT_EQ(o.program_args, (std::vector<std::string>{"/r", "--version", "cats"}));

    HostOptions keys;
    // The bare "--" also ends the host's options and is itself dropped, which lets a program
    // argument begin with dashes.
    ASSERT_TRUE(parse({"--keys", "{Esc}", "--", "--odd"}, keys, error));
    EXPECT_TRUE(keys.headless);  // a script means a headless run
    EXPECT_EQ(keys.script, "{Esc}");
    EXPECT_EQ(keys.program_args, std::vector<std::string>{"--odd"});
}

TEST(HostOptions, BadOptionsAreRefused) {
    std::vector<std::vector<const char*>> bad = {
        {"--bogus"}, {"--memory", "32"}, {"--memory", "lots"}, {"--drive", "CC=/tmp"}, {"--drive", "C"},
        {"--scale", "0"}, {"--snapshot"}, {"--keys-file", "/nonexistent/script"}, {"--not-ready", "AB"},
    };
    for (const auto& args : bad) {
        HostOptions o;
        std::string error;
        EXPECT_FALSE(parse(args, o, error)) << args[0];
        EXPECT_FALSE(error.empty()) << args[0];
    }
}

TEST(HostOptions, KeysFileIsRead) {
    std::string path = ::testing::TempDir() + "kavo-keys-test.txt";
    std::ofstream(path) << "{F1}\n{Esc}\n";
    HostOptions o;
    std::string error;
    ASSERT_TRUE(parse({"--keys-file", path.c_str()}, o, error)) << error;
    // The text arrives unchanged, line breaks included; skipping those is left to the script
    // parser.
    EXPECT_EQ(o.script, "{F1}\n{Esc}\n");
    std::remove(path.c_str());
}

TEST(HostOptions, ArgumentsAreSplitAsDosDoes) {
    // Blanks inside an argument split it, blanks around it vanish, and an empty argument leaves
    // nothing behind.
    EXPECT_EQ(dos_arguments({"a b", "\tc", "", "d"}), (std::vector<std::string>{"a", "b", "c", "d"}));
    std::vector<std::string> long_args = dos_arguments({std::string(100, 'x'), std::string(100, 'y')});
    ASSERT_EQ(long_args.size(), 2u);
    // The 100 x's and one separator take 101 characters, so only 25 of the y's are kept.
    EXPECT_EQ(long_args[1].size(), 126u - 101u);  // the command tail holds 126 characters
}

}  // namespace
}  // namespace host
