// chipseek: identifies the display chip set, its memory and the VESA BIOS
// of the machine, prints a verdict and writes "chipseek.txt" in the current
// directory. Takes no arguments.
#pragma once

namespace chipseek {

// The program's main: 0, or 255 when the report file cannot be created
// (nothing is printed then).
int run(int argc, char** argv);

}  // namespace chipseek
