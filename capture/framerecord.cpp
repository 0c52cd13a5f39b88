// Real units of a frame record, from the acquisition tables.
#include "framerecord.h"

#include <cmath>

#include "acquisition.h"

namespace quindle {

double fullscalevolts(std::int32_t vrange) {
    const AmplifierRange* range = amplifierrange(vrange);
    return range ? double(range->fullscale) : 0.0;
}

double levelvolts(double level, std::int32_t vrange) {
    // Level 255 is full scale: at 5 V full scale, level 51 reads 51 x 5 / 255 = 1 V.
    return level * fullscalevolts(vrange) / 255.0;
}

double sampleperiod(std::int32_t timebase) {
    const Timebase* base = timebaseat(timebase);
    // Bins of a 128-point transform are 1 / (128 x T) hertz wide, solved here for T.
    return base ? double(1.0L / (128.0L * base->hzperbin)) : 0.0;
}

std::string rangelabel(std::int32_t vrange) {
    const AmplifierRange* range = amplifierrange(vrange);
    return range ? range->label : "?";
}

std::string timebaselabel(std::int32_t timebase) {
    const Timebase* base = timebaseat(timebase);
    return base ? base->label : "?";
}

CursorValues cursorvalues(const FrameRecord& frame, const Cursors& c) {
    CursorValues v;
    v.v1 = levelvolts(c.vcur1, frame.vrange);
    v.v2 = levelvolts(c.vcur2, frame.vrange);
    v.dv = levelvolts(c.vcur1 - c.vcur2, frame.vrange);
    v.t1 = sampletime(c.hcur1, frame.timebase);
    v.t2 = sampletime(c.hcur2, frame.timebase);
    // Converts the column difference itself, so coinciding cursors give exactly 0 for the test
    // below.
    v.dt = sampletime(c.hcur1 - c.hcur2, frame.timebase);
    // Also 0 for a timebase without a row, which leaves inversedt empty instead of dividing by
    // zero.
    if (v.dt != 0)
        v.inversedt = 1.0 / std::fabs(v.dt);
    return v;
}

} // namespace quindle
