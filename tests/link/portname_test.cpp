// A port's name as the user gives it, in the port box or after --port: the port it opens.
#include <gtest/gtest.h>

#include "casename.h"
#include "fakeport.h"
#include "portname.h"

namespace {

struct Named {
    const char* name;
    std::uint8_t comport;   // 255: no COM port
    const char* devicepath; // what the driver is given to open, "" for a COM port
};

void PrintTo(const Named& n, std::ostream* os) {
    *os << "name";
    if (!*n.name)
        *os << " empty";
    for (const char* c = n.name; *c; ++c)
        *os << (*c == ' ' ? std::string(" blank ") : std::string(1, *c));
}

class PortName : public ::testing::TestWithParam<Named> {};

TEST_P(PortName, GivesTheDriverTheNumberOrTheNameAsItIs) {
    const Named& row = GetParam();
    FakePort port;
    port.ComPort = 6;
    port.DevicePath = "/dev/before";
    quindle::nameport(port, row.name);
    EXPECT_EQ(port.ComPort, row.comport);
    EXPECT_EQ(port.DevicePath, row.devicepath);
    EXPECT_EQ(port.PortText, row.name) << "the name as given, for the failure lines";
}

const Named names[] = {
    {"COM1", 0, ""},
    {"COM8", 7, ""},
    {"com3", 2, ""},
    {"cOm5", 4, ""},
    // Not among the eight: given to the driver, which refuses a name that is no path.
    {"COM9", 255, "COM9"},
    {"COM0", 255, "COM0"},
    {"COM10", 255, "COM10"},
    {" COM2", 255, " COM2"},
    {"/dev/ttyUSB0", 255, "/dev/ttyUSB0"},
    {"/dev/serial/by-id/usb-FTDI_A10K-if00-port0", 255,
     "/dev/serial/by-id/usb-FTDI_A10K-if00-port0"},
    // A network port's address passes as it is, for the driver that knows it.
    {"tcp://127.0.0.1:4000", 255, "tcp://127.0.0.1:4000"},
    {"rfc2217://localhost:2217", 255, "rfc2217://localhost:2217"},
    {"", 255, ""},
};

INSTANTIATE_TEST_SUITE_P(Names, PortName, ::testing::ValuesIn(names),
                         quindle::testsupport::PrintedName());

} // namespace
