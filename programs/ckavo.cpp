// ckavo: writes a board's configuration into the viewer's program file
// (kavo.exe in the current directory), on the virtual PC, headless only.
#include "config/ckavo.h"
#include "host/common/run.h"

int main(int argc, char** argv) {
    host::ProgramInfo info;
    info.name = "ckavo";
    info.version = "6.1";
    info.usage = "[configfile[.ext]]   (rewrites kavo.exe in the current directory)";
    return host::run_program(argc, argv, &ckavo::run, info);
}
