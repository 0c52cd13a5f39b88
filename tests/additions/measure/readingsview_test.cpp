// The Measurements window's readings view: what it paints after each change, where its
// columns start, selection by mouse and keys, and what assistive technology reads of it.
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

#include "backingstore.h"
#include "readingsview.h"

namespace {

using quindle::ReadingsView;

// What the window holds where the view is, against a whole paint of it, once the event loop
// has brought the view's repaints.
int wrongpixels(ReadingsView& view) {
    QApplication::processEvents();
    return quindle::testsupport::backingstorediffers(view, view.grab().toImage());
}

// A point just inside the left edge of the character at a position, on its line's middle.
QPointF at(const ReadingsView& view, int position) {
    const QRectF r = view.characterrect(position);
    return QPointF(r.left() + 1, r.center().y());
}

void mouse(ReadingsView& view, QEvent::Type type, QPointF point, Qt::MouseButtons buttons,
           Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QMouseEvent event(type, point, view.mapToGlobal(point), Qt::LeftButton, buttons, modifiers);
    QApplication::sendEvent(&view, &event);
}

void key(ReadingsView& view, int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent event(QEvent::KeyPress, k, modifiers);
    QApplication::sendEvent(&view, &event);
}

const QString readings = QStringLiteral("Frame\t12, 5 V, 50 \u00b5s\n"
                                        "Mean\t1.000 V\tn 3\tmin 0.980 V\n"
                                        "\u0394V\t\u2014\n"
                                        "Strongest line\t2.000 kHz\tn 3\tmin 1.950 kHz");

// Only the cells that change are painted again; through values that grow past a tab stop and
// move the cells after them, shrink back, lines that come and go, a selection over text that
// changes and no text at all, the window always holds what a whole paint of the view shows.
TEST(ReadingsView, WhatTheWindowHoldsAfterEachChangeIsAWholePaintOfTheText) {
    // Inside a window larger than the text, as in the Measurements window's scroll area: a
    // new text's size never resizes it, so nothing but the view's own updates paints it.
    QWidget window;
    window.resize(680, 200);
    ReadingsView view(&window);
    view.settabstop(120);
    view.setGeometry(10, 10, 640, 160);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    struct Step {
        const char* what;
        QString text;
        int anchor = 0, position = 0;
        bool focus = false;
    } steps[] = {
        {"first", readings},
        {"a count", QString(readings).replace(QStringLiteral("n 3"), QStringLiteral("n 4"))},
        {"a value past its tab stop",
         QString(readings).replace(QStringLiteral("1.000 V"),
                                   QStringLiteral("1.000 V and a long way past the stop"))},
        {"back", readings},
        {"a line more", readings + QStringLiteral("\nRMS\t1.2 V")},
        {"a line less", readings.section(QLatin1Char('\n'), 0, 1)},
        {"selected", readings, 3, 40},
        {"changed under the selection",
         QString(readings).replace(QStringLiteral("0.980"), QStringLiteral("-12.50")), 3, 40},
        {"the caret in a value", readings, 30, 30, true},
        {"the value grows before the caret",
         QString(readings).replace(QStringLiteral("12, 5 V"), QStringLiteral("1234, 5 V")), 30, 30,
         true},
        {"the caret moved", readings, 60, 60, true},
        {"none", QString(), 0, 0, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.focus && !view.hasFocus()) {
            window.activateWindow();
            view.setFocus();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
            ASSERT_TRUE(view.hasFocus());
        }
        view.settext(s.text);
        if (s.anchor != s.position || s.focus)
            view.select(s.anchor, s.position);
        EXPECT_EQ(view.text(), s.text);
        EXPECT_EQ(wrongpixels(view), 0);
    }
}

// A cell keeps its prepared glyphs while its text stays, and a new text that several cells
// show (every statistic's count) is prepared once for all of them: through such updates the
// view paints what a view given each text at once paints.
TEST(ReadingsView, CellsKeptOrSharedBetweenUpdatesLookAsInAViewGivenTheTextAtOnce) {
    const QString counts = QStringLiteral("Mean\t1.000 V\tn 3\tmin 0.980 V\n"
                                          "RMS\t1.200 V\tn 3\tmin 1.150 V\n"
                                          "Frequency\t1.000 kHz\tn 3\tmin 990.0 Hz");
    const QString steps[] = {
        counts,
        QString(counts).replace(QStringLiteral("n 3"), QStringLiteral("n 4")),
        QString(counts).replace(QStringLiteral("n 3"), QStringLiteral("n 5")),
        // One count differs from the others; a value takes the text another cell had.
        QString(counts)
            .replace(QStringLiteral("n 3"), QStringLiteral("n 6"))
            .replace(QStringLiteral("Frequency\t1.000 kHz\tn 6"),
                     QStringLiteral("Frequency\t1.000 kHz\tn 5")),
        QString(counts)
            .replace(QStringLiteral("n 3"), QStringLiteral("n 7"))
            .replace(QStringLiteral("1.200 V"), QStringLiteral("1.000 V")),
        // The same texts in other cells and lines.
        QStringLiteral("RMS\tn 7\t1.000 V\nMean\t1.000 V\tn 7\tn 7"),
    };
    ReadingsView view(nullptr);
    view.settabstop(120);
    view.resize(640, 160);
    for (const QString& text : steps) {
        SCOPED_TRACE(text.toStdString());
        view.settext(text);
        ReadingsView fresh(nullptr);
        fresh.settabstop(120);
        fresh.resize(view.size());
        fresh.settext(text);
        EXPECT_EQ(quindle::testsupport::pixelsdiffer(view.grab().toImage(), fresh.grab().toImage()),
                  0);
        EXPECT_EQ(view.minimumSize(), fresh.minimumSize());
        for (int i = 0; i <= int(text.size()); ++i)
            EXPECT_EQ(view.characterrect(i), fresh.characterrect(i)) << i;
    }
    // The last step's widest line ends with a count that an earlier cell of the same update
    // showed first: the text needs that cell's place and the count's own width, as a view of
    // the count alone needs the count's width.
    ReadingsView count(nullptr);
    count.settabstop(120);
    count.settext(QStringLiteral("n 7"));
    EXPECT_EQ(view.minimumSize().width(), count.minimumSize().width() + 3 * 120);
}

// A cell starts at the first tab stop after the cell before it, so columns line up where the
// cells before them fit, and a cell wider than a stop pushes the next to the stop after it.
TEST(ReadingsView, ColumnsStartAtTheNextTabStop) {
    ReadingsView view(nullptr);
    const qreal stop = 150;
    view.settabstop(stop);
    view.settext(readings);
    const QStringList lines = readings.split(QLatin1Char('\n'));
    const auto left = [&](int line, int cell) {
        int position = 0;
        for (int i = 0; i < line; ++i)
            position += int(lines[i].size()) + 1;
        const QStringList cells = lines[line].split(QLatin1Char('\t'));
        for (int k = 0; k < cell; ++k)
            position += int(cells[k].size()) + 1;
        return view.characterrect(position).left();
    };
    const qreal margin = left(0, 0);
    EXPECT_EQ(left(1, 0), margin);
    EXPECT_DOUBLE_EQ(left(1, 1), margin + stop);
    EXPECT_DOUBLE_EQ(left(3, 1), margin + stop);
    EXPECT_DOUBLE_EQ(left(1, 2), left(3, 2));
    EXPECT_DOUBLE_EQ(left(1, 3), left(3, 3));
    view.settabstop(40);
    const qreal name =
        QFontMetricsF(view.font()).horizontalAdvance(QStringLiteral("Strongest line"));
    const qreal next = left(3, 1) - margin;
    EXPECT_GT(next, name);
    EXPECT_LE(next, name + 40);
    EXPECT_DOUBLE_EQ(std::fmod(next, 40.0), 0.0);
}

// Every position is found again from its character's place, across names, values, the spaces
// of tabs, line ends and characters outside ASCII; the mouse and the keys select as in text.
TEST(ReadingsView, TheMouseAndTheKeysSelectAsInText) {
    ReadingsView view(nullptr);
    view.settabstop(120);
    view.resize(640, 160);
    view.settext(readings);
    for (int p = 0; p <= int(readings.size()); ++p)
        ASSERT_EQ(view.positionat(at(view, p)), p) << p;

    // A drag from the first character to the fifth's end takes "Frame".
    mouse(view, QEvent::MouseButtonPress, at(view, 0), Qt::LeftButton);
    mouse(view, QEvent::MouseMove, at(view, 5), Qt::LeftButton);
    mouse(view, QEvent::MouseButtonRelease, at(view, 5), Qt::NoButton);
    EXPECT_EQ(view.selectedtext(), QStringLiteral("Frame"));
    // A move without the button changes nothing.
    mouse(view, QEvent::MouseMove, at(view, 9), Qt::NoButton);
    EXPECT_EQ(view.selectedtext(), QStringLiteral("Frame"));

    // A double click takes one cell.
    const int mean = int(readings.indexOf(QStringLiteral("1.000 V")));
    mouse(view, QEvent::MouseButtonDblClick, at(view, mean + 2), Qt::LeftButton);
    EXPECT_EQ(view.selectedtext(), QStringLiteral("1.000 V"));

    // Shift+End to the line's end, Shift+Home back to its start from there, and copied.
    const int line = int(readings.indexOf(QStringLiteral("Mean")));
    view.select(mean, mean);
    key(view, Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(view.selectedtext(), QStringLiteral("1.000 V\tn 3\tmin 0.980 V"));
    view.select(mean, mean);
    key(view, Qt::Key_Home, Qt::ShiftModifier);
    EXPECT_EQ(view.selectedtext(), QStringLiteral("Mean\t"));
    key(view, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(view.anchor(), mean);
    EXPECT_EQ(view.position(), line + 1);
    key(view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("ean\t"));
    // Down from a name keeps to its column; an arrow without Shift leaves no selection.
    view.select(line, line);
    key(view, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(view.selectedtext(), QStringLiteral("Mean\t1.000 V\tn 3\tmin 0.980 V\n"));
    key(view, Qt::Key_Left);
    EXPECT_EQ(view.selectedtext(), QString());
    // Ctrl+A takes everything; a shorter text cuts the selection to its length.
    key(view, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(view.selectedtext(), readings);
    view.settext(QStringLiteral("Frame\t\u2014"));
    EXPECT_EQ(view.selectedtext(), QStringLiteral("Frame\t\u2014"));
}

TEST(ReadingsView, AssistiveTechnologyReadsTheTextItsLinesAndTheSelection) {
    ReadingsView view(nullptr);
    view.setAccessibleName(QStringLiteral("Readings"));
    view.settabstop(120);
    view.resize(640, 160);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.settext(readings);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&view);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->role(), QAccessible::EditableText);
    EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Readings"));
    EXPECT_EQ(a->text(QAccessible::Value), readings);
    EXPECT_TRUE(a->state().readOnly);
    EXPECT_TRUE(a->state().multiLine);
    QAccessibleTextInterface* t = a->textInterface();
    ASSERT_TRUE(t);
    EXPECT_EQ(t->characterCount(), int(readings.size()));
    EXPECT_EQ(t->text(0, t->characterCount()), readings);

    const QStringList lines = readings.split(QLatin1Char('\n'));
    const int second = int(lines[0].size()) + 1;
    int start = -1, end = -1;
    EXPECT_EQ(t->textAtOffset(second + 3, QAccessible::LineBoundary, &start, &end),
              lines[1] + QLatin1Char('\n'));
    EXPECT_EQ(start, second);
    EXPECT_EQ(t->textBeforeOffset(second + 3, QAccessible::LineBoundary, &start, &end),
              lines[0] + QLatin1Char('\n'));
    EXPECT_EQ(start, 0);
    EXPECT_EQ(t->textAfterOffset(second + 3, QAccessible::LineBoundary, &start, &end),
              lines[2] + QLatin1Char('\n'));
    EXPECT_EQ(t->textAtOffset(second + 1, QAccessible::WordBoundary, &start, &end),
              QStringLiteral("Mean"));
    EXPECT_EQ(t->textAtOffset(0, QAccessible::NoBoundary, &start, &end), readings);

    // A selection made by the interface is the view's, and one made in the view is read.
    t->setSelection(0, second, second + 4);
    EXPECT_EQ(view.selectedtext(), QStringLiteral("Mean"));
    view.select(10, 2);
    EXPECT_EQ(t->selectionCount(), 1);
    t->selection(0, &start, &end);
    EXPECT_EQ(start, 2);
    EXPECT_EQ(end, 10);
    EXPECT_EQ(t->cursorPosition(), 2);
    t->removeSelection(0);
    EXPECT_EQ(t->selectionCount(), 0);

    // Where each character lies on the screen, and back.
    for (int p = 0; p < t->characterCount(); p += 7) {
        const QRect r = t->characterRect(p);
        EXPECT_EQ(r.topLeft(), view.mapToGlobal(view.characterrect(p).toAlignedRect().topLeft()));
        EXPECT_EQ(t->offsetAtPoint(view.mapToGlobal(at(view, p).toPoint())), p) << p;
    }
}

} // namespace
