// The network port driver: the board's line through a server on the network (such as ser2net),
// raw or with RFC 2217 line settings, on a QTcpSocket of Qt Network.
#pragma once

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commport.h"
#include "comportoption.h"
#include "netaddress.h"
#include "telnetcodec.h"

class QTcpSocket;

// Opens DevicePath, "tcp://HOST:PORT" (the bytes as they are) or "rfc2217://HOST:PORT"
// (Telnet, 255 doubled, with the line settings asked of the server), and delivers the board's
// bytes through OnReceiveData on the thread that owns the driver, as the serial driver does.
//
// open() blocks for at most the lookup and connect time-out and then the settle time, and
// returns whether the link is up; the settle time catches a server that takes the connection
// and drops it at once because it cannot open its device, and with RFC 2217 it is the wait for
// the settings' confirmations, which is cut short when all have come. Settings still
// unconfirmed then are named in one line and the link goes on: servers need not answer each
// request (ser2net never answers the flow control request).
//
// A connection that goes away while open is tried again with a growing pause, and the link
// stays open meanwhile, as for a USB adapter that was pulled: one line when it goes, one when it
// is back. Every line goes through OnMessage.
class TNetPortDriver : public QObject, public quindle::TCommPortDriverBase {
    Q_OBJECT

public:
    explicit TNetPortDriver(QObject* parent = nullptr);
    ~TNetPortDriver() override;

    bool open() override;
    void close() override;
    bool isopen() const override { return open_; }
    std::int32_t send(const void* DataPtr, std::int32_t DataSize) override;
    std::string lasterror() const override { return lasterror_; }

    // Where the failure, loss, return and settings lines go; standard error unless replaced.
    std::function<void(const std::string& line)> OnMessage;

    // The time the host's lookup and the connection may take together, in milliseconds.
    int ConnectTimeout = 3000;
    // After the connection: how long the link waits for the server to confirm the settings
    // (RFC 2217) or, raw, to see that the server keeps the connection, in milliseconds.
    int SettingsTimeout = 300;
    int SettleTime = 100;
    // The first pause before a lost connection is tried again, doubled after each failed
    // attempt up to the longest, in milliseconds.
    int ReconnectDelay = 250;
    int ReconnectMaxDelay = 5000;
    // How long send waits for a full output to drain before it gives up, in milliseconds.
    int OutputTimeout = 4000;
    // Bytes the output may hold unsent before send waits for it to drain.
    std::int64_t OutputBacklog = 16384;

    // True while the connection is up and the stream runs.
    bool connected() const { return phase_ == Phase::running; }
    // Reconnections after a loss, attempts made for them, and sends that timed out.
    std::uint64_t reconnects() const { return reconnects_; }
    std::uint64_t attempts() const { return attempts_; }
    std::uint64_t sendtimeouts() const { return sendtimeouts_; }
    // The pause before the next attempt while the connection is lost, in milliseconds.
    int retrydelay() const { return delay_; }
    // What the server confirmed of the settings at the last (re)connection (RFC 2217).
    const quindle::comport::Confirmations& confirmations() const { return confirmations_; }
    // The address of the open link; none while closed.
    const std::optional<quindle::NetAddress>& address() const { return address_; }

private:
    enum class Phase {
        closed,     // no link
        connecting, // an attempt after a loss: looking up or connecting
        settling,   // connected; the settings are being confirmed, data held back
        running,    // the stream runs
        waiting,    // lost; the next attempt is timed
    };
    void message(const std::string& line);
    QTcpSocket* newsocket();
    void dropsocket();
    void begin();
    void settled();
    void readable();
    void decode();
    void deliver();
    void lose(const std::string& reason);
    void attempt();
    void attemptnext();
    void attemptfailed();
    void problem(QTcpSocket* socket);
    std::string failure(const QTcpSocket& socket) const;
    std::string servertext() const;

    bool open_ = false;
    bool opening_ = false;      // inside open(): the settle is waited for there
    bool reconnecting_ = false; // the settling connection replaces a lost one
    Phase phase_ = Phase::closed;
    std::string name_; // the port as the user typed it, for the lines
    std::optional<quindle::NetAddress> address_;
    bool telnet_ = false;
    QTcpSocket* socket_ = nullptr;
    QList<QHostAddress> candidates_; // the addresses an attempt still has to try
    quindle::telnet::Decoder decoder_;
    quindle::telnet::Negotiator negotiator_;
    quindle::comport::Confirmations confirmations_;
    // The unconfirmed settings said at the open: a reconnection says them again only when
    // they differ.
    std::string unconfirmedline_;
    bool settingsrequested_ = false;
    bool comportrefused_ = false;
    // Data bytes decoded but not yet delivered: held while settling and during a hold-off.
    std::vector<std::uint8_t> pending_;
    std::string lasterror_;
    bool stalled_ = false;
    int delay_ = 0;
    std::uint64_t generation_ = 0; // counts attempts, so a late lookup answer is ignored
    QTimer retry_;
    QTimer settle_;
    QTimer holdoff_;
    QTimer attemptlimit_;
    int active_ = 0; // deliveries under way
    std::uint64_t reconnects_ = 0;
    std::uint64_t attempts_ = 0;
    std::uint64_t sendtimeouts_ = 0;
};
