// The scope view's window on its own: Run, Stop and Single by button and key, coalesced
// repaints, what assistive technology reads, saving and copying.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "backingstore.h"
#include "qtprint.h"
#include "scopeviewwindow.h"

#include <chrono>

namespace {

using quindle::FrameRecord;
using quindle::ScopeViewWindow;
using quindle::testsupport::backingstorediffers;
using Mode = ScopeViewWindow::Mode;

FrameRecord flatframe(std::uint8_t level, std::uint64_t number) {
    FrameRecord f;
    f.samples.fill(level);
    f.number = number;
    return f;
}

QString accessiblename(QWidget* w) {
    return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name);
}

TEST(ScopeViewWindow, OpensAsAResizableTopLevelViewThatRuns) {
    ScopeViewWindow view;
    EXPECT_TRUE(view.isWindow());
    EXPECT_EQ(view.windowTitle(), "Scope view");
    EXPECT_EQ(view.minimumSize(), QSize(320, 240));
    EXPECT_EQ(view.mode(), Mode::run);
    EXPECT_EQ(accessiblename(view.StateLabel), "Running");
    for (auto [button, text] : {std::pair{view.RunButton, "Run"},
                                {view.StopButton, "Stop"},
                                {view.SingleButton, "Single"}})
        EXPECT_EQ(accessiblename(button), text);
    view.resize(1200, 900);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // The picture follows the window's size.
    EXPECT_GT(view.Canvas()->width(), 1100);
    EXPECT_EQ(view.picture().size(), view.Canvas()->size() * view.Canvas()->devicePixelRatio());
}

TEST(ScopeViewWindow, StopHoldsAndCountsSingleTakesTheNextFrameRunFollowsAgain) {
    ScopeViewWindow view;
    view.takeframe(flatframe(10, 1));
    EXPECT_EQ(view.shownframe().number, 1u);
    view.StopButton->click();
    EXPECT_EQ(view.mode(), Mode::stop);
    EXPECT_EQ(accessiblename(view.StateLabel), "Stopped");
    for (std::uint64_t n = 2; n <= 4; ++n)
        view.takeframe(flatframe(20, n));
    EXPECT_EQ(view.shownframe().number, 1u);
    EXPECT_EQ(view.shownframe().samples[0], 10);
    EXPECT_EQ(view.framessince(), 3u);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.CountLabel->text() == "3 frames since"; }));
    EXPECT_EQ(accessiblename(view.CountLabel), "3 frames since");

    view.SingleButton->click();
    EXPECT_EQ(view.mode(), Mode::single);
    EXPECT_EQ(view.shownframe().number, 1u); // nothing new until a frame comes
    view.takeframe(flatframe(30, 5));
    EXPECT_EQ(view.mode(), Mode::stop);
    EXPECT_EQ(view.shownframe().number, 5u);
    view.takeframe(flatframe(40, 6));
    EXPECT_EQ(view.shownframe().number, 5u);
    EXPECT_EQ(view.framessince(), 1u);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.CountLabel->text() == "1 frame since"; }));

    // Run shows at once the latest frame that came while held.
    view.RunButton->click();
    EXPECT_EQ(view.shownframe().number, 6u);
    EXPECT_EQ(accessiblename(view.StateLabel), "Running");
    view.takeframe(flatframe(50, 7));
    EXPECT_EQ(view.shownframe().number, 7u);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.CountLabel->text().isEmpty(); }));
}

