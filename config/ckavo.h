// ckavo: tailors the viewer to one display board. It finds the
// ModeStructures block in the viewer's program file ("kavo.exe" in the
// current directory), reports what the block says, reads a configuration
// file (default "vga.cfg") and puts a copy of the program file with the new
// block in its place, once everything has been read and checked.
#pragma once

namespace ckavo {

// The program's main: 0 when kavo.exe was configured; 255 when a file
// cannot be opened, kavo.exe is no kavo program file, the configuration
// file is refused or the new program file cannot be written (kavo.exe is
// then as it was); 254 when its work buffers do not fit in near memory.
int run(int argc, char** argv);

}  // namespace ckavo
