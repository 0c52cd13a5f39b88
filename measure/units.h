// Numbers for reading: values in scaled units with four significant digits.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quindle {

enum class Unit { volt, second, hertz };

// Shown for a value that cannot be measured.
inline constexpr std::string_view novalue = "\u2014";

// The value in the unit whose prefix makes it read 1 to 999: mV or V; us, ms or s; Hz, kHz
// or MHz, with a blank before the unit, e.g. "2.490 V", "10.40 \u00b5s", "751.2 Hz". Four
// significant digits, but at most three decimals, so that a value below the smallest prefix
// reads like "0.392 mV". Zero reads "0 V". The decimal separator is the one given; a negative
// value begins with "-". A value that is not finite reads as novalue.
std::string formatquantity(double value, Unit unit, std::string_view decimalseparator);
std::string formatquantity(std::optional<double> value, Unit unit,
                           std::string_view decimalseparator);

// A fraction as a percentage with one decimal, e.g. "25.0 %".
std::string formatpercent(double fraction, std::string_view decimalseparator);

// A number written with the fixed number of decimals and a point, in any locale.
std::string fixeddecimals(double value, int decimals);

} // namespace quindle
