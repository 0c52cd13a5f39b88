// The scope view as the main window opens and feeds it: menu entry and shortcut, frames,
// cursors and options, and holding that leaves the main window as it would be without it.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTest>

#include "fakeport.h"
#include "scopeviewwindow.h"
#include "unit1.h"

namespace {

using Mode = quindle::ScopeViewWindow::Mode;

// A main window on a fake port. Bytes passed to port->receive() come in as if from the device, and
// what the window sends back collects in port->sent. The form owns the port; the raw pointer is
// taken before the move empties p, and is good only as long as the form keeps the port.
struct Window {
    FakePort* port;
    std::unique_ptr<TForm1> form;
    Window() {
        auto p = std::make_unique<FakePort>();
        port = p.get();
        form = std::make_unique<TForm1>(std::move(p));
        // An error the form reports fails the test that caused it, so tests need no check of their
        // own for it.
        form->reporterror = [](const QString& m) { ADD_FAILURE() << m.toStdString(); };
    }
    QAction* action() const { return form->findChild<QAction*>(QStringLiteral("ScopeViewAction")); }
    // Looks the view up by object name among the form's descendants. It gives null until the view
    // has been made, which the entry test relies on.
    quindle::ScopeViewWindow* view() const {
        return form->findChild<quindle::ScopeViewWindow*>(QStringLiteral("ScopeView"));
    }
    // Goes through the menu action, as a user would, and not through a constructor, so the view
    // gets the wiring the main window gives it. Calling it again returns the same view.
    quindle::ScopeViewWindow* open() {
        action()->trigger();
        return view();
    }
};

// One complete frame as sent over the port: three header bytes, 240 samples and a closing 'F', 244
// bytes in all. The samples repeat level to level + 6, so level 40 gives 40, 41, ... 46, 40. The
// first sample equals the level, which lets a test tell frames apart by samples[0]. Levels above
// 249 would wrap round in the byte.
std::vector<std::uint8_t> framebytes(std::uint8_t level) {
    std::vector<std::uint8_t> f{'P', 'T', 'R'};
    for (int i = 0; i < 240; ++i)
        f.push_back(std::uint8_t(level + i % 7));
    f.push_back('F');
    return f;
}

TEST(ScopeViewEntry, TheScreensMenuEndsWithTheViewAndCtrlShiftVOpensIt) {
    Window w;
    const QList<QAction*> entries = w.form->ScreenMenu->actions();
    // The check two lines down indexes size - 2, so a shorter menu has to end the test here.
    ASSERT_GE(entries.size(), 2);
    EXPECT_EQ(entries.last(), w.action());
    EXPECT_TRUE(entries[entries.size() - 2]->isSeparator());
    EXPECT_EQ(w.action()->text(), "Scope view");
    EXPECT_EQ(w.action()->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V));
    EXPECT_EQ(w.action()->shortcutContext(), Qt::WindowShortcut);
    // No other action or shortcut of the window has the keys.
    for (QAction* a : w.form->findChildren<QAction*>()) {
        // The action is itself a child of the form and would otherwise clash with itself.
        if (a == w.action())
            continue;
        EXPECT_NE(a->shortcut(), w.action()->shortcut()) << a->text().toStdString();
    }
    for (QShortcut* s : w.form->findChildren<QShortcut*>())
        EXPECT_NE(s->key(), w.action()->shortcut());
    EXPECT_EQ(w.view(), nullptr); // made on first use

    // The keys work with the focus in the port box, and paste nothing there.
    w.form->show();
    w.form->activateWindow();
    // Qt delivers a window shortcut only while its window is active, so the key click below means
    // nothing before this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.form.get()));
    QLineEdit* field = w.form->ComboBox1->lineEdit();
    ASSERT_NE(field, nullptr);
    field->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }));
    // Gives a paste something to insert. If the field took the keys as paste, "pasted" would turn
    // up in the box's text, which is expected to stay COM2.
    QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_NE(w.view(), nullptr);
    EXPECT_EQ(w.form->ComboBox1->currentText(), QStringLiteral("COM2"));
    EXPECT_TRUE(w.view()->isVisible());
    // The view is a descendant of the form, as findChild shows, yet has to stand as a top-level
    // window.
    EXPECT_TRUE(w.view()->isWindow());
    // Opening it again shows the same window.
    quindle::ScopeViewWindow* first = w.view();
    w.action()->trigger();
    EXPECT_EQ(w.view(), first);
    EXPECT_EQ(w.form->findChildren<quindle::ScopeViewWindow*>().size(), 1);
}

