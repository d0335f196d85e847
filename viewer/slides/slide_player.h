// The slide show: pictures one after another, each decoded into memory while
// the one before it is still on the screen, shown for its delay, in its mode
// and with its palette animation, round and round until a key or a QUIT
// entry. Space while a picture is loaded pauses the show until the next key;
// any other key ends it.
#pragma once
#include <cstdint>
#include <span>

#include "viewer/slides/slide_file.h"

namespace kavo {

// Plays the list. Pictures are looked up in work_dir. Returns 27 when a key
// stopped the show, otherwise the status of the last picture shown (a show
// also ends after a round in which no picture could be shown).
int16_t play_slides(std::span<const SlideEntry> list);

// Entry mode "/@": reads the slide file `spec` (".sld" added when its name
// has no extension), plays it and sets text mode. A missing file, a bad
// delay, a directory too long or no memory end the program with a console
// message and exit code 255. Returns 0: the pictures report their own errors.
int16_t play_slide_file(const char* spec);

}  // namespace kavo