TEST(ScopeViewWindow, SpaceTogglesRunAndStopAndSTakesASingle) {
    ScopeViewWindow view;
    struct Row {
        Qt::Key key;
        Mode before, after;
    } rows[] = {{Qt::Key_Space, Mode::run, Mode::stop}, {Qt::Key_Space, Mode::stop, Mode::run},
                {Qt::Key_S, Mode::run, Mode::single},   {Qt::Key_Space, Mode::single, Mode::run},
                {Qt::Key_S, Mode::run, Mode::single},   {Qt::Key_S, Mode::single, Mode::single}};
    for (const Row& r : rows) {
        ASSERT_EQ(view.mode(), r.before);
        QTest::keyClick(view.Canvas(), r.key);
        EXPECT_EQ(view.mode(), r.after) << int(r.key);
    }
    // With a modifier the keys are not the view's.
    QTest::keyClick(view.Canvas(), Qt::Key_Space);
    QTest::keyClick(view.Canvas(), Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(view.mode(), Mode::run);
    // No button takes the keyboard focus away from the view.
    for (QPushButton* b :
         {view.RunButton, view.StopButton, view.SingleButton, view.SaveButton, view.CopyButton})
        EXPECT_EQ(b->focusPolicy(), Qt::NoFocus);
}

// However fast frames come, the canvas is asked to repaint at most once per repaint delay,
// and the repaint shows the latest frame.
TEST(ScopeViewWindow, AFloodOfFramesIsCoalescedIntoOneRepaintPerDelay) {
    ScopeViewWindow view;
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QTest::qWait(3 * ScopeViewWindow::repaintdelay);
    const int before = view.repaints();
    QElapsedTimer clock;
    clock.start();
    for (std::uint64_t n = 1; n <= 400; ++n) {
        view.takeframe(flatframe(std::uint8_t(n), n));
        if (n % 16 == 0)
            QApplication::processEvents(); // the frames of one read, then the event loop
    }
    const qint64 elapsed = clock.elapsed();
    EXPECT_LE(view.repaints() - before, elapsed / ScopeViewWindow::repaintdelay + 1);
    const int paints = view.paints();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.paints() > paints; }));
    EXPECT_EQ(view.shownframe().number, 400u);
    EXPECT_EQ(view.texts().timeperdiv, "2.4 ms/div"); // painted with its texts
}

TEST(ScopeViewWindow, AHeldViewPaintsNothingWhileFramesArriveButCountsThem) {
    ScopeViewWindow view;
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const int shown = view.repaints();
    view.takeframe(flatframe(10, 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.repaints() > shown; }));
    view.StopButton->click();
    const int before = view.repaints();
    for (std::uint64_t n = 2; n <= 40; ++n) {
        view.takeframe(flatframe(20, n));
        QApplication::processEvents();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.CountLabel->text() == "39 frames since"; }));
    QTest::qWait(3 * ScopeViewWindow::repaintdelay);
    EXPECT_EQ(view.repaints(), before);
    // A cursor moved while held is painted.
    quindle::ScopeViewOptions o;
    o.vcur1 = 99;
    view.setoptions(o);
    const int paints = view.paints();
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.paints() > paints; }));
    EXPECT_EQ(view.repaints(), before + 1);
    EXPECT_EQ(view.texts().v1, "V1 1.941 V");
}

TEST(ScopeViewWindow, ThePictureDescribesItsTextsToAssistiveTechnology) {
    ScopeViewWindow view;
    quindle::ScopeViewOptions o;
    o.vcur1 = 200;
    o.vcur2 = 40;
    o.hcur1 = 30;
    o.hcur2 = 150;
    view.setoptions(o);
    view.takeframe(flatframe(100, 1));
    QAccessibleInterface* canvas = QAccessible::queryAccessibleInterface(view.Canvas());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return canvas->text(QAccessible::Description).contains("\u0394V 3.137 V"); }));
    const QString d = canvas->text(QAccessible::Description);
    for (const char* s : {"2.4 ms/div", "625 mV/div", "V1 3.922 V", "t2 15.00 ms",
                          "\u0394t -12.00 ms", "1/\u0394t 83.33 Hz"})
        EXPECT_TRUE(d.contains(QString::fromUtf8(s))) << s;
    o.showtext = false;
    view.setoptions(o);
    EXPECT_TRUE(QTest::qWaitFor([&] { return canvas->text(QAccessible::Description).isEmpty(); }));
}

