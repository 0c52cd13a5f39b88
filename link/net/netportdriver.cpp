// The network port driver: a bounded open, Telnet decoding, held-back data while the server
// settles, deliveries like the serial driver's, and reconnection after a loss.
#include "netportdriver.h"

#include <QElapsedTimer>
#include <QHostInfo>
#include <QPointer>
#include <QTcpSocket>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>

#include "netmessages.h"

namespace {

namespace line = quindle::netline;
using quindle::telnet::Bytes;

// Chunks below this size are held off when ReadHoldOff asks for it, as on the serial port.
constexpr std::size_t holdoffbelow = 256;

// The host's addresses, or the line that says why there are none.
struct Resolved {
    QList<QHostAddress> addresses;
    std::string failure;
};

Resolved failedlookup(const std::string& name, const std::string& host, const QHostInfo& info) {
    if (info.error() == QHostInfo::HostNotFound || info.error() == QHostInfo::NoError)
        return {{}, line::unknownhost(name, host)};
    return {{}, line::lookupfailed(name, host, info.errorString().toStdString())};
}

// Looks the host up within the time. The system's resolver cannot be told a time-out, so it
// runs on a thread of its own, left to finish by itself when the time is up.
Resolved lookup(const std::string& name, const std::string& host, int milliseconds) {
    QHostAddress literal;
    if (literal.setAddress(QString::fromStdString(host)))
        return {{literal}, {}};
    struct Shared {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<QHostInfo> info;
    };
    auto shared = std::make_shared<Shared>();
    std::thread([shared, h = QString::fromStdString(host)] {
        QHostInfo info = QHostInfo::fromName(h);
        const std::lock_guard lock(shared->mutex);
        shared->info = std::move(info);
        shared->done.notify_all();
    }).detach();
    std::unique_lock lock(shared->mutex);
    if (!shared->done.wait_for(lock, std::chrono::milliseconds(milliseconds),
                               [&] { return shared->info.has_value(); }))
        return {{}, line::lookuptimedout(name, host, milliseconds)};
    if (shared->info->error() != QHostInfo::NoError || shared->info->addresses().isEmpty())
        return failedlookup(name, host, *shared->info);
    return {shared->info->addresses(), {}};
}

// A server whose computer went down or off the network sends nothing, not even a reset: the
// connection is given up after 5 s of silence and three unanswered probes 2 s apart, or when
// sent bytes stay unacknowledged for 10 s, instead of the system's two hours.
void keepalive(qintptr fd) {
    if (fd < 0)
        return;
    const int idle = 5, interval = 2, count = 3;
    const unsigned unacked = 10000;
    ::setsockopt(int(fd), IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    ::setsockopt(int(fd), IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    ::setsockopt(int(fd), IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
    ::setsockopt(int(fd), IPPROTO_TCP, TCP_USER_TIMEOUT, &unacked, sizeof unacked);
}

std::string lossreason(const QTcpSocket& socket) {
    if (socket.error() == QAbstractSocket::RemoteHostClosedError ||
        socket.error() == QAbstractSocket::UnknownSocketError)
        return "the server closed the connection";
    return socket.errorString().toStdString();
}

} // namespace

TNetPortDriver::TNetPortDriver(QObject* parent) : QObject(parent) {
    retry_.setSingleShot(true);
    connect(&retry_, &QTimer::timeout, this, &TNetPortDriver::attempt);
    settle_.setSingleShot(true);
    connect(&settle_, &QTimer::timeout, this, &TNetPortDriver::settled);
    holdoff_.setSingleShot(true);
    connect(&holdoff_, &QTimer::timeout, this, &TNetPortDriver::readable);
    attemptlimit_.setSingleShot(true);
    connect(&attemptlimit_, &QTimer::timeout, this, [this] {
        if (phase_ == Phase::connecting)
            attemptfailed();
    });
}

TNetPortDriver::~TNetPortDriver() {
    close();
}

void TNetPortDriver::message(const std::string& text) {
    if (OnMessage)
        OnMessage(text);
    else
        std::fprintf(stderr, "%s\n", text.c_str());
}

QTcpSocket* TNetPortDriver::newsocket() {
    auto* socket = new QTcpSocket(this);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
        if (socket == socket_)
            readable();
    });
    connect(socket, &QTcpSocket::connected, this, [this, socket] {
        if (socket == socket_ && phase_ == Phase::connecting) {
            attemptlimit_.stop();
            begin();
        }
    });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] { problem(socket); });
    connect(socket, &QTcpSocket::errorOccurred, this, [this, socket] { problem(socket); });
    return socket;
}

