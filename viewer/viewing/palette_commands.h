// Palette commands on the picture that is on the screen: step the red, green
// or blue components, contrast and brightness (F1 to F10), invert ('V'), put
// back the palette the picture was shown with (Alt+F10), turn a 256-colour
// picture grey ('B'), and rotate the palette (palette animation, 'A' and the
// slide show). Only the grey palette rewrites pixels.
//
// Colours are held in current_palette when the display takes them from the
// DAC (every 256-colour mode, and the 16-colour modes with a DAC palette);
// in the 16-colour modes that set the EGA palette registers, in
// ega_registers.
#pragma once
#include <cstdint>

namespace kavo {

// One step for F1 (0x3B) to F10 (0x44): red down/up (F1/F2), green (F3/F4),
// blue (F5/F6), contrast (F7/F8), brightness (F9/F10). Other codes do nothing.
void adjust_palette(int16_t scan_code);

// Inverts the first 16 colours (the whole palette of a 16-colour mode).
// Twice gives the colours back exactly.
void invert_palette();

// The palette the picture was shown with. Refused after the grey palette,
// whose pixels no longer hold their first colour indices.
void restore_palette();

// Grey shades for a 256-colour picture shown at its own size: at most 64 grey
// levels in palette slots by first appearance, every pixel redrawn with its
// slot. Does nothing in 16-colour, hi-colour or twice-size views.
void grey_palette();

// Integer square root estimate as the grey palette computes it: Newton steps
// from 100 until a step is at most 3. 0 gives 3, 65025 gives 255.
int16_t approx_sqrt(uint32_t a);

// animate_palette results besides 0 (Enter, or the time ran out).
constexpr int16_t ANIMATION_ESCAPE = 10;

// Rotates the palette, one step every `speed` vertical retraces, until Enter
// (the colours shown become the picture's palette), Escape (the colours stay
// on the screen; the picture's palette is kept for the next load) or, when
// `seconds` > 0, more than that many whole seconds have passed. Space pauses
// until the next key; Up/PgUp make it faster by 1/10, Down/PgDn slower.
// Returns 0, ANIMATION_ESCAPE, or -5 (no memory; nothing was changed).
int16_t animate_palette(int32_t seconds, int16_t speed);

}  // namespace kavo