TEST(ScopeViewWindow, SavesPngAndSvgAtItsSizeAndCopiesThePicture) {
    ScopeViewWindow view;
    view.resize(700, 500);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.takeframe(flatframe(100, 1));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString name;
    view.execsavedialog = [&](QFileDialog&) -> std::optional<QString> {
        if (name.isEmpty())
            return std::nullopt;
        return name;
    };
    QStringList errors;
    view.reporterror = [&](const QString& m) { errors << m; };

    name = dir.filePath("view.png");
    view.SaveButton->click();
    QImage png(name);
    ASSERT_FALSE(png.isNull());
    EXPECT_EQ(png.size(), view.Canvas()->size() * view.Canvas()->devicePixelRatio());
    EXPECT_EQ(png.convertToFormat(QImage::Format_RGB32), view.picture());

    name = dir.filePath("view.SVG");
    view.SaveButton->click();
    QFile svg(name);
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
    const QByteArray bytes = svg.readAll();
    EXPECT_TRUE(bytes.contains("<svg"));
    EXPECT_TRUE(bytes.contains(QStringLiteral("viewBox=\"0 0 %1 %2\"")
                                   .arg(view.Canvas()->width())
                                   .arg(view.Canvas()->height())
                                   .toUtf8()));

    // Cancelled: nothing written, nothing said.
    name.clear();
    view.SaveButton->click();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);
    EXPECT_TRUE(errors.isEmpty());
    // A folder that does not exist fails for every user, root included.
    name = dir.filePath("missing/view.png");
    view.SaveButton->click();
    EXPECT_EQ(errors, QStringList{"Cannot create file " + name});

    view.CopyButton->click();
    EXPECT_EQ(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32),
              view.picture());
}

