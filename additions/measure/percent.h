// Fractions for reading: a percentage with one decimal and the decimal separator given.
#pragma once

#include <string>
#include <string_view>

namespace quindle {

// A fraction as a percentage with one decimal, e.g. "25.0 %". A fraction that is not finite
// reads as novalue (capture/quantity.h), as a reading does.
std::string formatpercent(double fraction, std::string_view decimalseparator);

} // namespace quindle
