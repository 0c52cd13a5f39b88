// The port the program opens: the network driver for a network name, the serial driver for
// everything else, chosen at each open.
#pragma once

#include <functional>
#include <string>

#include "commport.h"
#include "commportdriver.h"
#include "netportdriver.h"

// At each open, a DevicePath that starts with "tcp://" or "rfc2217://" opens TNetPortDriver,
// anything else (a COM number, a device path, a name that is neither) TCommPortDriver. Every
// field is handed to the chosen driver at the open and every callback comes back through this
// port's own, so its user sees one driver: OnReceiveData's sender is this port, and a
// ReadHoldOff set inside a handler reaches the driver that reads.
class TPortDriver : public quindle::TCommPortDriverBase {
public:
    TPortDriver();
    ~TPortDriver() override;
    TPortDriver(const TPortDriver&) = delete;
    TPortDriver& operator=(const TPortDriver&) = delete;

    bool open() override;
    void close() override;
    bool isopen() const override;
    std::int32_t send(const void* DataPtr, std::int32_t DataSize) override;
    std::string lasterror() const override;

    // Where the lines of both drivers go; standard error unless replaced.
    std::function<void(const std::string& line)> OnMessage;

    // The drivers themselves, for their own settings and counters.
    TCommPortDriver& serial() { return serial_; }
    TNetPortDriver& network() { return network_; }
    // The driver of the last open: the serial driver before any.
    quindle::TCommPortDriverBase& active() { return *active_; }

private:
    void wire(quindle::TCommPortDriverBase& driver);
    void message(const std::string& line);

    TCommPortDriver serial_;
    TNetPortDriver network_;
    quindle::TCommPortDriverBase* active_;
};