// The view opens beside the main window, not over it down to the screen's edge: wholly inside
// the screen's free area, level with the main window, on the side the placement chooses.
TEST(ScopeViewEntry, OpensBesideTheMainWindowInsideTheScreensFreeArea) {
    Window w;
    w.form->show();
    // The frame geometry takes in the window manager's borders, which are known only once the
    // window is on screen. The view is waited for in the same way below.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.form.get()));
    const QRect main = w.form->frameGeometry();
    const QRect available = w.form->screen()->availableGeometry();
    quindle::ScopeViewWindow* view = w.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
    const QRect placed = view->frameGeometry();
    EXPECT_TRUE(available.contains(placed))
        << placed.x() << "," << placed.y() << " " << placed.width() << "x" << placed.height();
    // The expected place is worked out again from the view's own outer size, so the test holds
    // whichever side besidewindow() picks on the screen at hand.
    EXPECT_EQ(placed, quindle::besidewindow(main, placed.size(), available));
    EXPECT_GE(view->width(), view->minimumWidth());
    // Closed and opened again, it stays where it was (the user may have moved it).
    view->move(available.topLeft());
    // The same pointer is used after closing, so closing must hide the view and not delete it.
    view->close();
    w.action()->trigger();
    EXPECT_EQ(view->frameGeometry().topLeft(), available.topLeft());
}

TEST(ScopeViewFrames, OpenedLateItShowsTheLastFrameThenFollowsEveryFrame) {
    Window w;
    // Received before the view exists. The view must therefore get this frame from the main window
    // when it opens, as no further bytes come before the checks.
    w.port->receive(framebytes(40));
    quindle::ScopeViewWindow* view = w.open();
    EXPECT_EQ(view->shownframe().number, 1u);
    EXPECT_EQ(view->shownframe().samples, w.form->lastframe().samples);
    w.port->receive(framebytes(90));
    EXPECT_EQ(view->shownframe().number, 2u);
    EXPECT_EQ(view->shownframe().samples[0], 90);
}

// The same bytes go to a window whose view is held and to one without a view: the screen,
// the readouts, the spectrum, the lamps and the replies stay the same.
TEST(ScopeViewFrames, StopHoldsTheViewWhileTheMainWindowFollows) {
    Window held, plain;
    quindle::ScopeViewWindow* view = held.open();
    // Both ports get identical bytes in the same order, so a difference found by same() can come
    // only from the held view.
    const auto feed = [&](const std::vector<std::uint8_t>& bytes) {
        held.port->receive(bytes);
        plain.port->receive(bytes);
    };
    const auto same = [&] {
        TForm1 &a = *held.form, &b = *plain.form;
        EXPECT_EQ(a.Image1->picture(), b.Image1->picture());
        EXPECT_EQ(a.Image3->picture(), b.Image3->picture());
        for (auto [x, y] : {std::pair{a.StaticText6, b.StaticText6},
                            {a.StaticText8, b.StaticText8},
                            {a.StaticText10, b.StaticText10},
                            {a.StaticText7, b.StaticText7},
                            {a.StaticText13, b.StaticText13},
                            {a.StaticText3, b.StaticText3},
                            {a.StaticText12, b.StaticText12}})
            EXPECT_EQ(x->text(), y->text());
        EXPECT_EQ(a.Label6->text(), b.Label6->text());
        EXPECT_EQ(held.port->sent, plain.port->sent);
        EXPECT_EQ(a.lastframe().number, b.lastframe().number);
    };
    feed({'I', 0x60});
    feed(framebytes(50));
    ASSERT_EQ(view->shownframe().number, 1u);
    view->StopButton->click();
    for (std::uint8_t level : {120, 200, 30}) {
        // The slider moves in both windows, so the comparison also covers settings changed while
        // the view is held.
        held.form->TrackBar3->setValue(level);
        plain.form->TrackBar3->setValue(level);
        feed({'I', level});
        feed(framebytes(level));
        same();
    }
    // One frame before the stop and three after it: the main window is at frame 4, the view still
    // at frame 1, with 3 counted since.
    EXPECT_EQ(held.form->lastframe().number, 4u);
    EXPECT_EQ(view->shownframe().number, 1u);
    EXPECT_EQ(view->shownframe().samples[0], 50);
    EXPECT_EQ(view->framessince(), 3u);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(view->StateLabel)->text(QAccessible::Name),
              "Stopped");
    // framessince() is right at once, but the label may catch up later, so its text is waited for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->CountLabel->text() == "3 frames since"; }));
    // The held frame keeps the settings it was captured with.
    held.form->TrackBar1->setValue(3);
    // The slider changes the range of the fifth frame only. The held first frame was captured at
    // range 1 and must still say so, while the main window's last frame says 3.
    plain.form->TrackBar1->setValue(3);
    feed({'I', 0x10});
    feed(framebytes(7));
    same();
    EXPECT_EQ(view->shownframe().vrange, 1);
    EXPECT_EQ(held.form->lastframe().vrange, 3);
}

