// The viewer's global records, all in one place: every record that lives
// for the whole run (the settings, the screen and surface, the palette, the
// picture's header, the work areas, the input and pointer state, the menu's
// and the writers' state, ...) and the one reset that puts them all back to
// how the program starts. Tests, the reader kit and the fuzz targets start
// every run from it.
//
// A record added to the viewer (an `extern` object in a header of viewer/)
// gets its line in records.cpp; the records test checks that none is
// missing.
#pragma once

namespace kavo {

// Gives back what the records hold (work areas, the open picture file, DOS
// memory blocks) and puts every record to its start state, with the layers
// connected.
void reset_viewer_records();

// Hands the lower layers the functions of the upper ones that they call:
// the viewing loop to the readers (GIF wait mode), median cut to the palette.
void connect_viewer_layers();

}  // namespace kavo