// The save dialog as the user meets it: both filters, and the chosen filter's suffix added to
// a name typed without one, through the dialog's own loop.
TEST(ScopeViewWindow, TheSaveDialogOffersPngAndSvgAndABareNameTakesTheFiltersSuffix) {
    ScopeViewWindow view;
    view.resize(500, 400);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.takeframe(flatframe(100, 1));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QStringList errors;
    view.reporterror = [&](const QString& m) { errors << m; };
    struct Row {
        const char* typed;
        int filter; // 0 PNG, 1 SVG
        const char* written;
        bool svg;
    } rows[] = {{"bare", 0, "bare.png", false},      {"drawing", 1, "drawing.svg", true},
                {"named.svg", 0, "named.svg", true}, {"named.png", 1, "named.png", false},
                {"upper.SVG", 0, "upper.SVG", true}, {"two.parts.x", 1, "two.parts.x", false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.typed);
        QStringList filters;
        bool asksbeforereplacing = true;
        view.execsavedialog = [&](QFileDialog& d) -> std::optional<QString> {
            filters = d.nameFilters();
            asksbeforereplacing = !d.testOption(QFileDialog::DontConfirmOverwrite);
            QTimer::singleShot(0, &d, [&d, &r, &dir] {
                auto* types = d.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
                auto* name = d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                if (!types || !name)
                    return d.reject();
                // As a user picks the filter: by the keyboard in the box.
                types->setFocus();
                QTest::keyClick(types, Qt::Key_Home);
                for (int i = 0; i < r.filter; ++i)
                    QTest::keyClick(types, Qt::Key_Down);
                name->setText(dir.filePath(QString::fromLatin1(r.typed)));
                QTest::keyClick(name, Qt::Key_Return);
                if (d.isVisible()) // the name was refused: the test fails below
                    d.reject();
            });
            if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty())
                return std::nullopt;
            return d.selectedFiles().constFirst();
        };
        view.SaveButton->click();
        EXPECT_EQ(filters, (QStringList{"PNG pictures (*.png)", "SVG drawings (*.svg)",
                                        "Persistence counts as CSV (*.csv)"}));
        // As every other saved file: replaced without a question.
        EXPECT_FALSE(asksbeforereplacing);
        QFile file(dir.filePath(QString::fromLatin1(r.written)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << r.written;
        const QByteArray bytes = file.readAll();
        if (r.svg)
            EXPECT_TRUE(bytes.contains("<svg"));
        else
            EXPECT_EQ(bytes.left(4), QByteArray("\x89PNG", 4));
    }
    // The dialog's history is stored nowhere.
    EXPECT_TRUE(QSettings(QSettings::UserScope, "QtProject").fileName().startsWith("/dev/null/"));
    // The test main gives each run a configuration folder of its own, so a file there is this
    // run's.
    EXPECT_FALSE(
        QFile::exists(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                      "/QtProject.conf"));
    // Nothing else was written: no file under a name without its suffix.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), qsizetype(std::size(rows)));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST(ScopeViewWindow, ASuffixIsAddedOnlyToANameWithoutOne) {
    struct Row {
        const char* name;
        const char* filter;
        const char* result;
    } rows[] = {{"/tmp/scope", "PNG pictures (*.png)", "/tmp/scope.png"},
                {"/tmp/scope", "SVG drawings (*.svg)", "/tmp/scope.svg"},
                {"/tmp/scope.svg", "PNG pictures (*.png)", "/tmp/scope.svg"},
                {"/tmp/dir.d/scope", "SVG drawings (*.svg)", "/tmp/dir.d/scope.svg"},
                {"/tmp/.hidden", "PNG pictures (*.png)", "/tmp/.hidden.png"},
                {"scope", "All files (*)", "scope"},
                {"/tmp/", "PNG pictures (*.png)", "/tmp/"}};
    for (const Row& r : rows)
        EXPECT_EQ(quindle::withsuffix(QString::fromLatin1(r.name), QString::fromLatin1(r.filter)),
                  QString::fromLatin1(r.result))
            << r.name << " " << r.filter;
}

// Run, Stop and Single are down while their mode holds, for the eye and for assistive
// technology; pressing the one that is down keeps it down.
TEST(ScopeViewWindow, TheButtonOfTheModeIsDown) {
    ScopeViewWindow view;
    const auto down = [&] {
        QStringList names;
        for (QPushButton* b : {view.RunButton, view.StopButton, view.SingleButton}) {
            EXPECT_TRUE(b->isCheckable());
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(b);
            EXPECT_TRUE(a->state().checkable);
            EXPECT_EQ(a->state().checked, b->isChecked());
            if (b->isChecked())
                names << b->text();
        }
        return names.join(',');
    };
    EXPECT_EQ(down(), "Run");
    view.RunButton->click();
    EXPECT_EQ(down(), "Run");
    view.StopButton->click();
    EXPECT_EQ(down(), "Stop");
    view.StopButton->click();
    EXPECT_EQ(down(), "Stop");
    EXPECT_EQ(view.mode(), Mode::stop);
    QTest::keyClick(view.Canvas(), Qt::Key_Space);
    EXPECT_EQ(down(), "Run");
    view.SingleButton->click();
    EXPECT_EQ(down(), "Single");
    view.takeframe(flatframe(10, 1)); // the single frame came: held
    EXPECT_EQ(down(), "Stop");
    QTest::keyClick(view.Canvas(), Qt::Key_S);
    EXPECT_EQ(down(), "Single");
    QTest::keyClick(view.Canvas(), Qt::Key_Space);
    EXPECT_EQ(down(), "Run");
}

// Every text of the smallest window shows whole in its widget, by its font's measure, in
// every state the status line can have.
TEST(ScopeViewWindow, AtItsSmallestSizeEveryTextFits) {
    ScopeViewWindow view;
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.resize(view.minimumSize());
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.size() == QSize(320, 240); }));
    const auto fits = [&](const std::string& state) {
        SCOPED_TRACE(state);
        QApplication::processEvents();
        EXPECT_EQ(view.size(), QSize(320, 240));
        int shown = 0;
        for (QLabel* l : view.findChildren<QLabel*>()) {
            if (!l->isVisible() || l->text().isEmpty())
                continue;
            ++shown;
            const QFontMetrics m(l->font());
            EXPECT_LE(m.horizontalAdvance(l->text()), l->contentsRect().width())
                << l->objectName().toStdString() << " \"" << l->text().toStdString() << "\"";
            EXPECT_LE(m.height(), l->contentsRect().height()) << l->objectName().toStdString();
            EXPECT_TRUE(view.rect().contains(l->geometry())) << l->objectName().toStdString();
        }
        for (QPushButton* b : view.findChildren<QPushButton*>()) {
            ++shown;
            QStyleOptionButton option;
            option.initFrom(b);
            option.text = b->text();
            const QRect contents =
                b->style()->subElementRect(QStyle::SE_PushButtonContents, &option, b);
            const QFontMetrics m(b->font());
            EXPECT_LE(m.horizontalAdvance(b->text()), contents.width())
                << b->objectName().toStdString();
            EXPECT_LE(m.height(), contents.height()) << b->objectName().toStdString();
            EXPECT_TRUE(view.rect().contains(b->geometry())) << b->objectName().toStdString();
        }
        EXPECT_GE(shown, 6);
        EXPECT_GT(view.Canvas()->height(), 100) << "the picture keeps most of the window";
    };
    fits("running");
    view.setlinknotice(QStringLiteral("device lost, waiting for it to come back"));
    fits("running, device lost");
    view.StopButton->click();
    for (std::uint64_t n = 1; n <= 99999; ++n)
        view.takeframe(flatframe(10, n));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.CountLabel->text() == "99999 frames since"; }));
    fits("stopped with a count, device lost");
    view.setlinknotice(QString());
    EXPECT_FALSE(view.LinkLabel->isVisible());
    fits("stopped with a count");
    view.SingleButton->click();
    fits("waiting for a frame");

    // With a history: its bar, and the line of the frame browsed, at its longest.
    quindle::FrameHistory history(100000);
    for (std::uint64_t n = 1; n <= 99999; ++n) {
        FrameRecord f = flatframe(10, n);
        f.captured = std::chrono::system_clock::time_point{} + std::chrono::hours(24 * 20000);
        history.add(f);
    }
    view.sethistory(&history);
    fits("running with a history");
    history.pin(12344, "a label of some length");
    ASSERT_TRUE(view.browse(12345));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.HistoryLabel->isVisible(); }));
    fits("browsing");
    // What does not fit is cut short on the screen, and read whole by assistive technology.
    EXPECT_TRUE(view.HistoryLabel->text().endsWith(QChar(0x2026)))
        << view.HistoryLabel->text().toStdString();
    EXPECT_EQ(accessiblename(view.HistoryLabel), view.historytext());
    EXPECT_EQ(view.HistoryLabel->toolTip(), view.historytext());
}

