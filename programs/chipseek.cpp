// chipseek: chip set and VESA detection on the virtual PC, headless only
// (--board picks the board it probes).
#include "chipseek/chipseek.h"
#include "host/common/run.h"

int main(int argc, char** argv) {
    host::ProgramInfo info;
    info.name = "chipseek";
    info.version = "6.1";
    info.usage = "(no arguments; writes chipseek.txt in the current directory)";
    return host::run_program(argc, argv, &chipseek::run, info);
}
