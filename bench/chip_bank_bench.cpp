// Shows one 800 x 600 GIF picture in the 800 x 600 256-colour mode of every
// banked board, through the viewer with the board's configuration file,
// and prints the time of each run beside the ET-4000's. The decode writes
// every row through put_line and changes banks as a real board would, so the
// figures show what each chip set's bank programming costs.
//
//   chip_bank_bench [runs]     (default 5; the best run of each board counts,
//                              in CPU time)
//
// The picture is made once with ImageMagick and kept beside the program.
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "pc/core/host.h"
#include "pc/machine.h"
#include "pc/services/keyboard.h"
#include "pc/video/board.h"
#include "tests/viewer/common/board_config.h"
#include "viewer/display/modes.h"
#include "viewer/startup/start.h"

namespace {

// CPU time of this process: the figures do not move with the machine's
// other work.
double cpu_ms() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Enter whenever the viewer waits: the picture is shown, the run ends.
class EnterHost final : public pc::Host {
public:
    void idle(pc::Idle) override {
        now_ += 55;
        pc::type_key(13, 0x1C);
    }
    uint64_t now_ms() override { return now_; }

private:
    uint64_t now_ = 0;
};

std::filesystem::path picture_dir(const char* argv0) {
    return std::filesystem::absolute(argv0).parent_path() / "chip_bank_bench.d";
}

bool make_picture(const std::filesystem::path& dir) {
    if (std::filesystem::exists(dir / "PIC.GIF")) return true;
    std::filesystem::create_directories(dir);
    const std::string cmd = "convert-im6.q16 -size 800x600 plasma:fractal -seed 7 -colors 256 '" +
                            (dir / "PIC.GIF").string() + "' 2>/dev/null";
    return std::system(cmd.c_str()) == 0;
}

// The position (1-based) of the 800 x 600 entry in the 256-colour list.
int mode_number() {
    const kavo::ModeList& list = kavo::mode_structures().list_256;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].width == 800 && list[i].height == 600) return static_cast<int>(i) + 1;
    return 0;
}

// One run in a child process (the viewer's records start fresh): writes the
// milliseconds to the pipe, or a negative number when the board cannot show
// the picture.
double run_once(const std::string& board, const std::filesystem::path& dir) {
    pc::MachineConfig config;
    config.board = board;
    config.start_dir = dir;
    config.data_dir = dir;
    std::string error;
    if (!pc::boot(config, error)) return -1;
    kavo::test::configure_mode_block(pc::test::read_board_file(board));
    const int mode = mode_number();
    if (mode == 0) return -1;
    EnterHost host;
    pc::set_host(&host);
    std::vector<std::string> args{"Z:\\KAVO.EXE", "/V", "/M" + std::to_string(mode), "PIC.GIF"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    const double begin = cpu_ms();
    int code = 0;
    try {
        code = kavo::start(static_cast<int>(argv.size()), argv.data());
    } catch (const pc::ProgramExit& e) {
        code = e.code;
    }
    const double ms = cpu_ms() - begin;
    pc::set_host(nullptr);
    return code == 0 ? ms : -1;
}

double best_of(const std::string& board, const std::filesystem::path& dir, int runs) {
    double best = -1;
    for (int r = 0; r < runs; ++r) {
        int fd[2];
        if (::pipe(fd) != 0) return -1;
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(fd[0]);
            const double ms = run_once(board, dir);
            if (::write(fd[1], &ms, sizeof ms) != sizeof ms) _exit(1);
            _exit(0);
        }
        ::close(fd[1]);
        double ms = -1;
        if (::read(fd[0], &ms, sizeof ms) != sizeof ms) ms = -1;
        ::close(fd[0]);
        ::waitpid(child, nullptr, 0);
        if (ms >= 0 && (best < 0 || ms < best)) best = ms;
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::filesystem::path dir = picture_dir(argv[0]);
    if (!make_picture(dir)) {
        std::fprintf(stderr, "chip_bank_bench: cannot make the picture (ImageMagick's convert-im6.q16)\n");
        return 1;
    }
    const double reference = best_of("et4000", dir, runs);
    if (reference < 0) {
        std::fprintf(stderr, "chip_bank_bench: the et4000 board did not show the picture\n");
        return 1;
    }
    std::printf("800x600x256 GIF shown through each board's bank programming, best of %d runs\n", runs);
    std::printf("%-10s %-10s %9s %9s\n", "board", "chip set", "ms", "/ et4000");
    for (const pc::BoardProfile* b : pc::board_profiles()) {
        const std::string name(b->name);
        if (!std::filesystem::exists(pc::test::board_file_path(name))) continue;
        const double ms = name == "et4000" ? reference : best_of(name, dir, runs);
        if (ms < 0) continue;  // no 800x600x256 mode
        const pc::test::BoardFile f = pc::test::read_board_file(name);
        std::printf("%-10s %-10s %9.1f %9.2f\n", name.c_str(), f.lines.size() > 1 ? f.lines[1].c_str() : "?", ms,
                    ms / reference);
    }
    return 0;
}
