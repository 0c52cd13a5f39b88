// The readouts of an idle report: trigger level as a number and in volts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quindle {

// level x full-scale volts x c in extended precision, c the extended value nearest to 1/255,
// as fixed-point text with two decimals and "V", e.g. "2.49V" ("2,49V" with a comma separator).
// No text for a range index without a row in the amplifier range table.
std::optional<std::string> voltagetext(std::int32_t level, std::int32_t vrange,
                                       std::string_view decimalseparator);

} // namespace quindle