void TNetPortDriver::dropsocket() {
    if (!socket_)
        return;
    QTcpSocket* socket = socket_;
    socket_ = nullptr;
    socket->disconnect(this);
    socket->abort();
    // It may be the sender of the signal being handled.
    socket->deleteLater();
}

bool TNetPortDriver::open() {
    if (open_)
        return true;
    name_ = DevicePath.empty() ? PortText : DevicePath;
    auto fail = [&](std::string why) {
        dropsocket();
        phase_ = Phase::closed;
        address_.reset();
        lasterror_ = std::move(why);
        message(lasterror_);
        return false;
    };
    address_ = quindle::parsenetaddress(name_);
    if (!address_)
        return fail(line::badname(name_));
    telnet_ = address_->mode == quindle::NetAddress::Mode::rfc2217;

    QElapsedTimer clock;
    clock.start();
    const Resolved resolved = lookup(name_, address_->host, ConnectTimeout);
    if (resolved.addresses.isEmpty())
        return fail(resolved.failure);
    // Each address in turn, as long as the time lasts: a name may stand for an IPv6 and an
    // IPv4 address, and the server may listen on only one of them.
    std::string why;
    for (const QHostAddress& address : resolved.addresses) {
        const qint64 left = ConnectTimeout - clock.elapsed();
        if (left <= 0) {
            if (why.empty())
                why = line::timedout(name_, ConnectTimeout);
            break;
        }
        dropsocket();
        socket_ = newsocket();
        socket_->connectToHost(address, address_->port);
        if (socket_->waitForConnected(int(left))) {
            why.clear();
            break;
        }
        why = failure(*socket_);
    }
    if (!why.empty())
        return fail(why);

    // The settle is waited for here, reading as the bytes come; the stream starts after it.
    opening_ = true;
    reconnecting_ = false;
    begin();
    QElapsedTimer settling;
    settling.start();
    const int limit = telnet_ ? SettingsTimeout : SettleTime;
    while (phase_ == Phase::settling && socket_ &&
           socket_->state() == QAbstractSocket::ConnectedState) {
        if (telnet_ && (confirmations_.all() || comportrefused_))
            break;
        const qint64 left = limit - settling.elapsed();
        if (left <= 0)
            break;
        socket_->waitForReadyRead(int(left));
    }
    opening_ = false;
    if (!socket_ || socket_->state() != QAbstractSocket::ConnectedState)
        return fail(line::closedatonce(name_, servertext()));
    lasterror_.clear();
    open_ = true;
    stalled_ = false;
    settled();
    return true;
}

std::string TNetPortDriver::failure(const QTcpSocket& socket) const {
    switch (socket.error()) {
    case QAbstractSocket::ConnectionRefusedError:
        return line::refused(name_, *address_);
    case QAbstractSocket::SocketTimeoutError:
        return line::timedout(name_, ConnectTimeout);
    case QAbstractSocket::HostNotFoundError:
        return line::unknownhost(name_, address_->host);
    default:
        return line::cannotconnect(name_, socket.errorString().toStdString());
    }
}

// What a server that closed the connection at once wrote, when it is one short line of text:
// ser2net says why it could not open its device.
std::string TNetPortDriver::servertext() const {
    std::string text;
    for (const std::uint8_t b : pending_) {
        if (b == '\r' || b == '\n') {
            if (!text.empty())
                break;
            continue;
        }
        if (b < 0x20 || b > 0x7E || text.size() >= 160)
            return {};
        text += char(b);
    }
    return text;
}

void TNetPortDriver::close() {
    if (!open_)
        return;
    open_ = false;
    phase_ = Phase::closed;
    reconnecting_ = false;
    ++generation_;
    retry_.stop();
    settle_.stop();
    holdoff_.stop();
    attemptlimit_.stop();
    dropsocket();
    pending_.clear();
    candidates_.clear();
    address_.reset();
}

void TNetPortDriver::begin() {
    ++generation_;
    phase_ = Phase::settling;
    decoder_.reset();
    pending_.clear();
    settingsrequested_ = false;
    comportrefused_ = false;
    // The replies are two bytes; sent at once, not gathered with later ones.
    socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    socket_->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    keepalive(socket_->socketDescriptor());
    if (telnet_) {
        confirmations_ = quindle::comport::Confirmations(
            quindle::comport::linerequests(std::uint32_t(std::max(ComPortSpeed, 0))));
        const Bytes offers = negotiator_.start(true);
        socket_->write(reinterpret_cast<const char*>(offers.data()), qint64(offers.size()));
        socket_->flush();
    }
    if (!opening_)
        settle_.start(telnet_ ? SettingsTimeout : SettleTime);
    // Bytes may already wait, read by Qt along with the connection.
    if (socket_->bytesAvailable() > 0)
        readable();
}

