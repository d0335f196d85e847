// The program's entry: the start-up sequence of the viewer.
#pragma once

namespace kavo {

// Runs the viewer with the DOS-style arguments (argv[0] is the program's own
// path). Returns the process exit code; fatal start-up failures end the
// program through pc::terminate instead.
int start(int argc, char* argv[]);

}  // namespace kavo
