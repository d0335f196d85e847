// A drive cannot be escaped: links that lead outside its tree, ".." at the
// root, host paths typed as DOS names and links swapped between check
// and use never list, open, write, rename, remove or change anything outside
// it. Every case runs twice: with openat2 and with the component walk.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>

#include "pc/services/dos.h"
#include "pc/services/dos_host.h"
#include "tests/pc/services/dos_fixture.h"

namespace pc::dos {
namespace {

namespace fs = std::filesystem;
using pc::testing::DosTest;

// Everything under a host directory (links not followed): kind, mode and
// contents of each entry.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        struct stat st {};
        ::lstat(e.path().c_str(), &st);
        std::string what = std::to_string(st.st_mode);
        if (S_ISREG(st.st_mode)) {
            std::ifstream in(e.path(), std::ios::binary);
            what += ":" + std::string(std::istreambuf_iterator<char>(in), {});
        } else if (S_ISLNK(st.st_mode)) {
            what += "->" + fs::read_symlink(e.path()).string();
        }
        out[fs::relative(e.path(), dir).string()] = what;
    }
    return out;
}

class Confinement : public DosTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        DosTest::SetUp();
        set_use_openat2(GetParam());
        tmp.write("c/Cat.gif", "cat");
        tmp.write("c/sub/inner.gif", "inner");
        tmp.write("outside/secret.txt", "secret");
        tmp.write("outside/inner.gif", "outside inner");
        fs::create_directories(tmp / "outside/dir");
        fs::create_symlink("Cat.gif", tmp / "c/inside.gif");
        fs::create_symlink("sub", tmp / "c/insub");
        fs::create_symlink(tmp / "c/sub", tmp / "c/abs_in");       // absolute, inside
        fs::create_symlink("../outside", tmp / "c/escape");
        fs::create_symlink(tmp / "outside", tmp / "c/escabs");     // absolute, outside
        fs::create_symlink("../outside/secret.txt", tmp / "c/secret.txt");
        fs::create_symlink("..", tmp / "c/sub/up");
        fs::create_symlink("../..", tmp / "c/sub/upup");
        fs::create_symlink("loop", tmp / "c/loop");
        ASSERT_EQ(::mkfifo((tmp / "c/pipe").c_str(), 0600), 0);
        outside_ = snapshot(tmp / "outside");
    }
    void TearDown() override {
        set_host_hooks({});
        set_use_openat2(true);
        DosTest::TearDown();
    }

    // Replaces the link c/`name` with one to `target`, in one step.
    void swap_link(const std::string& name, const fs::path& target) {
        fs::create_symlink(target, tmp / "c/.swap");
        fs::rename(tmp / "c/.swap", tmp / ("c/" + name));
    }

    std::map<std::string, std::string> outside_;
};

TEST_P(Confinement, ListingsShowOnlyWhatLiesInside) {
    EXPECT_EQ(search("*.*", kDirectory),
              (std::set<std::string>{"CAT.GIF", "INSIDE.GIF", "INSUB/", "ABS_IN/", "SUB/"}));
    EXPECT_EQ(search("SUB\\*.*", kDirectory), (std::set<std::string>{"./", "../", "INNER.GIF", "UP/"}));
    EXPECT_EQ(search("ABS_IN\\*.*", 0), (std::set<std::string>{"INNER.GIF"}));
    EXPECT_EQ(search("SUB\\UP\\*.GIF", 0), (std::set<std::string>{"CAT.GIF", "INSIDE.GIF"}));
    EXPECT_EQ(read_all("INSUB\\INNER.GIF"), "inner");
    EXPECT_EQ(read_all("ABS_IN\\INNER.GIF"), "inner");
    EXPECT_EQ(read_all("INSIDE.GIF"), "cat");
    EXPECT_EQ(read_all("SECRET.TXT"), "<not opened>");
    EXPECT_EQ(read_all("LOOP"), "<not opened>");
    EXPECT_EQ(read_all("PIPE"), "<not opened>");
}