// The link notice is a line of the status of its own, read by assistive technology.
TEST(ScopeViewWindow, TheLinkNoticeShowsUnderTheStateUntilCleared) {
    ScopeViewWindow view;
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_FALSE(view.LinkLabel->isVisible());
    view.setlinknotice(QStringLiteral("device lost, waiting for it to come back"));
    EXPECT_TRUE(view.LinkLabel->isVisible());
    EXPECT_EQ(accessiblename(view.LinkLabel), "device lost, waiting for it to come back");
    EXPECT_GE(view.LinkLabel->y(), view.StateLabel->geometry().bottom());
    EXPECT_EQ(accessiblename(view.StateLabel), "Running");
    view.setlinknotice(QString());
    EXPECT_FALSE(view.LinkLabel->isVisible());
}

// Where the view opens next to a main window of 578 x 400 (its frame), on screens of several
// sizes and with panels that take part of them.
struct Placement {
    const char* name;
    QRect anchor, available;
    QSize frame;
    QRect expected;
    int minwidth = 0; // 0: the window keeps its width
};

void PrintTo(const Placement& p, std::ostream* os) {
    *os << p.name;
}

class BesideWindow : public ::testing::TestWithParam<Placement> {};

TEST_P(BesideWindow, OpensBesideInsideTheAvailableArea) {
    const Placement& p = GetParam();
    const QRect r = quindle::besidewindow(p.anchor, p.frame, p.available, 8, p.minwidth);
    EXPECT_EQ(r, p.expected);
    EXPECT_TRUE(p.available.contains(r)) << "inside the available area";
    EXPECT_EQ(r.height(), p.frame.boundedTo(p.available.size()).height());
    if (r.width() < p.frame.boundedTo(p.available.size()).width()) {
        EXPECT_GE(r.width(), p.minwidth) << "never narrower than its minimum";
        EXPECT_FALSE(r.intersects(p.anchor)) << "narrower only to stay beside";
    }
}