TEST(ScopeViewFrames, SingleShowsTheNextCompleteFrameAndHoldsIt) {
    Window w;
    quindle::ScopeViewWindow* view = w.open();
    w.port->receive(framebytes(10));
    // Clicked while a frame is half received: that frame is the next complete one.
    const auto next = framebytes(60);
    // The first 100 bytes are the header and 97 samples. The other 143 samples and the closing
    // byte follow after the click.
    w.port->receive({next.begin(), next.begin() + 100});
    view->SingleButton->click();
    EXPECT_EQ(view->mode(), Mode::single);
    // Arming alone changes nothing on show; the view waits for a frame to complete.
    EXPECT_EQ(view->shownframe().number, 1u);
    w.port->receive({next.begin() + 100, next.end()});
    // The completed frame turns single into stop, so frames 3 and 4 below are counted but not
    // shown.
    EXPECT_EQ(view->mode(), Mode::stop);
    EXPECT_EQ(view->shownframe().number, 2u);
    EXPECT_EQ(view->shownframe().samples[0], 60);
    w.port->receive(framebytes(200));
    w.port->receive(framebytes(210));
    EXPECT_EQ(view->shownframe().number, 2u);
    EXPECT_EQ(view->framessince(), 2u);
    EXPECT_EQ(w.form->lastframe().number, 4u);
    EXPECT_EQ(w.form->lastframe().samples[0], 210);
}

TEST(ScopeViewOptions, CursorsSchemeAndOverlayReachTheViewAtOnceAlsoWhenHeld) {
    Window w;
    w.port->receive(framebytes(10));
    quindle::ScopeViewWindow* view = w.open();
    view->StopButton->click();
    TForm1& f = *w.form;
    // The sliders run opposite to the cursors: a level is 255 - position and a column is 240 -
    // position. Position 55 gives level 200, and position 210 gives column 30.
    struct Row {
        QSlider* bar;
        int position;
        const std::int32_t quindle::ScopeViewOptions::*field;
        std::int32_t value;
    } rows[] = {{f.TrackBar3, 55, &quindle::ScopeViewOptions::vcur1, 200},
                {f.TrackBar4, 215, &quindle::ScopeViewOptions::vcur2, 40},
                {f.TrackBar5, 210, &quindle::ScopeViewOptions::hcur1, 30},
                {f.TrackBar6, 90, &quindle::ScopeViewOptions::hcur2, 150}};
    for (const Row& r : rows) {
        r.bar->setValue(r.position);
        // Checked straight after the slider moves, without waiting for a repaint, and with the
        // view held.
        EXPECT_EQ(view->options().*r.field, r.value) << r.bar->objectName().toStdString();
    }
    QAccessibleInterface* canvas = QAccessible::queryAccessibleInterface(view->Canvas());
    // Columns 30 and 150 lie 120 samples apart. At 100 µs a sample that is 12 ms, so 1/Δt is 83.33
    // Hz. The description follows later than the options, hence the wait.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return canvas->text(QAccessible::Description).contains("1/\u0394t 83.33 Hz"); }));
    // Level 200 of 255 on the 5 V range is 200 / 255 x 5 = 3.922 V.
    EXPECT_TRUE(canvas->text(QAccessible::Description).contains("V1 3.922 V"));
    f.SpeedButton1->click();
    EXPECT_TRUE(view->options().whitescreen);
    // A pixel in the corner, clear of the plot, so it shows the background colour.
    EXPECT_EQ(view->picture().pixel(1, 1), qRgb(255, 255, 255));
    f.SpeedButton3->click();
    EXPECT_FALSE(view->options().showtext);
    EXPECT_TRUE(QTest::qWaitFor([&] { return canvas->text(QAccessible::Description).isEmpty(); }));
    f.SpeedButton3->click();
    EXPECT_TRUE(view->options().showtext);
    EXPECT_EQ(view->shownframe().number, 1u); // still held
}

} // namespace

namespace {

TEST(ScopeViewOptions, FractionsUseTheLocalesDecimalSeparatorAsTheVoltsReadoutDoes) {
    // Set before the window is built, so that the window and its view start out under a locale
    // with a decimal comma.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    Window w;
    // The byte after 'I' is the trigger level: 0x7F is 127, and 127 / 255 x 5 V is 2.490 V. The
    // main window shows it with two decimals, the view with four digits.
    w.port->receive({'I', 0x7F});
    w.port->receive(framebytes(10));
    quindle::ScopeViewWindow* view = w.open();
    w.form->TrackBar3->setValue(55);
    // The default locale is shared by the whole process, so it is put back before the checks. The
    // canvas description is still waited for after this, and must keep the comma the view holds in
    // its options.
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(w.form->StaticText12->text(), "2,49V");
    EXPECT_EQ(view->options().decimalpoint, ",");
    QAccessibleInterface* canvas = QAccessible::queryAccessibleInterface(view->Canvas());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return canvas->text(QAccessible::Description).contains("V1 3,922 V"); }));
    EXPECT_TRUE(canvas->text(QAccessible::Description).contains("Trig 2,490 V"));
}

} // namespace
