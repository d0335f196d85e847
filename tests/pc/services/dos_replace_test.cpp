// Replacing a file: the new contents land in the host file behind the name
// with its permission bits and owner, and nothing else in the directory
// changes; every failure leaves the target as it was and no temporary.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <map>

#include "pc/services/dos.h"
#include "pc/services/dos_host.h"
#include "tests/pc/services/dos_fixture.h"

namespace pc::dos {
namespace {

namespace fs = std::filesystem;
using pc::testing::DosTest;

struct HostFile {
    std::string bytes;
    mode_t mode = 0;
    bool operator==(const HostFile&) const = default;
};
using Directory = std::map<std::string, HostFile>;

std::ostream& operator<<(std::ostream& out, const HostFile& f) {
    return out << "{" << f.bytes << ", 0" << std::oct << f.mode << std::dec << "}";
}

class Replace : public DosTest {
protected:
    void SetUp() override {
        DosTest::SetUp();
        old_umask_ = ::umask(022);
    }
    void TearDown() override {
        set_write_fault({});
        ::umask(old_umask_);
        DosTest::TearDown();
    }

    void put(const std::string& name, const std::string& bytes, mode_t mode = 0644) {
        tmp.write("c/" + name, bytes);
        fs::permissions(tmp / ("c/" + name), static_cast<fs::perms>(mode));
    }

    // Every host entry of C:'s root (dot-files too, links as "->target").
    Directory directory() const {
        Directory out;
        for (const auto& e : fs::directory_iterator(tmp / "c")) {
            struct stat st {};
            ::lstat(e.path().c_str(), &st);
            HostFile f{"", st.st_mode & 07777};
            if (S_ISLNK(st.st_mode)) {
                f = {"->" + fs::read_symlink(e.path()).string(), 0};
            } else if (S_ISREG(st.st_mode)) {
                f.bytes = tmp.read("c/" + e.path().filename().string());
            } else {
                f.bytes = "<dir>";
            }
            out[e.path().filename().string()] = f;
        }
        return out;
    }

