// The port the program opens: the choice of driver at each open, and the fields and callbacks
// passed through.
#include "portdriver.h"

#include <cstdio>

#include "netaddress.h"

TPortDriver::TPortDriver() : active_(&serial_) {
    wire(serial_);
    wire(network_);
    serial_.OnMessage = [this](const std::string& line) { message(line); };
    network_.OnMessage = [this](const std::string& line) { message(line); };
}

TPortDriver::~TPortDriver() {
    close();
}

void TPortDriver::wire(quindle::TCommPortDriverBase& driver) {
    // The handlers are looked up at each call, so one replaced after the open takes effect; the
    // hold-off the handler sets goes to the driver after it returns.
    driver.OnReceiveData = [this, &driver](void*, const void* data, std::int32_t size) {
        if (OnReceiveData) {
            const ReceiveHandler handler = OnReceiveData;
            handler(this, data, size);
        }
        driver.ReadHoldOff = ReadHoldOff;
    };
    driver.OnStreamStart = [this, &driver] {
        if (OnStreamStart)
            OnStreamStart();
        driver.ReadHoldOff = ReadHoldOff;
    };
    driver.OnDeviceLost = [this](bool lost) {
        if (OnDeviceLost)
            OnDeviceLost(lost);
    };
}

void TPortDriver::message(const std::string& line) {
    if (OnMessage)
        OnMessage(line);
    else
        std::fprintf(stderr, "%s\n", line.c_str());
}

bool TPortDriver::open() {
    if (active_->isopen())
        return true;
    active_ = quindle::isnetworkname(DevicePath)
                  ? static_cast<quindle::TCommPortDriverBase*>(&network_)
                  : static_cast<quindle::TCommPortDriverBase*>(&serial_);
    active_->ComPort = ComPort;
    active_->DevicePath = DevicePath;
    active_->PortText = PortText;
    active_->ComPortSpeed = ComPortSpeed;
    active_->ReadHoldOff = ReadHoldOff;
    return active_->open();
}

void TPortDriver::close() {
    active_->close();
}

bool TPortDriver::isopen() const {
    return active_->isopen();
}

std::int32_t TPortDriver::send(const void* DataPtr, std::int32_t DataSize) {
    return active_->send(DataPtr, DataSize);
}

std::string TPortDriver::lasterror() const {
    return active_->lasterror();
}
