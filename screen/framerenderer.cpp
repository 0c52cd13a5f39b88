// The scope screen renderer.
#include "framerenderer.h"

#include "acquisition.h"
#include "canvas.h"

namespace quindle {
namespace {

// Row of a level: level 255 on the top row, level 0 on the bottom one.
constexpr int rowof(std::int32_t level) {
    return 255 - level;
}

void line(Canvas& c, int x0, int y0, int x1, int y1) {
    c.moveto(x0, y0);
    c.lineto(x1, y1);
}

void drawoverlay(Canvas& c, const TScopeState& s, std::string_view rangelabel) {
    // The cursors first, so that the grid and the opaque text cells cover them.
    c.setpencolor(clBlue);
    line(c, 0, rowof(s.vcur1), 239, rowof(s.vcur1));
    line(c, 0, rowof(s.vcur2), 239, rowof(s.vcur2));
    line(c, s.hcur1, 0, s.hcur1, 255);
    line(c, s.hcur2, 0, s.hcur2, 255);

    c.setpencolor(clGray);
    c.setfontcolor(clGray);
    line(c, 0, 63, 239, 63);
    line(c, 0, 127, 239, 127);
    line(c, 0, 191, 239, 191);
    line(c, 63, 0, 63, 255);
    line(c, 127, 0, 127, 255);
    // This one ends a row further down than its sisters and so also covers the bottom row.
    line(c, 191, 0, 191, 256);

    c.textout(0, 64, "192");
    c.textout(0, 128, "128");
    c.textout(0, 192, "64");
    c.textout(50, 242, "64");
    c.textout(108, 242, "128");
    c.textout(172, 242, "192");
    c.textout(1, 1, rangelabel);
    c.textout(1, 242, "0");
    if (const Timebase* tb = timebaseat(s.timebase))
        c.textout(tb->spanx, 242, tb->span);
}

} // namespace

Bitmap blankscreen() {
    return Bitmap(screenwidth, screenheight, 4, standardpalette16(), 0);
}

std::optional<CursorReadouts> renderframe(Bitmap& screenbmp, const TScopeState& s,
                                          std::string_view rangelabel) {
    Canvas c(screenbmp);
    // The brush keeps the background colour for the whole frame: text cells are filled with it.
    c.setbrushcolor(s.whitescreen ? clWhite : clBlack);
    c.fillrect(0, 0, screenwidth, screenheight);

    std::optional<CursorReadouts> readouts;
    if (s.showtext) {
        drawoverlay(c, s, rangelabel);
        readouts = CursorReadouts{s.vcur1, s.vcur2, s.vcur1 - s.vcur2,
                                  s.hcur1, s.hcur2, s.hcur1 - s.hcur2};
    }

    // 239 separate segments: each paints its start and leaves its end to the next one, so the
    // last sample's own pixel stays unpainted.
    c.setpencolor(s.whitescreen ? clBlack : clLime);
    for (int i = 1; i < screenwidth; ++i)
        line(c, i - 1, rowof(s.samples[i - 1]), i, rowof(s.samples[i]));

    // The trigger mark: columns 0..7 of the trigger level's row, over the trace.
    c.setpencolor(clRed);
    line(c, 0, rowof(s.triglevel), 8, rowof(s.triglevel));
    return readouts;
}

} // namespace quindle
