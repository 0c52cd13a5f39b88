// Quantities as text: volts, seconds and hertz with a prefixed unit, for readings and for axes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quindle {

enum class Unit { volt, second, hertz };

// Shown for a value that cannot be measured.
inline constexpr std::string_view novalue = "\u2014";

// A reading: the value in the unit whose prefix makes it read 1 to 999 (mV or V; µs, ms or s;
// Hz, kHz or MHz), with a blank before the unit, e.g. "2.490 V", "10.40 \u00b5s", "751.2 Hz".
// Four significant digits, but at most three decimals, so that a value below the smallest
// prefix reads like "0.392 mV". Zero reads "0 V". The decimal separator is the one given; a
// negative value begins with "-". A value that is not finite, or none, reads as novalue. Every
// measurement and every cursor value, in any window, reads in this style, so that one value
// reads alike wherever it shows.
std::string formatreading(double value, Unit unit, std::string_view decimalseparator);
std::string formatreading(std::optional<double> value, Unit unit,
                          std::string_view decimalseparator);

// An axis tick or a division's size: at most four significant digits with trailing zeros
// dropped, e.g. "249.6 \u00b5s", "1.25 V", "20 V". Zero takes the prefix that step would get,
// so an axis starts at "0 ms" when its divisions are in ms. A value that is not finite reads
// as novalue.
std::string formattick(double value, Unit unit, std::string_view decimalseparator, double step = 0);

// A number written with the fixed number of decimals and a point, in any locale.
std::string fixeddecimals(double value, int decimals);

} // namespace quindle
