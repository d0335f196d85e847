// Planar rows written and read back the straightforward way, a pixel (or a
// byte) at a time through the ports and the window, instead of a plane byte
// (or a word of four planes) at a time. For tests, which compare the two.
#pragma once

namespace kavo {

void use_planar_pixel_loops(bool on);
bool planar_pixel_loops();

}  // namespace kavo
