// The window on a real serial driver, the board's end of the line, and other programs that
// hold a device: what the fault tests share.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <linux/capability.h>
#include <memory>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "alladditions.h"
#include "commportdriver.h"
#include "holderprocess.h"
#include "serial_pty.h"
#include "unit1.h"
#include "windowstate.h"

// Test failures show a caption as its text.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace faults {

using serialtest::EnvVar;
using serialtest::Pty;
using serialtest::spinfor;
using serialtest::spinuntil;

using Bytes = std::vector<std::uint8_t>;

inline const QString errorcaption =
    QStringLiteral("Error: could not connect. Check COM port settings and try again.");

// True while the process may ignore file permissions or terminal exclusive mode, as root
// normally may.
inline bool privileged() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (syscall(SYS_capget, &header, data) != 0)
        return geteuid() == 0;
    const std::uint32_t mask =
        (1u << CAP_SYS_ADMIN) | (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
    return (data[0].effective & mask) != 0;
}

// The open descriptors but the wake-up descriptors of threads' event loops: the threads of
// Qt's global pool, which converts large images, come and go on their own.
inline int descriptors() {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        n += std::filesystem::read_symlink(e.path(), error) != "anon_inode:[eventfd]";
    }
    return n;
}

// The board's bytes: an idle report, and a frame whose samples start at first and count up.
inline Bytes idle(std::uint8_t level) {
    return {'I', level};
}
inline Bytes samplesfrom(int first, int count) {
    Bytes b;
    for (int i = 0; i < count; ++i)
        b.push_back(std::uint8_t(first + i));
    return b;
}
inline Bytes join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}
inline std::string text(const Bytes& b) {
    return std::string(b.begin(), b.end());
}

// The window as the program builds it, on a real driver, counting the frames it draws and
// collecting the errors it would show in a box.
class Window {
public:
    class Form : public TForm1 {
    public:
        using TForm1::TForm1;
        void Timer() override {
            TForm1::Timer();
            ++frames;
        }
        int frames = 0;
    };

    Window() {
        auto port = std::make_unique<TCommPortDriver>();
        driver = port.get();
        driver->ReconnectDelay = 50;
        form = std::make_unique<Form>(std::move(port));
        form->reporterror = [this](const QString& m) { errors << m; };
        form->show();
        if (alladditionswanted())
            additions = std::make_unique<AllAdditions>(*form);
    }

    // Clicks the open button; while the "Reset the PIC now." box shows, runs during() and
    // closes the box. The box's text, or nothing when no box came.
    QString open(const std::function<void()>& during = {}) {
        QString seen;
        QObject context; // ends with this call, so a timer left over never fires later
        QTimer::singleShot(0, &context, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            seen = box->text();
            if (during)
                during();
            box->accept();
        });
        form->SpeedButton4->click();
        return seen;
    }

    // The window's tooltip as it should read: the link's line, then the recordings' lines,
    // the running session recording's first when every addition is on.
    QString tip(const QString& link, const QString& recording = {}) const {
        QStringList lines;
        for (const QString& line :
             {link, additions ? additions->recordingtip() : QString(), recording})
            if (!line.isEmpty())
                lines << line;
        return lines.join(QLatin1Char('\n'));
    }

    TCommPortDriver* driver = nullptr;
    // Every addition on when the run asks for it, else null; it outlives the window, whose
    // recordings write into its folder.
    std::unique_ptr<AllAdditions> additions;
    std::unique_ptr<Form> form;
    QStringList errors;
};

// Brings the window to a state with something in every part: a frame drawn, the next frame
// half received, the status "Running...", changed options, and the link closed again.
inline void livedin(Window& w, Pty& board) {
    ASSERT_EQ(w.open(), "Reset the PIC now.");
    board.write(text(
        join({idle(0x40), {'P', 'T', 'R'}, samplesfrom(0, 240), {'F', 'R'}, samplesfrom(0, 100)})));
    ASSERT_TRUE(spinuntil([&] { return w.form->frames == 1 && w.form->samplecount == 100; }));
    ASSERT_EQ(board.drain(), "\x01\x03");
    w.form->TrackBar3->setValue(100);
    w.form->ScrollBar1->setValue(5);
    w.form->SpeedButton1->click();
    w.form->SpeedButton5->click();
    ASSERT_EQ(w.form->windowTitle(), " Quindle");
    ASSERT_TRUE(w.errors.isEmpty());
}

// Runs action once a modal window of type T is shown, from inside its event loop.
template <typename T> void whenmodal(QObject* context, std::function<void(T*)> action) {
    auto* timer = new QTimer(context);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, action] {
        if (auto* modal = qobject_cast<T*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            action(modal);
        }
    });
    timer->start(5);
}

// Another program that holds a device open: exclusively as terminal programs do, with a lock
// as another copy of Quindle or picocom does, or plainly.
class Holder : public quindle::testsupport::HolderProcess {
public:
    Holder(const std::string& path, Way way) : HolderProcess("portholder", path, way) {}
};

// Whether another program could open the device for itself right now, exclusively and
// locked as Quindle does.
inline bool otherprogramcanopen(const std::string& path) {
    Holder probe(path, Holder::Way::lock);
    return probe.held();
}

} // namespace faults