void TNetPortDriver::settled() {
    settle_.stop();
    if (phase_ != Phase::settling)
        return;
    if (telnet_) {
        std::string said;
        if (comportrefused_)
            said = line::comportrefused(name_);
        else if (!confirmations_.all())
            said = line::unconfirmed(name_, confirmations_, SettingsTimeout);
        // At a reconnection only news is told: the same settings unconfirmed again are not.
        if (!reconnecting_)
            unconfirmedline_ = said;
        if (!said.empty() && (!reconnecting_ || said != unconfirmedline_))
            message(said);
    }
    phase_ = Phase::running;
    const bool back = reconnecting_;
    reconnecting_ = false;
    if (back) {
        ++reconnects_;
        message(line::back(name_));
    }
    QPointer<TNetPortDriver> self(this);
    const std::uint64_t generation = generation_;
    if (OnStreamStart)
        OnStreamStart();
    if (!self || generation != generation_)
        return;
    if (back && OnDeviceLost)
        OnDeviceLost(false);
    if (!self || generation != generation_)
        return;
    // What came while settling goes out from the event loop, after the caller has done with
    // the open.
    QTimer::singleShot(0, this, [this, generation] {
        if (generation == generation_ && phase_ == Phase::running)
            readable();
    });
}

void TNetPortDriver::readable() {
    if (!socket_ || holdoff_.isActive())
        return;
    decode();
    if (!socket_)
        return;
    if (phase_ == Phase::settling && telnet_ && !opening_ &&
        (confirmations_.all() || comportrefused_))
        settled();
    else if (phase_ == Phase::running)
        deliver();
}

void TNetPortDriver::decode() {
    std::array<std::uint8_t, 4096> raw;
    while (socket_ && socket_->bytesAvailable() > 0) {
        const qint64 n = socket_->read(reinterpret_cast<char*>(raw.data()), qint64(raw.size()));
        if (n <= 0)
            break;
        if (!telnet_) {
            pending_.insert(pending_.end(), raw.begin(), raw.begin() + n);
            continue;
        }
        std::vector<quindle::telnet::Event> events;
        decoder_.feed(raw.data(), std::size_t(n), pending_, events);
        for (const quindle::telnet::Event& e : events) {
            using Kind = quindle::telnet::Event::Kind;
            if (e.kind == Kind::negotiation) {
                const Bytes answer = negotiator_.answer(e.command, e.option);
                if (!answer.empty())
                    socket_->write(reinterpret_cast<const char*>(answer.data()),
                                   qint64(answer.size()));
                if (e.option != quindle::telnet::OPT_COMPORT)
                    continue;
                if (negotiator_.refusedlocal(quindle::telnet::OPT_COMPORT))
                    comportrefused_ = true;
                // The requests go once the server has agreed to the option.
                if (negotiator_.local(quindle::telnet::OPT_COMPORT) && !settingsrequested_) {
                    settingsrequested_ = true;
                    Bytes requests;
                    for (const auto& r :
                         quindle::comport::linerequests(std::uint32_t(std::max(ComPortSpeed, 0)))) {
                        const Bytes b = quindle::comport::encode(r);
                        requests.insert(requests.end(), b.begin(), b.end());
                    }
                    socket_->write(reinterpret_cast<const char*>(requests.data()),
                                   qint64(requests.size()));
                }
            } else if (e.kind == Kind::subnegotiation && e.option == quindle::telnet::OPT_COMPORT) {
                confirmations_.take(e.data);
            }
        }
        socket_->flush();
    }
}

void TNetPortDriver::deliver() {
    // The handler may close or delete the driver, or replace OnReceiveData, while it runs.
    QPointer<TNetPortDriver> self(this);
    const std::uint64_t generation = generation_;
    struct Depth {
        QPointer<TNetPortDriver> self;
        ~Depth() {
            if (self)
                --self->active_;
        }
    } guard{self};
    ++active_;
    while (!pending_.empty()) {
        std::array<std::uint8_t, ComPortInBufSize> chunk;
        const std::size_t n = std::min(pending_.size(), chunk.size());
        std::copy_n(pending_.begin(), n, chunk.begin());
        pending_.erase(pending_.begin(), pending_.begin() + std::ptrdiff_t(n));
        if (OnReceiveData) {
            const ReceiveHandler handler = OnReceiveData;
            handler(this, chunk.data(), std::int32_t(n));
        }
        if (!self || generation != generation_ || phase_ != Phase::running)
            return;
        // As on the serial port: a trickle that took everything there was is held off, and
        // what arrives meanwhile stays in the socket's buffer until it ends.
        if (ReadHoldOff > 0 && n < holdoffbelow && pending_.empty() && active_ == 1 && socket_ &&
            socket_->bytesAvailable() == 0) {
            holdoff_.start(ReadHoldOff);
            return;
        }
    }
}

