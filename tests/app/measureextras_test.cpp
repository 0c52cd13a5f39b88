// The window's additions: the context menu and shortcuts, the Measurements window, the
// screen's copy and PNG, the CSV export and the recordings, on a stand-in port.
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

namespace {

using testsupport::spinuntil;

QByteArray readall(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The window with the receiver counts open to the test.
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
int wrongpixels(const QImage& image, const quindle::Bitmap& picture) {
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

class Extras : public ::testing::Test, protected FakeWindow<Form> {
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
            return name;
        };
    }
    void openlink() { testsupport::clickopen(*form); }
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
    std::optional<quindle::testsupport::Additions> additions;
    QStringList filters, suffixes, folders;
    QList<bool> overwriteasks;
    QList<QFileDialog*> dialogs;
};

TEST_F(Extras, TheMenuListsTheEntriesFirstAndTheExportsWaitForAFrame) {
    QStringList texts;
    for (QAction* a : form->ScreenMenu->actions())
        if (!a->isSeparator())
            texts << a->text();
    const QStringList mine{QStringLiteral("Measurements"),
                           QStringLiteral("Copy screen"),
                           QStringLiteral("Save screen as PNG\u2026"),
                           QStringLiteral("Export frame as CSV\u2026"),
                           QStringLiteral("Record session\u2026"),
                           QStringLiteral("Record frames as CSV\u2026"),
                           QStringLiteral("Stop recording")};
    ASSERT_GE(texts.size(), mine.size());
    EXPECT_EQ(texts.mid(0, mine.size()), mine);
    EXPECT_EQ(additions->measure->MeasurementsAction->shortcut(),
              QKeySequence(QStringLiteral("Ctrl+M")));
    EXPECT_EQ(additions->exports->CopyScreenAction->shortcut(),
              QKeySequence(QStringLiteral("Ctrl+Shift+C")));
    EXPECT_EQ(additions->exports->SavePngAction->shortcut(),
              QKeySequence(QStringLiteral("Ctrl+Shift+S")));
    EXPECT_EQ(additions->exports->ExportCsvAction->shortcut(),
              QKeySequence(QStringLiteral("Ctrl+Shift+E")));
    for (QAction* a : {additions->measure->MeasurementsAction, additions->exports->CopyScreenAction,
                       additions->exports->SavePngAction, additions->exports->ExportCsvAction})
        EXPECT_EQ(a->shortcutContext(), Qt::WindowShortcut) << a->text().toStdString();

    for (QAction* a : {additions->exports->CopyScreenAction, additions->exports->SavePngAction,
                       additions->exports->ExportCsvAction})
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    EXPECT_TRUE(additions->measure->MeasurementsAction->isEnabled());
    EXPECT_TRUE(additions->recording->RecordSessionAction->isEnabled());
    EXPECT_FALSE(additions->recording->StopRecordingAction->isEnabled());
    // Nothing is exported while the entries are off, even when triggered.
    answer(dir.filePath(QStringLiteral("none.csv")));
    additions->exports->ExportCsvAction->trigger();
    EXPECT_TRUE(dialogs.isEmpty());

    port->receive({'R'});
    port->receive(std::vector<std::uint8_t>(240, 9));
    for (QAction* a : {additions->exports->CopyScreenAction, additions->exports->SavePngAction,
                       additions->exports->ExportCsvAction})
        EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
    // The right mouse button on the screen opens the menu.
    form->show();
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(20, 30),
                            form->Image1->mapToGlobal(QPoint(20, 30)));
    QApplication::sendEvent(form->Image1, &click);
    EXPECT_TRUE(form->ScreenMenu->isVisible());
    form->ScreenMenu->hide();
}

