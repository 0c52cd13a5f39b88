// The main window on a stand-in port with its additions found, a home of the test's own and
// answers to its save dialogs: the fixture of the menu's and the additions' tests.
#pragma once

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleTextInterface>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <functional>
#include <map>
#include <sys/resource.h>

#include "acquisition.h"
#include "additions.h"
#include "csvparse.h"
#include "fakewindow.h"
#include "measurementswindow.h"
#include "nodacoverride.h"
#include "openlink.h"
#include "savefolder.h"
#include "scopeviewwindow.h"
#include "spin.h"
#include "ufftunit.h"
#include "unit1.h"

namespace quindle::testsupport {

inline QByteArray readall(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Counts who listens to the host's frames and bytes (QObject::receivers, reached through a
// member pointer since it is protected).
struct HostReceivers : quindle::AdditionHost {
    using QObject::receivers;
};

class Form : public TForm1 {
public:
    using TForm1::TForm1;
    int framereceivers() const {
        return (Host->*&HostReceivers::receivers)(SIGNAL(framedrawn(const quindle::FrameRecord&)));
    }
    int chunkreceivers() const {
        return (Host->*&HostReceivers::receivers)(
            SIGNAL(received(const std::uint8_t*, std::int32_t)));
    }
};

// Every pixel of the image against the colour the picture holds there.
inline int wrongpixels(const QImage& image, const quindle::Bitmap& picture) {
    if (image.size() != QSize(picture.width(), picture.height()))
        return -1;
    int wrong = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb got = image.pixel(x, y);
            const quindle::Rgb want = picture.colour(x, y);
            wrong += qRed(got) != want.r || qGreen(got) != want.g || qBlue(got) != want.b;
        }
    return wrong;
}

class AdditionsWindow : public ::testing::Test, protected FakeWindow<Form> {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        additions.emplace(*form);
        ASSERT_TRUE(additions->found());
        // A home of the test's own, with a pictures and a documents folder, and a run that
        // has saved nothing yet.
        ASSERT_TRUE(home.isValid());
        for (const char* name : {"HOME", "XDG_CONFIG_HOME"})
            savedenv.emplace_back(name, qgetenv(name));
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
        ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("Pictures")));
        ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("Documents")));
        quindle::SaveFolders::run().forget();
    }
    void TearDown() override {
        QLocale::setDefault(QLocale::c());
        for (const auto& [name, value] : savedenv)
            value.isNull() ? qunsetenv(name) : qputenv(name, value);
        quindle::SaveFolders::run().forget();
    }
    QString pictures() const { return home.filePath(QStringLiteral("Pictures")); }
    QString documents() const { return home.filePath(QStringLiteral("Documents")); }

    // Answers the next dialogs with a name, or cancels them with nullopt.
    void answer(std::optional<QString> name) {
        form->execsavedialog = [this, name](QFileDialog& d) {
            dialogs << &d;
            filters << d.nameFilters().join(QLatin1Char(';'));
            suffixes << d.defaultSuffix();
            folders << d.directory().absolutePath();
            overwriteasks << !d.testOption(QFileDialog::DontConfirmOverwrite);
            acceptmodes << d.acceptMode();
            return name;
        };
    }
    void openlink() { ::testsupport::clickopen(*form); }
    // An idle report that makes the window answer with the track bars' settings, then a frame.
    void captureat(int vrange, int timebase, std::uint8_t level,
                   const std::array<std::uint8_t, 240>& samples) {
        form->TrackBar1->setValue(vrange);
        form->TrackBar2->setValue(timebase);
        std::vector<std::uint8_t> bytes{'I', level, 'P', 'T', 'R'};
        bytes.insert(bytes.end(), samples.begin(), samples.end());
        bytes.push_back('F');
        port->receive(bytes);
    }
    // A frame as the board sends it after "R", with the settings of the last reply.
    void drawframe(const std::array<std::uint8_t, 240>& samples) {
        std::vector<std::uint8_t> bytes{'R'};
        bytes.insert(bytes.end(), samples.begin(), samples.end());
        port->receive(bytes);
    }
    static std::array<std::uint8_t, 240> ramp(int from) {
        std::array<std::uint8_t, 240> s{};
        for (int i = 0; i < 240; ++i)
            s[std::size_t(i)] = std::uint8_t(from + i);
        return s;
    }
    static std::array<std::uint8_t, 240> squarewave() {
        // 24 samples a period, 6 of them high: 25 % duty.
        std::array<std::uint8_t, 240> s{};
        for (int i = 0; i < 240; ++i)
            s[std::size_t(i)] = i % 24 < 6 ? 204 : 51;
        return s;
    }

    QTemporaryDir dir, home;
    std::vector<std::pair<const char*, QByteArray>> savedenv;
    std::optional<Additions> additions;
    QStringList filters, suffixes, folders;
    QList<bool> overwriteasks;
    QList<QFileDialog::AcceptMode> acceptmodes;
    // The dialogs asked, to tell them apart; gone once their handler has returned.
    QList<QFileDialog*> dialogs;
};

} // namespace quindle::testsupport