// Every call that takes a path, on paths that would lead outside C: if a
// link, "..", or a host path were taken as the host would take them.
TEST_P(Confinement, NoCallReachesOutside) {
    const std::string host_outside = (tmp / "outside/secret.txt").string();
    std::string backslashed = host_outside;
    for (char& c : backslashed) c = c == '/' ? '\\' : c;
    const std::vector<std::string> paths = {
        "ESCAPE\\SECRET.TXT",
        "ESCABS\\SECRET.TXT",
        "SUB\\UPUP\\OUTSIDE\\SECRET.TXT",
        "..\\OUTSIDE\\SECRET.TXT",
        "\\..\\..\\OUTSIDE\\SECRET.TXT",
        host_outside,
        "C:" + backslashed,
        "ESCAPE\\NEW.TXT",
        "SUB\\UPUP\\OUTSIDE\\NEW.TXT",
        "ESCAPE\\DIR",
        "ESCAPE\\DIR\\NEW.TXT",
    };
    struct Call {
        const char* name;
        std::function<int16_t(const char*)> run;
    };
    const Call calls[] = {
        {"open", [](const char* p) { uint16_t h = 0; return open(p, kOpenReadWrite, h); }},
        {"create", [](const char* p) { uint16_t h = 0; return create(p, 0, h); }},
        {"replace", [](const char* p) {
             uint16_t h = 0;
             int16_t err = replace_begin(p, h);
             if (err == kOk) err = replace_commit(h);
             return err;
         }},
        {"remove", [](const char* p) { return remove(p); }},
        {"rename from", [](const char* p) { return rename(p, "GOT.TXT"); }},
        {"rename to", [](const char* p) { return rename("CAT.GIF", p); }},
        {"get attributes", [](const char* p) { uint8_t a = 0; return get_attributes(p, a); }},
        {"set attributes", [](const char* p) { return set_attributes(p, kReadOnly); }},
        {"make directory", [](const char* p) { return make_directory(p); }},
        {"remove directory", [](const char* p) { return remove_directory(p); }},
        {"change directory", [](const char* p) { return change_directory(p); }},
        {"find", [](const char* p) { FindData f; return find_first(p, kDirectory | kHidden, f); }},
    };
    for (const Call& call : calls) {
        for (const std::string& path : paths) {
            EXPECT_NE(call.run(path.c_str()), kOk) << call.name << " " << path;
            EXPECT_EQ(snapshot(tmp / "outside"), outside_) << call.name << " " << path;
            ASSERT_TRUE(fs::exists(tmp / "c/Cat.gif")) << call.name << " " << path;
        }
    }
    EXPECT_EQ(search("*.*", kDirectory | kHidden).count("GOT.TXT"), 0u);
}

// A link inside the drive, seen in the listing, is swapped for one to the
// outside just before the call uses it: the call resolves it again and is
// refused. Also a search that goes on in the swapped directory.
TEST_P(Confinement, LinkSwappedBetweenCheckAndUseLeadsNowhere) {
    // The swap comes when the call goes to the host for `trigger`, after
    // the listings on the way were read.
    struct Call {
        const char* name;
        std::function<int16_t()> run;
        std::string_view trigger = "insub/inner.gif";
    };
    const Call calls[] = {
        {"open", [] { uint16_t h = 0; return open("INSUB\\INNER.GIF", kOpenRead, h); }},
        {"create", [] { uint16_t h = 0; return create("INSUB\\NEW.TXT", 0, h); }, "insub/NEW.TXT"},
        {"create over", [] { uint16_t h = 0; return create("INSUB\\INNER.GIF", 0, h); }},
        {"replace", [] {
             uint16_t h = 0;
             int16_t err = replace_begin("INSUB\\INNER.GIF", h);
             if (err == kOk) err = replace_commit(h);
             return err;
         }},
        {"remove", [] { return remove("INSUB\\INNER.GIF"); }},
        {"rename", [] { return rename("INSUB\\INNER.GIF", "INSUB\\MOVED.GIF"); }},
        {"set attributes", [] { return set_attributes("INSUB\\INNER.GIF", kReadOnly); }},
        {"make directory", [] { return make_directory("INSUB\\NEWDIR"); }, "insub/NEWDIR"},
        {"find", [] { FindData f; return find_first("INSUB\\*.GIF", 0, f); }, "insub"},
    };
    for (const Call& call : calls) {
        swap_link("insub", "sub");
        ASSERT_EQ(search("INSUB\\*.*", 0), std::set<std::string>{"INNER.GIF"});
        bool swapped = false;
        set_host_hooks({[&](std::string_view rel) {
                            if (swapped || rel != call.trigger) return;
                            swap_link("insub", tmp / "outside");
                            swapped = true;
                        },
                        {}});
        EXPECT_NE(call.run(), kOk) << call.name;
        set_host_hooks({});
        EXPECT_TRUE(swapped) << call.name;
        EXPECT_EQ(snapshot(tmp / "outside"), outside_) << call.name;
    }

    // A search started inside goes on after the swap and finds nothing more.
    tmp.write("c/sub/second.gif", "2");
    swap_link("insub", "sub");
    FindData f;
    ASSERT_EQ(find_first("INSUB\\*.GIF", 0, f), kOk);
    swap_link("insub", tmp / "outside");
    EXPECT_EQ(find_next(f), kNoMoreFiles);
    EXPECT_EQ(search("INSUB\\*.*", 0), std::set<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Resolution, Confinement, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& p) {
                             return p.param ? "Openat2" : "Walk";
                         });

}  // namespace
}  // namespace pc::dos