// The menu key opens the screen's menu from a control without a menu of its own, and leaves
// the port box's text menu to it. The platform turns the key into a keyboard context menu
// event for the focused control, which is what the test sends.
TEST_F(Extras, TheMenuKeyOpensTheScreenMenuUnlessTheFocusedControlHasItsOwn) {
    form->show();
    auto menukey = [](QWidget* focused) {
        QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(1, 1),
                              focused->mapToGlobal(QPoint(1, 1)));
        QApplication::sendEvent(focused, &key);
    };
    for (QWidget* w : std::initializer_list<QWidget*>{form->TrackBar3, form->TrackBar1}) {
        menukey(w);
        EXPECT_TRUE(form->ScreenMenu->isVisible()) << w->objectName().toStdString();
        EXPECT_TRUE(form->Image1->rect().contains(
            form->Image1->mapFromGlobal(form->ScreenMenu->geometry().topLeft())));
        form->ScreenMenu->hide();
    }

    menukey(form->ComboBox1->lineEdit());
    auto* fieldmenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    EXPECT_NE(fieldmenu, nullptr);
    EXPECT_NE(fieldmenu, form->ScreenMenu);
    if (fieldmenu)
        fieldmenu->close();
    EXPECT_FALSE(form->ScreenMenu->isVisible());
}

// The shortcuts work wherever the focus is in the main window, and leave the focused
// control's own keys to it: Ctrl+C in the port box still copies its text.
TEST_F(Extras, ShortcutsWorkAnywhereAndLeaveTheFocusedControlsKeys) {
    drawframe(ramp(30));
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QLineEdit* field = form->ComboBox1->lineEdit();
    ASSERT_NE(field, nullptr);
    field->setFocus();
    ASSERT_TRUE(spinuntil([&] { return field->hasFocus(); }));
    QSignalSpy copied(additions->exports->CopyScreenAction, &QAction::triggered);

    QGuiApplication::clipboard()->clear();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("COM2"));
    EXPECT_EQ(copied.count(), 0);

    QTest::keyClick(field, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(copied.count(), 1);
    EXPECT_EQ(wrongpixels(QGuiApplication::clipboard()->image(), form->Image1->picture()), 0);
    EXPECT_EQ(form->ComboBox1->currentText(), QStringLiteral("COM2"));

    // From a track bar, Ctrl+M opens the Measurements window and closes it again; the arrow
    // keys still move the bar. The window is made only when first asked for.
    EXPECT_EQ(form->findChild<MeasurementsWindow*>(), nullptr) << "built at start-up";
    form->TrackBar3->setFocus();
    ASSERT_TRUE(spinuntil([&] { return form->TrackBar3->hasFocus(); }));
    QTest::keyClick(form->TrackBar3, Qt::Key_M, Qt::ControlModifier);
    EXPECT_TRUE(additions->measure->Measurements->isVisible());
    EXPECT_TRUE(additions->measure->MeasurementsAction->isChecked());
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    form->TrackBar3->setFocus();
    ASSERT_TRUE(spinuntil([&] { return form->TrackBar3->hasFocus(); }));
    const int before = form->TrackBar3->value();
    QTest::keyClick(form->TrackBar3, Qt::Key_Up);
    EXPECT_EQ(form->TrackBar3->value(), before - 1);
    QTest::keyClick(form->TrackBar3, Qt::Key_M, Qt::ControlModifier);
    EXPECT_FALSE(additions->measure->Measurements->isVisible());
    EXPECT_FALSE(additions->measure->MeasurementsAction->isChecked());
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(Extras, TheClipboardHoldsTheScreenPicture) {
    for (const int from : {0, 100}) {
        drawframe(ramp(from));
        form->SpeedButton1->click(); // the next frame in the other colour scheme
        additions->exports->CopyScreenAction->trigger();
        const QImage image = QGuiApplication::clipboard()->image();
        EXPECT_EQ(image.size(), QSize(240, 256));
        EXPECT_EQ(wrongpixels(image, form->Image1->picture()), 0) << from;
    }
}

TEST_F(Extras, ThePngDecodesToTheScreenAndIsWrittenLikeTheSnapshot) {
    drawframe(ramp(40));
    const QString path = dir.filePath(QStringLiteral("screen.png"));
    answer(path);
    additions->exports->SavePngAction->trigger();
    EXPECT_TRUE(errors.isEmpty());
    ASSERT_EQ(filters.size(), 1);
    EXPECT_EQ(filters[0], QStringLiteral("PNG pictures (*.png)"));
    EXPECT_EQ(suffixes[0], QStringLiteral("png"));
    EXPECT_EQ(folders[0], pictures());
    EXPECT_FALSE(overwriteasks[0]);
    const QByteArray first = readall(path);
    EXPECT_EQ(first.left(4), QByteArray("\x89PNG", 4));
    EXPECT_EQ(wrongpixels(QImage::fromData(first, "PNG"), form->Image1->picture()), 0);

    // Replaced without a question by the next frame's screen.
    drawframe(ramp(140));
    additions->exports->SavePngAction->trigger();
    const QByteArray second = readall(path);
    EXPECT_NE(second, first);
    EXPECT_EQ(wrongpixels(QImage::fromData(second, "PNG"), form->Image1->picture()), 0);

    // Cancelled: nothing written. A folder that is not there: the snapshot's error, and the
    // window goes on.
    answer(std::nullopt);
    additions->exports->SavePngAction->trigger();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("screen.png")});
    const QString nowhere = dir.filePath(QStringLiteral("missing/screen.png"));
    answer(nowhere);
    additions->exports->SavePngAction->trigger();
    EXPECT_EQ(errors, QStringList{QStringLiteral("Cannot create file ") + nowhere});
}

