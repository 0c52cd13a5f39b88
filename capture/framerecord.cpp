// Real units of a frame record, from the acquisition tables.
#include "framerecord.h"

#include "acquisition.h"

namespace quindle {

double fullscalevolts(std::int32_t vrange) {
    const AmplifierRange* range = amplifierrange(vrange);
    return range ? double(range->fullscale) : 0.0;
}

double levelvolts(double level, std::int32_t vrange) {
    return level * fullscalevolts(vrange) / 255.0;
}

double sampleperiod(std::int32_t timebase) {
    const Timebase* base = timebaseat(timebase);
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

} // namespace quindle
