// The serial devices present on this machine, as the port box offers them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quindle {

// The device that port number comport opens: "COM1".."COM8" (0..7) name the path in the
// environment variable QUINDLE_COM1..QUINDLE_COM8 when it is set and not empty, otherwise
// /dev/ttyS0../dev/ttyS7. Any other number names no device and gives an empty string.
std::string devicepath(std::uint8_t comport);

// Where the devices are looked for; tests point these at folders of their own.
struct DeviceFolders {
    std::string dev = "/dev";                // ttyUSB*, ttyACM*, ttyS* and serial/by-id
    std::string ttyclass = "/sys/class/tty"; // <name>/type: the UART type of a ttyS port
};

// The stable names of /dev/serial/by-id first, then /dev/ttyUSB*, /dev/ttyACM* and the
// /dev/ttyS* that have a UART behind them, each group in natural order (ttyUSB2 before
// ttyUSB10). Nothing is opened: the UART type comes from sysfs, as a serial line-settings
// query would give it.
std::vector<std::string> serialdevices(const DeviceFolders& folders = {});

} // namespace quindle
