// The window is closed in the middle of a frame with the link open, from the main loop and
// from inside the reset box and the save dialog: the program ends at once, draws nothing more,
// writes nothing, and the port is free for another program the moment the window has closed.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileDialog>

#include "faultrig.h"

namespace {

using namespace faults;

enum class From { mainloop, resetbox, savedialog };

struct Case {
    From from;
    const char* name;
};

const Case cases[] = {
    {From::mainloop, "FromTheMainLoop"},
    {From::resetbox, "WhileTheResetBoxIsOpen"},
    {From::savedialog, "WhileTheSaveDialogIsOpen"},
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class WindowClosed : public ::testing::TestWithParam<Case> {};

TEST_P(WindowClosed, MidFrameWithTheLinkOpen) {
    const From from = GetParam().from;
    Pty board;
    EnvVar com2("QUINDLE_COM2", board.path);
    Window w;
    // The save dialog's own loop runs as it does for the user.
    w.form->execsavedialog = [](QFileDialog& dialog) -> std::optional<QString> {
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().constFirst();
    };
    const quindle::Bitmap initial = w.form->Image1->picture();
    const QDir programdir(QCoreApplication::applicationDirPath());
    const QStringList programfiles = programdir.entryList({"*.bmp"}, QDir::Files);

    WindowState beforeclose;
    bool closed = false, portfree = false, stuck = false;
    auto midframe = [&] {
        board.write(text(join({idle(0x22), {'P', 'T', 'R'}, samplesfrom(0, 100)})));
        EXPECT_TRUE(spinuntil([&] { return w.form->samplecount == 100; }));
    };
    auto closewindow = [&] {
        beforeclose = capture(*w.form);
        closed = w.form->close();
        // Nothing has run since the window closed: the port must be free already.
        portfree = !w.driver->isopen() && otherprogramcanopen(board.path);
    };

    // The steps run inside the application's event loop, as the program's main runs it.
    QObject context;
    QTimer::singleShot(0, &context, [&] {
        switch (from) {
        case From::mainloop:
            w.open();
            midframe();
            closewindow();
            break;
        case From::resetbox:
            whenmodal<QMessageBox>(&context, [&](QMessageBox*) {
                midframe();
                closewindow();
            });
            w.form->SpeedButton4->click();
            break;
        case From::savedialog:
            w.open();
            midframe();
            whenmodal<QFileDialog>(&context, [&](QFileDialog*) { closewindow(); });
            w.form->SpeedButton2->click();
            break;
        }
    });
    // Should the loop not end, the test gives up instead of hanging.
    QTimer::singleShot(15000, &context, [&] {
        stuck = true;
        while (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
        QApplication::exit(1);
    });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(stuck) << "the event loop did not end when the window closed";
    EXPECT_TRUE(closed);
    EXPECT_TRUE(portfree);

    // Closing changed nothing but the window's own visibility (and closed the box or the
    // dialog that was open, and the additions' windows): the caption and the buttons stay, the
    // half frame is not drawn.
    const WindowState after = capture(*w.form);
    std::vector<std::string> expected{"window.visible"};
    if (from != From::mainloop || w.additions)
        expected.insert(expected.begin(), "other windows");
    EXPECT_EQ(changes(beforeclose, after), expected);
    EXPECT_EQ(value(after, "other windows"), "");
    EXPECT_EQ(w.form->windowTitle(), " Quindle [COM2]");
    EXPECT_FALSE(w.form->SpeedButton4->isEnabled());
    EXPECT_TRUE(w.form->SpeedButton5->isEnabled());
    EXPECT_EQ(w.form->frames, 0);
    EXPECT_EQ(w.form->Image1->picture(), initial);

    EXPECT_EQ(board.drain(), "\x01\x03") << "one reply, to the one idle report";
    // The rest of the frame finds nobody listening. (The terminal has its own line settings
    // back, echo among them, so what comes back now is the terminal's, not the program's.)
    board.write(text(samplesfrom(100, 140)));
    spinfor(200);
    EXPECT_EQ(w.form->samplecount, 100);
    EXPECT_EQ(w.form->frames, 0);
    EXPECT_TRUE(w.errors.isEmpty()) << w.errors.join("\n").toStdString();

    w.form.reset();
    EXPECT_EQ(Form1, nullptr);
    spinfor(50);
    EXPECT_EQ(programdir.entryList({"*.bmp"}, QDir::Files), programfiles) << "nothing was written";
}

INSTANTIATE_TEST_SUITE_P(Faults, WindowClosed, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