// Where each save dialog starts: the snapshot in the program's folder (a build folder, which
// may be written), the others where their kind of file was last saved in this run, else in
// the pictures folder (pictures, the scope view's too) or the documents folder (CSV and the
// recordings), else at home when that folder is missing.
TEST_F(Extras, EachKindOfFileStartsWhereItWasLastSavedElseInPicturesOrDocuments) {
    drawframe(ramp(10));
    form->findChild<QAction*>(QStringLiteral("ScopeViewAction"))->trigger();
    auto* view = form->findChild<quindle::ScopeViewWindow*>(QStringLiteral("ScopeView"));
    ASSERT_NE(view, nullptr);
    QStringList viewfolders;
    std::optional<QString> viewanswer;
    view->execsavedialog = [&](QFileDialog& d) {
        viewfolders << d.directory().absolutePath();
        return viewanswer;
    };
    struct Dialog {
        const char* name;
        std::function<void()> show;
    };
    const auto recording = [this](QAction* a) {
        return [this, a] {
            a->trigger();
            if (a->isChecked())
                a->trigger(); // started: stopped again
        };
    };
    const std::vector<Dialog> dialogs = {
        {"snapshot", [this] { form->SpeedButton2->click(); }},
        {"png", [this] { additions->exports->SavePngAction->trigger(); }},
        {"csv", [this] { additions->exports->ExportCsvAction->trigger(); }},
        {"session", recording(additions->recording->RecordSessionAction)},
        {"frames", recording(additions->recording->RecordFramesAction)},
        {"view", [view] { view->SaveButton->click(); }},
    };
    // Where each dialog starts when it is shown and cancelled.
    const auto starts = [&] {
        std::map<std::string, QString> seen;
        for (const Dialog& d : dialogs) {
            answer(std::nullopt);
            viewanswer.reset();
            folders.clear();
            viewfolders.clear();
            d.show();
            const QStringList& f = std::string(d.name) == "view" ? viewfolders : folders;
            seen[d.name] = f.size() == 1 ? f[0] : QStringLiteral("(%1 dialogs)").arg(f.size());
        }
        return seen;
    };
    const QString program = QDir(QCoreApplication::applicationDirPath()).absolutePath();
    using Starts = std::map<std::string, QString>;
    EXPECT_EQ(starts(), (Starts{{"snapshot", program},
                                {"png", pictures()},
                                {"csv", documents()},
                                {"session", documents()},
                                {"frames", documents()},
                                {"view", pictures()}}));

    // Saved once each in folders of their own: the scope view's picture and the screen's PNG
    // are one kind, the session and the frame log another.
    struct Save {
        const char* dialog;
        const char* file;
    };
    for (const Save& save : {Save{"png", "png/screen.png"}, Save{"csv", "csv/frame.csv"},
                             Save{"session", "rec/session.raw"}, Save{"snapshot", "bmp/s.bmp"}}) {
        const QString path = dir.filePath(QString::fromLatin1(save.file));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        answer(path);
        for (const Dialog& d : dialogs)
            if (std::string(d.name) == save.dialog)
                d.show();
        ASSERT_TRUE(QFile::exists(path)) << save.file;
    }
    ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    const auto in = [this](const char* folder) {
        return QDir(dir.filePath(QString::fromLatin1(folder))).absolutePath();
    };
    EXPECT_EQ(starts(), (Starts{{"snapshot", program},
                                {"png", in("png")},
                                {"csv", in("csv")},
                                {"session", in("rec")},
                                {"frames", in("rec")},
                                {"view", in("png")}}));
    // The scope view's save is remembered for the screen's PNG as well.
    viewanswer = dir.filePath(QStringLiteral("view/scope.svg"));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("view"))));
    view->SaveButton->click();
    ASSERT_TRUE(QFile::exists(*viewanswer));
    EXPECT_EQ(starts()["png"], in("view"));

    // The folders gone, and no pictures or documents folder: home.
    for (const char* folder : {"png", "csv", "rec", "view"})
        ASSERT_TRUE(QDir(in(folder)).removeRecursively());
    ASSERT_TRUE(QDir(pictures()).removeRecursively());
    ASSERT_TRUE(QDir(documents()).removeRecursively());
    const QString at = QDir(home.path()).absolutePath();
    EXPECT_EQ(starts(), (Starts{{"snapshot", program},
                                {"png", at},
                                {"csv", at},
                                {"session", at},
                                {"frames", at},
                                {"view", at}}));
}

