// The scope screen renderer: one frame of trace, cursors, grid and scale texts on the screen
// bitmap.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "bitmap.h"
#include "scopestate.h"

namespace quindle {

inline constexpr int screenwidth = 240;
inline constexpr int screenheight = 256;

// The six numbers shown beside the screen: raw levels and columns, deltas as first - second.
struct CursorReadouts {
    std::int32_t vcur1, vcur2, vdelta;
    std::int32_t hcur1, hcur2, hdelta;
    friend bool operator==(const CursorReadouts&, const CursorReadouts&) = default;
};

// The screen bitmap's format: 240 x 256 pixels, 4 bits per pixel, the standard 16 colours,
// every pixel black.
Bitmap blankscreen();

// Draws one frame onto screenbmp: background, the overlay when showtext is set (cursors, grid,
// scale texts with rangelabel at the top left and the span text of the timebase), the trace
// and the trigger mark. Every pixel of the screen is repainted. The readouts are returned only
// when the overlay is drawn; otherwise the window keeps showing the previous ones.
std::optional<CursorReadouts> renderframe(Bitmap& screenbmp, const TScopeState& s,
                                          std::string_view rangelabel);

} // namespace quindle
