// kavo: the viewer on the virtual PC, in a window or headless.
#include "host/common/run.h"
#include "viewer/startup/start.h"
#ifdef KAVO_HAVE_WINDOW
#include "host/window/window_host.h"
#endif

int main(int argc, char** argv) {
    host::ProgramInfo info;
    info.name = "kavo";
    info.version = "6.1";
    info.usage = "[[path\\]filespec] [/options]   (kavo /? lists the options)";
    info.keeps_screen = true;
#ifdef KAVO_HAVE_WINDOW
    info.window = &host::open_window_host;
#endif
    return host::run_program(argc, argv, &kavo::start, info);
}