// One case per range and sample time: the exported file names the frame's settings and its
// rows read back as the frame, in the frame's own units.
TEST_F(Extras, TheCsvExportReadsBackAsTheFrameAtEveryRangeAndSampleTime) {
    openlink();
    ASSERT_EQ(form->linkport(), QStringLiteral("COM2"));
    int n = 0;
    for (int r = 0; r < 4; ++r)
        for (int t = 0; t < 7; ++t) {
            SCOPED_TRACE(testing::Message() << "range " << r << " timebase " << t);
            const std::uint8_t level = std::uint8_t(30 + 7 * n);
            captureat(r, t, level, ramp(3 * n++));
            // The track bars move on: the frame keeps the settings it was captured with.
            form->TrackBar1->setValue((r + 1) % 4);
            form->TrackBar2->setValue((t + 3) % 7);
            const QString path = dir.filePath(QStringLiteral("frame%1%2.csv").arg(r).arg(t));
            answer(path);
            additions->exports->ExportCsvAction->trigger();
            ASSERT_TRUE(errors.isEmpty()) << errors.join(' ').toStdString();
            EXPECT_EQ(filters.back(), QStringLiteral("CSV files (*.csv)"));
            const csvtest::Parsed p = csvtest::parse(readall(path).toStdString());
            ASSERT_EQ(p.comments.size(), 7u);
            EXPECT_EQ(p.names, (std::vector<std::string>{"index", "time_s", "level", "volts"}));
            EXPECT_EQ(p.comments[0], "Quindle " QUINDLE_VERSION);
            EXPECT_EQ(p.comments[1].rfind("captured 20", 0), 0u) << p.comments[1];
            EXPECT_EQ(p.comments[2], "port COM2");
            EXPECT_EQ(p.comments[3], std::string("range ") + quindle::amplifierranges[r].label);
            EXPECT_EQ(p.comments[4].rfind(
                          std::string("sample time ") + quindle::timebases[t].label + " (", 0),
                      0u);
            EXPECT_EQ(p.comments[5].rfind("trigger level " + std::to_string(level) + " (", 0), 0u);
            EXPECT_EQ(p.comments[6], "frame " + std::to_string(form->lastframe().number));
            ASSERT_EQ(p.rows.size(), 240u);
            int wrong = 0;
            for (int i = 0; i < 240; ++i) {
                const auto& row = p.rows[std::size_t(i)];
                wrong += row[0] != i || row[2] != form->samples[std::size_t(i)];
                wrong += row[1] != csvtest::exacttime(i, t);
                wrong += row[3] != quindle::levelvolts(form->samples[std::size_t(i)], r);
            }
            EXPECT_EQ(wrong, 0);
        }
}

