// sizemend: GIF screen-size repair on the virtual PC, headless only.
#include "host/common/run.h"
#include "sizemend/sizemend.h"

int main(int argc, char** argv) {
    host::ProgramInfo info;
    info.name = "sizemend";
    info.version = "6.1";
    info.usage = "[path]filename[.ext]";
    return host::run_program(argc, argv, &sizemend::run, info);
}