std::int32_t TNetPortDriver::send(const void* DataPtr, std::int32_t DataSize) {
    if (!open_ || phase_ != Phase::running || !socket_ || DataSize <= 0)
        return 0;
    // A server that stopped reading costs one time-out; sends fail at once until it drains.
    if (stalled_) {
        if (socket_->bytesToWrite() > OutputBacklog)
            return 0;
        stalled_ = false;
    }
    if (socket_->bytesToWrite() > OutputBacklog) {
        QElapsedTimer waited;
        waited.start();
        while (socket_ && socket_->bytesToWrite() > OutputBacklog &&
               waited.elapsed() < OutputTimeout)
            socket_->waitForBytesWritten(
                int(std::max<qint64>(1, OutputTimeout - waited.elapsed())));
        if (!socket_ || phase_ != Phase::running)
            return 0;
        if (socket_->bytesToWrite() > OutputBacklog) {
            ++sendtimeouts_;
            stalled_ = true;
            return 0;
        }
    }
    const auto* bytes = static_cast<const std::uint8_t*>(DataPtr);
    if (telnet_) {
        Bytes wire;
        wire.reserve(std::size_t(DataSize) + 4);
        quindle::telnet::appendescaped(wire, bytes, std::size_t(DataSize));
        socket_->write(reinterpret_cast<const char*>(wire.data()), qint64(wire.size()));
    } else {
        socket_->write(reinterpret_cast<const char*>(bytes), DataSize);
    }
    // Written to the socket now rather than at the next pass of the event loop.
    socket_->flush();
    return DataSize;
}

void TNetPortDriver::problem(QTcpSocket* socket) {
    if (socket != socket_)
        return;
    switch (phase_) {
    case Phase::connecting:
        attemptnext();
        break;
    case Phase::settling:
        // The open waits for it itself; a reconnection that drops at once is a failed attempt.
        if (!opening_)
            attemptfailed();
        break;
    case Phase::running:
        if (socket_->state() != QAbstractSocket::ConnectedState ||
            socket_->error() == QAbstractSocket::RemoteHostClosedError)
            lose(lossreason(*socket_));
        break;
    default:
        break;
    }
}

void TNetPortDriver::lose(const std::string& reason) {
    // The link stays open and tries again later, so nothing spins meanwhile.
    message(line::lost(name_, reason));
    ++generation_;
    dropsocket();
    phase_ = Phase::waiting;
    settle_.stop();
    holdoff_.stop();
    pending_.clear();
    stalled_ = false;
    delay_ = std::max(1, ReconnectDelay);
    retry_.start(delay_);
    if (OnDeviceLost)
        OnDeviceLost(true);
}

void TNetPortDriver::attempt() {
    if (!open_ || phase_ != Phase::waiting)
        return;
    ++attempts_;
    const std::uint64_t generation = ++generation_;
    phase_ = Phase::connecting;
    reconnecting_ = true;
    attemptlimit_.start(ConnectTimeout);
    candidates_.clear();
    const QString host = QString::fromStdString(address_->host);
    if (QHostAddress literal; literal.setAddress(host)) {
        candidates_ << literal;
        attemptnext();
        return;
    }
    // Looked up again at every attempt: the server may have come back at another address.
    QHostInfo::lookupHost(host, this, [this, generation](const QHostInfo& info) {
        if (generation != generation_ || phase_ != Phase::connecting)
            return;
        candidates_ = info.error() == QHostInfo::NoError ? info.addresses() : QList<QHostAddress>();
        attemptnext();
    });
}

void TNetPortDriver::attemptnext() {
    dropsocket();
    if (candidates_.isEmpty()) {
        attemptfailed();
        return;
    }
    const QHostAddress address = candidates_.takeFirst();
    socket_ = newsocket();
    socket_->connectToHost(address, address_->port);
}

void TNetPortDriver::attemptfailed() {
    ++generation_;
    attemptlimit_.stop();
    settle_.stop();
    dropsocket();
    candidates_.clear();
    phase_ = Phase::waiting;
    delay_ = std::min(std::max(1, ReconnectMaxDelay), std::max(1, delay_ * 2));
    retry_.start(delay_);
}