const Placement placements[] = {
    {"RightWhenItFits", {100, 100, 578, 400}, {0, 0, 1920, 1080}, {800, 560}, {686, 100, 800, 560}},
    {"LeftWhenTheRightIsTooNarrow",
     {1200, 100, 578, 400},
     {0, 0, 1920, 1080},
     {800, 560},
     {392, 100, 800, 560}},
    {"OverlappingInsideOnTheRoomierRight",
     {511, 300, 578, 400},
     {0, 0, 1600, 1000},
     {800, 560},
     {800, 300, 800, 560}},
    {"OverlappingInsideOnTheRoomierLeft",
     {700, 300, 578, 400},
     {0, 0, 1600, 1000},
     {800, 560},
     {0, 300, 800, 560}},
    {"RaisedToKeepItsBottomOnTheScreen",
     {100, 700, 578, 300},
     {0, 0, 1920, 1080},
     {800, 560},
     {686, 520, 800, 560}},
    {"BelowATopPanel", {100, 10, 578, 400}, {0, 32, 1920, 1048}, {800, 560}, {686, 32, 800, 560}},
    {"BesideALeftPanel",
     {600, 100, 578, 400},
     {64, 0, 1216, 1024},
     {600, 500},
     {64, 100, 600, 500}},
    {"ShrunkToASmallScreen", {0, 0, 562, 371}, {0, 0, 800, 600}, {1000, 700}, {0, 0, 800, 600}},
    {"OnASecondScreen",
     {2000, 100, 578, 400},
     {1920, 0, 1920, 1080},
     {800, 560},
     {2586, 100, 800, 560}},
    // The main window centred on a 1600 pixel screen leaves 511 pixels either side.
    {"NarrowerBesideOnTheRoomierRight",
     {511, 300, 578, 400},
     {0, 0, 1600, 1000},
     {800, 560},
     {1097, 300, 503, 560},
     320},
    {"NarrowerBesideOnTheRoomierLeft",
     {700, 300, 578, 400},
     {0, 0, 1600, 1000},
     {800, 560},
     {0, 300, 692, 560},
     320},
    {"OverlappingWhereNoSideHoldsTheMinimum",
     {200, 100, 578, 400},
     {0, 0, 1024, 768},
     {800, 560},
     {224, 100, 800, 560},
     320},
};

INSTANTIATE_TEST_SUITE_P(Screens, BesideWindow, ::testing::ValuesIn(placements),
                         [](const ::testing::TestParamInfo<Placement>& info) {
                             return std::string(info.param.name);
                         });

} // namespace

// A following view draws its grid and texts once for a run of frames of the same settings and
// again after a resize, and what the canvas shows is the picture a full paint gives.
TEST(ScopeViewWindow, FramesOfTheSameSettingsReuseTheBackdropAndShowTheFullPicture) {
    ScopeViewWindow view;
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const auto showsthepicture = [&] {
        const QImage shown = view.Canvas()->grab().toImage();
        const QImage full = view.picture();
        if (shown.size() != full.size())
            return false;
        for (int y = 0; y < full.height(); ++y)
            for (int x = 0; x < full.width(); ++x)
                if (shown.pixel(x, y) != full.pixel(x, y))
                    return false;
        return true;
    };
    view.takeframe(flatframe(10, 1));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return view.shownframe().number == 1 && view.paints() > 0; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.backdrops() > 0; }));
    const int backdrops = view.backdrops();
    for (std::uint64_t n = 2; n <= 6; ++n) {
        const int paints = view.paints();
        view.takeframe(flatframe(std::uint8_t(40 * n), n));
        ASSERT_TRUE(QTest::qWaitFor([&] { return view.paints() > paints; }));
    }
    EXPECT_EQ(view.backdrops(), backdrops);
    EXPECT_TRUE(showsthepicture());

    view.resize(900, 640);
    view.takeframe(flatframe(77, 7));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.backdrops() > backdrops; }));
    EXPECT_TRUE(showsthepicture());
    quindle::ScopeViewOptions o;
    o.whitescreen = true;
    o.hcur1 = 100;
    view.setoptions(o);
    const int before = view.backdrops();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.backdrops() > before; }));
    EXPECT_TRUE(showsthepicture());
}