TEST_F(Extras, TheMeasurementsWindowShowsTheLastFrameAndCostsNothingWhenClosed) {
    ufftunit::fftnorm = ufftunit::startnorm();
    additions->measure->MeasurementsAction->trigger();
    MeasurementsWindow* w = additions->measure->Measurements;
    ASSERT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Measurements"));
    EXPECT_TRUE(w->windowFlags() & Qt::Tool);
    EXPECT_TRUE(w->Readings->isReadOnly());
    EXPECT_TRUE(w->Readings->textInteractionFlags() & Qt::TextSelectableByMouse);
    // What assistive technology reads is what the window shows.
    auto text = [w] {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w->Readings);
        return a && a->textInterface()
                   ? a->textInterface()->text(0, a->textInterface()->characterCount())
                   : QString();
    };
    EXPECT_TRUE(text().startsWith(QStringLiteral("Frame\t\u2014\nMinimum\t\u2014\n")))
        << text().toStdString();

    // A square wave of 25 % duty at 50 us on the 5 V range, with a comma for the separator.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    form->TrackBar3->setValue(255 - 204);
    form->TrackBar4->setValue(255 - 51);
    captureat(1, 2, 127, squarewave());
    const QString shown = text();
    EXPECT_TRUE(shown.contains(QStringLiteral("Minimum\t1,000 V\n"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Maximum\t4,000 V\n")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Frequency\t833,3 Hz\n")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Duty cycle\t25,0 %\n")));
    EXPECT_TRUE(shown.contains(QStringLiteral("\u0394V\t3,000 V\n")));
    EXPECT_TRUE(shown.contains(QStringLiteral("1/\u0394t\t\u2014")));
    EXPECT_EQ(shown, w->text());

    // Every frame updates it; one that follows the last within the refresh interval shows a
    // moment later.
    captureat(1, 2, 127, ramp(0));
    EXPECT_TRUE(spinuntil([&] { return text().contains(QStringLiteral("Frequency\t\u2014\n")); }))
        << text().toStdString();
    // A quiet spell longer than the interval; the events after it let the interval's timer run
    // even where the test was not scheduled in time for it during the wait.
    QTest::qWait(2 * quindle::MeasureAddition::refreshinterval);
    QCoreApplication::processEvents();
    captureat(1, 2, 127, squarewave());
    EXPECT_TRUE(text().contains(QStringLiteral("Frequency\t833,3 Hz\n"))) << text().toStdString();
    captureat(1, 2, 127, ramp(0));
    ASSERT_TRUE(spinuntil([&] { return text().contains(QStringLiteral("Frequency\t\u2014\n")); }));

    // Moving a cursor bar changes its reading without waiting for a frame.
    form->TrackBar5->setValue(240 - 20); // hcur1 20: 20 x 50 us
    EXPECT_TRUE(spinuntil([&] {
        return text().contains(QStringLiteral("H cursor 1\t1,000 ms\n"));
    })) << text().toStdString();

    // Copy puts the whole text on the clipboard.
    QGuiApplication::clipboard()->clear();
    w->CopyButton->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), w->text() + QLatin1Char('\n'));

    // Closed, nothing listens to the frames any more and nothing else of the window changed.
    const QString title = form->windowTitle();
    const QString level = form->StaticText12->text();
    EXPECT_GT(form->framereceivers(), 0);
    w->close();
    EXPECT_FALSE(additions->measure->MeasurementsAction->isChecked());
    EXPECT_EQ(form->framereceivers(), 0);
    EXPECT_EQ(form->chunkreceivers(), 0);
    captureat(1, 2, 127, squarewave());
    EXPECT_TRUE(text().contains(QStringLiteral("Frequency\t\u2014\n")));
    EXPECT_EQ(form->windowTitle(), title);
    EXPECT_EQ(form->StaticText12->text(), level);
    EXPECT_TRUE(form->toolTip().isEmpty());
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(Extras, TheSessionRecordingHoldsEveryByteAndShowsOnlyInTheMenuAndTheTooltip) {
    const QString path = dir.filePath(QStringLiteral("session.raw"));
    answer(path);
    additions->recording->RecordSessionAction->trigger();
    ASSERT_TRUE(errors.isEmpty()) << errors.join(' ').toStdString();
    EXPECT_TRUE(additions->recording->RecordSessionAction->isChecked());
    EXPECT_TRUE(additions->recording->StopRecordingAction->isEnabled());
    EXPECT_TRUE(form->toolTip().contains(path)) << form->toolTip().toStdString();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Quindle"));
    EXPECT_EQ(form->Label6->text(), QStringLiteral("Waiting ..."));

    QByteArray sent;
    for (int n = 0; n < 4; ++n) {
        std::vector<std::uint8_t> chunk{'I', std::uint8_t(n), 'P', 'T', 'R'};
        const auto s = ramp(n * 9);
        chunk.insert(chunk.end(), s.begin(), s.end());
        chunk.push_back('F');
        // In pieces of any size, as the port delivers them.
        for (std::size_t at = 0; at < chunk.size(); at += 37) {
            const std::vector<std::uint8_t> piece(
                chunk.begin() + long(at), chunk.begin() + long(std::min(chunk.size(), at + 37)));
            port->receive(piece);
        }
        sent.append(reinterpret_cast<const char*>(chunk.data()), qsizetype(chunk.size()));
        // In the file as soon as received.
        EXPECT_EQ(readall(path), sent);
    }
    additions->recording->RecordSessionAction->trigger(); // a second time: stops
    EXPECT_FALSE(additions->recording->RecordSessionAction->isChecked());
    EXPECT_FALSE(additions->recording->StopRecordingAction->isEnabled());
    EXPECT_TRUE(form->toolTip().isEmpty());
    EXPECT_EQ(form->chunkreceivers(), 0);
    port->receive({'I', 1});
    EXPECT_EQ(readall(path), sent);
    EXPECT_TRUE(errors.isEmpty());

    // Cancelling the dialog starts nothing; a file that cannot be made is an error box.
    answer(std::nullopt);
    additions->recording->RecordSessionAction->trigger();
    EXPECT_FALSE(additions->recording->RecordSessionAction->isChecked());
    EXPECT_FALSE(additions->recording->StopRecordingAction->isEnabled());
    for (QAction* a :
         {additions->recording->RecordSessionAction, additions->recording->RecordFramesAction}) {
        errors.clear();
        const QString nowhere = dir.filePath(QStringLiteral("missing/file"));
        answer(nowhere);
        a->trigger();
        EXPECT_EQ(errors, QStringList{QStringLiteral("Cannot create file ") + nowhere +
                                      QStringLiteral(": No such file or directory")});
        EXPECT_FALSE(a->isChecked());
        EXPECT_FALSE(additions->recording->StopRecordingAction->isEnabled());
        EXPECT_TRUE(form->toolTip().isEmpty());
    }
}

