// The device goes away while the link is open, as an unplugged USB adapter does, and comes
// back under the same name: the window waits quietly and carries on with a new stream.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QLabel>
#include <QTemporaryDir>
#include <filesystem>

#include "additions.h"
#include "faultrig.h"
#include "scopeviewwindow.h"

namespace {

using namespace faults;

// COM2 names a symbolic link that stands for the adapter's udev name: it points at one
// pseudo-terminal after another, and at nothing while the adapter is out.
class DeviceLost : public ::testing::Test {
protected:
    DeviceLost() {
        char name[] = "/tmp/quindle-faults-XXXXXX";
        dir_ = ::mkdtemp(name);
        link_ = dir_ / "scope";
        com2_.emplace("QUINDLE_COM2", link_.string());
    }
    ~DeviceLost() override { std::filesystem::remove_all(dir_); }

    void plugin(const Pty& pty) {
        const auto next = dir_ / "scope.next";
        std::filesystem::create_symlink(pty.path, next);
        std::filesystem::rename(next, link_);
    }
    // The adapter is pulled: the line hangs up and its name goes.
    void unplug(std::unique_ptr<Pty>& pty) {
        pty.reset();
        std::filesystem::remove(link_);
    }

    std::filesystem::path dir_, link_;
    std::optional<EnvVar> com2_;
};

TEST_F(DeviceLost, TheWindowWaitsQuietlyAndStartsAfreshWhenTheDeviceIsBack) {
    auto first = std::make_unique<Pty>();
    plugin(*first);
    Window w;
    ASSERT_EQ(w.open(), "Reset the PIC now.");
    first->write(text(join({idle(0x30), {'P', 'T', 'R'}, samplesfrom(0, 100)})));
    ASSERT_TRUE(spinuntil([&] { return w.form->samplecount == 100; }));
    ASSERT_EQ(first->drain(), "\x01\x03");
    const WindowState before = capture(*w.form);

    unplug(first);
    ASSERT_TRUE(spinuntil([&] { return !w.driver->connected(); }));
    spinfor(500);
    // Only the tooltips say so: a lost adapter and a quiet board look alike otherwise.
    EXPECT_EQ(changes(before, capture(*w.form)),
              (std::vector<std::string>{"ComboBox1.hint", "window.hint"}));
    const QString lost = QStringLiteral("device lost, waiting for it to come back");
    EXPECT_TRUE(w.form->ComboBox1->toolTip().startsWith(lost + "\n\nCOM1: "))
        << w.form->ComboBox1->toolTip().toStdString();
    EXPECT_EQ(w.form->toolTip(), w.tip(lost));
    EXPECT_TRUE(w.driver->isopen());

    // What the board sent meanwhile is lost, so the frame in hand can never be completed: the
    // returning device starts a new stream, and nothing else of the window changes.
    Pty second;
    plugin(second);
    ASSERT_TRUE(spinuntil([&] { return w.driver->connected(); }));
    EXPECT_EQ(w.driver->reconnects(), 1u);
    EXPECT_EQ(changes(before, capture(*w.form)),
              (std::vector<std::string>{"rxstate", "samplecount"}));
    EXPECT_EQ(w.form->samplecount, 0);
    EXPECT_EQ(w.form->rxstate, 0);

    // The first report on the new device is answered, and the next frame is drawn whole.
    w.form->TrackBar2->setValue(5);
    second.write(text(
        join({idle(0x80), {'P', 'T', 'R'}, samplesfrom(7, 240), {'F'}, idle(0x81), {'P', 'T'}})));
    ASSERT_TRUE(spinuntil([&] { return w.form->frames == 1 && w.form->triglevel == 0x81; }));
    for (int i = 0; i < 240; ++i)
        ASSERT_EQ(w.form->samples[std::size_t(i)], std::uint8_t(7 + i)) << i;
    EXPECT_EQ(second.drain(), "\x01\x05\x01\x05");
    const WindowState after = capture(*w.form);
    for (const char* name : {"caption", "SpeedButton4.enabled", "SpeedButton5.enabled",
                             "ComboBox1.text", "other windows"})
        EXPECT_EQ(value(after, name), value(before, name)) << name;
    EXPECT_EQ(value(after, "Label6.text"), "Pre-Triggering...");
    EXPECT_TRUE(w.errors.isEmpty()) << w.errors.join("\n").toStdString();
}

TEST_F(DeviceLost, ClosingTheLinkMeanwhileLeavesTheReturningDeviceToOthers) {
    auto first = std::make_unique<Pty>();
    plugin(*first);
    Window w;
    ASSERT_EQ(w.open(), "Reset the PIC now.");
    unplug(first);
    ASSERT_TRUE(spinuntil([&] { return !w.driver->connected(); }));

    const WindowState before = capture(*w.form);
    w.form->SpeedButton5->click();
    // A closed link waits for nothing: the tooltips forget the lost device.
    EXPECT_EQ(changes(before, capture(*w.form)),
              (std::vector<std::string>{"ComboBox1.hint", "SpeedButton4.enabled",
                                        "SpeedButton5.enabled", "caption", "window.hint"}));
    EXPECT_EQ(w.form->windowTitle(), " Quindle");
    EXPECT_FALSE(w.form->ComboBox1->toolTip().contains("device lost"));
    EXPECT_EQ(w.form->toolTip(), w.tip({}));

    Pty second;
    plugin(second);
    spinfor(300);
    EXPECT_FALSE(w.driver->connected());
    EXPECT_TRUE(otherprogramcanopen(link_.string()));
    EXPECT_TRUE(w.errors.isEmpty()) << w.errors.join("\n").toStdString();
}

// The lost device is told where a user who never sees standard error looks: the port box's
// and the window's tooltips, the latter beside a running recording, and the scope view's status
// line, also to assistive technology; and all of it goes when the device is back.
TEST_F(DeviceLost, TheTooltipsAndTheScopeViewSayItIsLostBesideARecordingUntilItIsBack) {
    const QString lost = QStringLiteral("device lost, waiting for it to come back");
    auto first = std::make_unique<Pty>();
    plugin(*first);
    Window w;
    ASSERT_EQ(w.open(), "Reset the PIC now.");
    const QString porttip = w.form->ComboBox1->toolTip();
    ASSERT_FALSE(porttip.contains(lost));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString log = dir.filePath(QStringLiteral("frames.csv"));
    w.form->execsavedialog = [&](QFileDialog&) { return std::optional<QString>(log); };
    const quindle::testsupport::Additions additions(*w.form);
    ASSERT_TRUE(additions.found());
    additions.recording->RecordFramesAction->trigger();
    const QString recording = QStringLiteral("Recording frames to ") + log;
    ASSERT_EQ(w.form->toolTip(), w.tip({}, recording));

    unplug(first);
    ASSERT_TRUE(spinuntil([&] { return !w.driver->connected(); }));
    EXPECT_EQ(w.form->ComboBox1->toolTip(), lost + "\n\n" + porttip);
    EXPECT_EQ(w.form->toolTip(), w.tip(lost, recording));
    // Opened while the device is away, the view says so at once.
    w.form->findChild<QAction*>(QStringLiteral("ScopeViewAction"))->trigger();
    auto* view = w.form->findChild<quindle::ScopeViewWindow*>(QStringLiteral("ScopeView"));
    ASSERT_NE(view, nullptr);
    const auto readout = [](QWidget* label) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(label);
        return a && !a->state().invisible ? a->text(QAccessible::Name) : QString();
    };
    EXPECT_TRUE(view->LinkLabel->isVisible());
    EXPECT_EQ(readout(view->LinkLabel), lost);
    EXPECT_EQ(readout(view->StateLabel), "Running");

    // The recording ends while the device is away (with every addition on, so does the session
    // recording): the loss stays in the tooltip.
    additions.recording->StopRecordingAction->trigger();
    EXPECT_FALSE(additions.recording->session().running());
    EXPECT_EQ(w.form->toolTip(), lost);
    additions.recording->RecordFramesAction->trigger();
    EXPECT_EQ(w.form->toolTip(), lost + "\n" + recording);

    Pty second;
    plugin(second);
    ASSERT_TRUE(spinuntil([&] { return w.driver->connected(); }));
    EXPECT_EQ(w.form->ComboBox1->toolTip(), porttip);
    EXPECT_EQ(w.form->toolTip(), recording);
    EXPECT_FALSE(view->LinkLabel->isVisible());
    EXPECT_EQ(readout(view->LinkLabel), QString());
    additions.recording->StopRecordingAction->trigger();
    EXPECT_TRUE(w.form->toolTip().isEmpty());
    EXPECT_TRUE(w.errors.isEmpty()) << w.errors.join("\n").toStdString();
}

} // namespace
