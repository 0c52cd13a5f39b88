// Fractions for reading as percentages.
#include "percent.h"

#include <cmath>

#include "quantity.h"

namespace quindle {

// Scales a fraction by 100, rounds it to one decimal and swaps the point for the caller's
// separator: 0.25 with "," gives "25,0 %".
std::string formatpercent(double fraction, std::string_view sep) {
    if (!std::isfinite(fraction))
        return std::string(novalue);
    std::string text = fixeddecimals(fraction * 100, 1);
    if (const auto point = text.find('.'); point != std::string::npos)
        text.replace(point, 1, sep);
    return text + " %";
}

} // namespace quindle