    // replace_begin, write `bytes`, then `between` (a host change), then
    // commit: the first result that is not 0.
    static int16_t replace_with(const char* path, const std::string& bytes, const std::function<void()>& between = {}) {
        uint16_t h = 0;
        if (int16_t err = replace_begin(path, h)) return err;
        uint16_t n = 0;
        if (int16_t err = write(h, {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, n)) {
            replace_abandon(h);
            return err;
        }
        if (n != bytes.size()) {
            replace_abandon(h);
            return -1;
        }
        if (between) between();
        return replace_commit(h);
    }

    mode_t old_umask_ = 0;
};

TEST_F(Replace, NewContentsTakeTheNameModeAndOwnerOfTheFileBehindTheName) {
    struct Case {
        const char* path;
        std::function<void()> make;
        Directory after;
    };
    const Case cases[] = {
        {"PIC.GIF", [&] { put("PIC.GIF", "old"); }, {{"PIC.GIF", {"new", 0644}}}},
        {"pic.gif", [&] { put("PIC.GIF", "old", 0600); }, {{"PIC.GIF", {"new", 0600}}}},
        {"NEW.GIF", [] {}, {{"NEW.GIF", {"new", 0644}}}},
        {"HOLIDA~1.GIF", [&] { put("holiday photo 2023.gif", "2023"); },
         {{"holiday photo 2023.gif", {"new", 0644}}}},
        {"HOLIDA~1.GIF",
         [&] {
             put("holiday photo 2023.gif", "2023", 0640);
             put("holiday photo 2024.gif", "2024");
         },
         {{"holiday photo 2023.gif", {"new", 0640}}, {"holiday photo 2024.gif", {"2024", 0644}}}},
        {"INSIDE.GIF",
         [&] {
             put("Cat.gif", "cat", 0604);
             fs::create_symlink("Cat.gif", tmp / "c/inside.gif");
         },
         {{"Cat.gif", {"new", 0604}}, {"inside.gif", {"->Cat.gif", 0}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        for (const auto& e : fs::directory_iterator(tmp / "c")) fs::remove_all(e.path());
        c.make();
        EXPECT_EQ(replace_with(c.path, "new"), kOk);
        EXPECT_EQ(directory(), c.after);
        // The names still name the same files.
        EXPECT_EQ(read_all(c.path), "new");
        if (c.after.count("holiday photo 2024.gif")) {
            EXPECT_EQ(read_all("HOLIDA~2.GIF"), "2024");
        }
    }
}

TEST_F(Replace, OwnerIsKeptWhereTheProcessMayGiveIt) {
    if (::geteuid() != 0) GTEST_SKIP() << "only a privileged process can give a file to another user";
    put("PIC.GIF", "old", 0640);
    ASSERT_EQ(::chown((tmp / "c/PIC.GIF").c_str(), 1234, 5678), 0);
    ASSERT_EQ(replace_with("PIC.GIF", "new"), kOk);
    struct stat st {};
    ASSERT_EQ(::stat((tmp / "c/PIC.GIF").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 1234u);
    EXPECT_EQ(st.st_gid, 5678u);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// A program file named by its host path, also through a link to it, keeps
// its name, its permissions (still executable) and the link.
TEST_F(Replace, ProgramFileNamedByItsHostPathStaysExecutable) {
    put("kavo", "program", 0755);
    fs::create_symlink("kavo", tmp / "c/kavo-link");
    for (const char* name : {"kavo", "kavo-link"}) {
        const std::string patched = std::string("patched through ") + name;
        uint16_t h = 0, n = 0;
        ASSERT_EQ(replace_begin_host(tmp / "c" / name, h), kOk) << name;
        ASSERT_EQ(write(h, {reinterpret_cast<const uint8_t*>(patched.data()), patched.size()}, n), kOk);
        ASSERT_EQ(replace_commit(h), kOk);
        EXPECT_EQ(directory(), (Directory{{"kavo", {patched, 0755}}, {"kavo-link", {"->kavo", 0}}}));
    }
    uint16_t h = 0;
    EXPECT_EQ(replace_begin_host(tmp / "c/nodir/kavo", h), kPathNotFound);
}

// Refused before anything is written: the directory stays as it was.
TEST_F(Replace, TargetsThatCannotBeReplacedAreLeftAlone) {
    put("RO.GIF", "read-only", 0444);
    fs::create_directories(tmp / "c/DIR.GIF");
    const Directory before = directory();
    const std::pair<const char*, int16_t> cases[] = {
        {"RO.GIF", kAccessDenied},  {"DIR.GIF", kAccessDenied}, {"BAD?.GIF", kAccessDenied},
        {"NODIR\\X.GIF", kPathNotFound}, {"Q:X.GIF", kInvalidDrive},
    };
    for (const auto& [path, result] : cases) {
        uint16_t h = 0;
        EXPECT_EQ(replace_begin(path, h), result) << path;
        EXPECT_EQ(directory(), before) << path;
    }
}

// The disk, a quota or an input/output error stop the save, in the write
// or only when the data is flushed: the target keeps its bytes.
TEST_F(Replace, WriteAndFlushFailuresKeepTheTarget) {
    struct Case {
        const char* what;
        WriteFault fault;
        int16_t result;  // -1: a short write
    };
    const Case cases[] = {
        {"disk full while writing", {2, ENOSPC, 0}, -1},
        {"quota while writing", {0, EDQUOT, 0}, -1},
        {"input/output error while writing", {0, EIO, 0}, kWriteFault},
        {"disk full at the flush", {-1, 0, ENOSPC}, kDiskFull},
        {"quota at the flush", {-1, 0, EDQUOT}, kDiskFull},
        {"input/output error at the flush", {-1, 0, EIO}, kWriteFault},
    };
    put("PIC.GIF", "old", 0600);
    const Directory before = directory();
    for (const Case& c : cases) {
        set_write_fault(c.fault);
        EXPECT_EQ(replace_with("PIC.GIF", "new contents"), c.result) << c.what;
        set_write_fault({});
        EXPECT_EQ(directory(), before) << c.what;
    }
}

// The host changes the target after the save began: a new regular file is
// replaced and gives its mode; a link, directory or read-only file put there
// is left alone, and nothing outside the drive changes.
TEST_F(Replace, TargetChangedOnTheHostMeanwhile) {
    struct Case {
        const char* what;
        std::function<void()> change;
        int16_t result;
        Directory after;
    };
    tmp.write("outside/victim", "victim");
    const Case cases[] = {
        {"replaced by another file",
         [&] {
             fs::remove(tmp / "c/PIC.GIF");
             put("PIC.GIF", "host's", 0600);
         },
         kOk, {{"PIC.GIF", {"new", 0600}}}},
        {"removed", [&] { fs::remove(tmp / "c/PIC.GIF"); }, kOk, {{"PIC.GIF", {"new", 0640}}}},
        {"made read-only", [&] { fs::permissions(tmp / "c/PIC.GIF", fs::perms(0444)); }, kAccessDenied,
         {{"PIC.GIF", {"old", 0444}}}},
        {"replaced by a link to the outside",
         [&] {
             fs::remove(tmp / "c/PIC.GIF");
             fs::create_symlink(tmp / "outside/victim", tmp / "c/PIC.GIF");
         },
         kAccessDenied, {{"PIC.GIF", {"->" + (tmp / "outside/victim").string(), 0}}}},
        {"replaced by a directory",
         [&] {
             fs::remove(tmp / "c/PIC.GIF");
             fs::create_directories(tmp / "c/PIC.GIF");
         },
         kAccessDenied, {{"PIC.GIF", {"<dir>", 0755}}}},
    };
    for (const Case& c : cases) {
        fs::remove_all(tmp / "c/PIC.GIF");
        put("PIC.GIF", "old", 0640);
        EXPECT_EQ(replace_with("PIC.GIF", "new", c.change), c.result) << c.what;
        EXPECT_EQ(directory(), c.after) << c.what;
        EXPECT_EQ(tmp.read("outside/victim"), "victim") << c.what;
    }
}

TEST_F(Replace, DroppedReplacementsLeaveNothingBehind) {
    put("PIC.GIF", "old");
    const Directory before = directory();
    const std::pair<const char*, std::function<void(uint16_t)>> ends[] = {
        {"abandon", [](uint16_t h) { EXPECT_EQ(replace_abandon(h), kOk); }},
        {"close", [](uint16_t h) { EXPECT_EQ(close(h), kOk); }},
        {"program end", [this](uint16_t) { DosTest::TearDown(); DosTest::SetUp(); }},
    };
    for (const auto& [what, end] : ends) {
        for (const char* path : {"PIC.GIF", "NEW.GIF"}) {
            uint16_t h = 0, n = 0;
            ASSERT_EQ(replace_begin(path, h), kOk);
            const uint8_t data[] = {1, 2, 3};
            ASSERT_EQ(write(h, data, n), kOk);
            EXPECT_EQ(directory().size(), before.size() + 1) << what;  // the temporary
            end(h);
            EXPECT_EQ(directory(), before) << what << " " << path;
        }
    }
    // A handle that is no replacement cannot be committed.
    uint16_t h = 0;
    ASSERT_EQ(open("PIC.GIF", kOpenRead, h), kOk);
    EXPECT_EQ(replace_commit(h), kInvalidHandle);
    EXPECT_EQ(replace_abandon(h), kInvalidHandle);
    close(h);
}

// A program that ends in the middle of a save (a child process that exits
// with the replacement still open) leaves no temporary.
TEST_F(Replace, ProcessEndingMidSaveLeavesNoTemporary) {
    put("PIC.GIF", "old");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        uint16_t h = 0, n = 0;
        const uint8_t data[] = {1, 2, 3};
        if (replace_begin("PIC.GIF", h) != kOk || write(h, data, n) != kOk) ::_exit(2);
        std::exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(directory(), (Directory{{"PIC.GIF", {"old", 0644}}}));
}

// Under a file-size limit a write comes back short instead of the signal
// ending the program (a child process, which starts with the signal's
// default action, boots the services and writes past the limit).
TEST_F(Replace, FileSizeLimitGivesAShortWriteNotASignal) {
    put("BIG.DAT", "old");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_DFL);
        MachineConfig config;
        config.start_dir = tmp / "c";
        config.data_dir = tmp / "z";
        std::string error;
        if (!boot_services(config, error)) ::_exit(2);
        rlimit small{100, RLIM_INFINITY};
        ::getrlimit(RLIMIT_FSIZE, &small);
        small.rlim_cur = 100;
        if (::setrlimit(RLIMIT_FSIZE, &small) != 0) ::_exit(3);
        uint16_t h = 0, n = 0;
        if (replace_begin("BIG.DAT", h) != kOk) ::_exit(4);
        const std::vector<uint8_t> data(300, 7);
        const int16_t err = write(h, data, n);
        replace_abandon(h);
        ::_exit(err == kOk && n == 100 ? 0 : 5);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(directory(), (Directory{{"BIG.DAT", {"old", 0644}}}));
}

}  // namespace
}  // namespace pc::dos
