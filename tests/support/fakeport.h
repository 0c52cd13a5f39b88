// A serial port stand-in for window tests: records what is sent, opens as told.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "commport.h"

class FakePort : public quindle::TCommPortDriverBase {
public:
    bool open() override {
        ++opens;
        openedport = ComPort;
        if (canopen && !opened) {
            opened = true;
            // As the driver does when it takes the device.
            if (OnStreamStart)
                OnStreamStart();
        }
        return opened;
    }
    void close() override {
        ++closes;
        opened = false;
    }
    bool isopen() const override { return opened; }
    std::int32_t send(const void* p, std::int32_t n) override {
        if (failsend)
            throw std::overflow_error("Integer overflow");
        const auto* b = static_cast<const std::uint8_t*>(p);
        sent.insert(sent.end(), b, b + n);
        return n;
    }
    // Delivers bytes as the driver would, through the handler the window set.
    void receive(const std::vector<std::uint8_t>& bytes) {
        OnReceiveData(this, bytes.data(), std::int32_t(bytes.size()));
    }

    bool canopen = true, opened = false, failsend = false;
    int opens = 0, closes = 0;
    std::uint8_t openedport = 0;
    std::vector<std::uint8_t> sent;
};