TEST_F(Extras, TheFrameLogHoldsEveryFrameInOrder) {
    const QString path = dir.filePath(QStringLiteral("frames.csv"));
    answer(path);
    additions->recording->RecordFramesAction->trigger();
    ASSERT_TRUE(additions->recording->RecordFramesAction->isChecked());
    std::vector<std::uint64_t> numbers;
    std::vector<std::array<std::uint8_t, 240>> frames;
    for (int n = 0; n < 6; ++n) {
        captureat(n % 4, n % 7, 100, ramp(n * 17));
        numbers.push_back(form->lastframe().number);
        frames.push_back(form->samples);
    }
    additions->recording->StopRecordingAction->trigger();
    EXPECT_FALSE(additions->recording->RecordFramesAction->isChecked());
    EXPECT_TRUE(form->toolTip().isEmpty());
    captureat(0, 0, 100, ramp(1)); // after the stop: not in the log
    const csvtest::Parsed p = csvtest::parse(readall(path).toStdString());
    EXPECT_TRUE(p.wellformed);
    ASSERT_EQ(p.rows.size(), 6 * 240u);
    EXPECT_EQ(p.names, (std::vector<std::string>{"frame", "index", "time_s", "level", "volts"}));
    int wrong = 0;
    for (std::size_t f = 0; f < 6; ++f)
        for (std::size_t i = 0; i < 240; ++i) {
            const auto& row = p.rows[f * 240 + i];
            wrong += row[0] != double(numbers[f]) || row[1] != double(i) ||
                     row[3] != frames[f][i] ||
                     row[4] != quindle::levelvolts(frames[f][i], int(f % 4)) ||
                     row[2] != csvtest::exacttime(std::int64_t(i), int(f % 7));
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_TRUE(errors.isEmpty());
}

// A file that stops taking writes (a file size limit, as a full disk does) ends the recording
// with an error box; the file keeps what was written and the window goes on drawing.
TEST_F(Extras, AFailedWriteStopsTheRecordingWithAnErrorAndKeepsTheFile) {
    struct Case {
        const char* name;
        QAction* action;
    };
    for (const Case& c : {Case{"session", additions->recording->RecordSessionAction},
                          Case{"frames", additions->recording->RecordFramesAction}}) {
        SCOPED_TRACE(c.name);
        errors.clear();
        const QString path = dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".out"));
        answer(path);
        c.action->trigger();
        ASSERT_TRUE(c.action->isChecked());
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        auto oldhandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = old;
        small.rlim_cur = 3000;
        setrlimit(RLIMIT_FSIZE, &small);
        const std::uint64_t before = form->lastframe().number;
        for (int n = 0; n < 40; ++n)
            captureat(1, 3, 80, ramp(n));
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldhandler);
        EXPECT_EQ(form->lastframe().number, before + 40);
        EXPECT_FALSE(c.action->isChecked());
        EXPECT_TRUE(form->toolTip().isEmpty());
        EXPECT_FALSE(additions->recording->StopRecordingAction->isEnabled());
        // The box comes once the receive handler has returned.
        ASSERT_TRUE(spinuntil([&] { return !errors.isEmpty(); }));
        EXPECT_EQ(errors, QStringList{QStringLiteral("Recording stopped. Cannot write to ") + path +
                                      QStringLiteral(": File too large")});
        const QByteArray kept = readall(path);
        EXPECT_EQ(kept.size(), 3000);
        if (std::string(c.name) == "session")
            EXPECT_EQ(kept.left(5), QByteArray("I\x50PTR"));
        else
            EXPECT_TRUE(kept.startsWith("# Quindle"));
    }
}

} // namespace