// With fading persistence, the mean and its envelope on, a frame repaints where the traces lie
// and where the layers under them changed, not the whole picture, and what the window then
// holds is the whole picture's; turning a layer on or off keeps it so.
TEST(ScopeViewWindow, WithLayersOnAFrameRepaintsWhereTheyChangedAndTheWindowHoldsTheWholePicture) {
    ScopeViewWindow view;
    quindle::FrameAverager averager;
    view.setaverager(&averager);
    view.resize(800, 560);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const auto holdsthepicture = [&] {
        return backingstorediffers(*view.Canvas(), view.picture());
    };
    // A narrow band whose place walks up the screen, so that persistence fades behind it.
    const auto band = [](int low, std::uint64_t number) {
        FrameRecord f;
        for (int i = 0; i < 240; ++i)
            f.samples[std::size_t(i)] = std::uint8_t(low + (i * 7) % 9);
        f.number = number;
        f.captured = std::chrono::system_clock::time_point(std::chrono::milliseconds(100 * number));
        return f;
    };
    // What a step repaints: a region of the canvas, or perhaps all of it (a layer that came or
    // went may cover most of the plot).
    enum class Repaint { region, either };
    struct Step {
        const char* what;
        int low;
        quindle::PersistenceMode persistence;
        bool average; // the mean of 4 with its envelope
        Repaint repaint;
    } steps[] = {
        {"first frame", 100, quindle::PersistenceMode::off, false, Repaint::region},
        {"fading persistence on", 110, quindle::PersistenceMode::fading, false, Repaint::region},
        {"a frame above", 130, quindle::PersistenceMode::fading, false, Repaint::region},
        {"another above", 150, quindle::PersistenceMode::fading, false, Repaint::region},
        {"the mean and its envelope", 170, quindle::PersistenceMode::fading, true, Repaint::either},
        {"a frame of the mean", 190, quindle::PersistenceMode::fading, true, Repaint::region},
        {"the same band", 190, quindle::PersistenceMode::fading, true, Repaint::region},
        {"persistence off", 60, quindle::PersistenceMode::off, true, Repaint::either},
        {"averaging off", 40, quindle::PersistenceMode::off, false, Repaint::either},
    };
    std::uint64_t number = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        view.setpersistence(s.persistence);
        const quindle::AverageSettings a{
            s.average ? quindle::AverageMode::mean : quindle::AverageMode::off, 4};
        if (!(averager.settings() == a))
            averager.setsettings(a);
        view.setenvelope(s.average);
        QTest::qWait(3 * ScopeViewWindow::repaintdelay);
        const int paints = view.paints();
        const FrameRecord f = band(s.low, ++number);
        averager.add(f);
        view.takeframe(f);
        ASSERT_TRUE(QTest::qWaitFor([&] { return view.paints() > paints; }));
        QTest::qWait(3 * ScopeViewWindow::repaintdelay);
        const QRect painted = view.Canvas()->lastpainted;
        if (s.repaint == Repaint::region) {
            EXPECT_LT(painted.height(), view.Canvas()->height() * 3 / 4);
        }
        EXPECT_EQ(holdsthepicture(), 0);
    }
}

// A new frame of the same settings repaints only where the old and the new trace lie, and what
// the window then holds is still the whole picture; anything else repaints all of it.
TEST(ScopeViewWindow, ANewFrameRepaintsWhereTheTracesLieAndTheWindowHoldsTheWholePicture) {
    ScopeViewWindow view;
    view.resize(800, 560);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // What the window's backing store holds where the canvas is, not a fresh paint of it.
    const auto holdsthepicture = [&] {
        return backingstorediffers(*view.Canvas(), view.picture()) == 0;
    };
    const auto band = [](int low, int high, std::uint64_t number) {
        FrameRecord f;
        for (int i = 0; i < 240; ++i)
            f.samples[std::size_t(i)] = std::uint8_t(low + (i * 7) % (high - low + 1));
        f.number = number;
        return f;
    };
    struct Step {
        const char* what;
        FrameRecord frame;
        bool whitescreen;
        bool whole; // the whole canvas repainted
    } steps[] = {
        {"first frame", band(100, 120, 1), false, true},
        {"a frame higher up", band(200, 230, 2), false, false},
        {"a frame lower down", band(20, 40, 3), false, false},
        {"the same band again", band(20, 40, 4), false, false},
        {"white scheme", band(20, 40, 5), true, true},
        {"a full-swing frame", band(0, 255, 6), true, false},
        {"a narrow band", band(127, 128, 7), true, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        quindle::ScopeViewOptions o;
        o.whitescreen = s.whitescreen;
        o.vcur1 = 150;
        o.hcur1 = 60;
        if (!(o == view.options()))
            view.setoptions(o);
        const int paints = view.paints();
        view.takeframe(s.frame);
        ASSERT_TRUE(QTest::qWaitFor([&] { return view.paints() > paints; }));
        QTest::qWait(3 * ScopeViewWindow::repaintdelay);
        const QRect painted = view.Canvas()->lastpainted;
        if (s.whole)
            EXPECT_EQ(painted, view.Canvas()->rect());
        else
            EXPECT_TRUE(painted.height() < view.Canvas()->height() ||
                        painted.width() < view.Canvas()->width());
        EXPECT_TRUE(holdsthepicture());
    }
}
