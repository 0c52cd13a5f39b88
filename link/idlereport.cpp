// The readouts of an idle report.
#include "idlereport.h"

#include <cmath>

#include "acquisition.h"

namespace quindle {

std::optional<std::string> voltagetext(std::int32_t level, std::int32_t vrange,
                                       std::string_view decimalseparator) {
    const AmplifierRange* range = amplifierrange(vrange);
    if (!range)
        return std::nullopt;
    constexpr long double c = 1.0L / 255.0L;
    const long double volts = level * range->fullscale * c;
    // No level and range lies near a rounding boundary of the second decimal, so rounding the
    // hundredths once gives the exact quotient rounded to two decimals.
    const long long cents = std::llrint(std::fabs(volts) * 100.0L);
    std::string text = std::to_string(cents / 100);
    text += decimalseparator;
    text += char('0' + cents % 100 / 10);
    text += char('0' + cents % 10);
    text += 'V';
    return text;
}

} // namespace quindle
