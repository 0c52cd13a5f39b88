// The keyboard in a shown, active window: Tab and Shift+Tab walk the focus order, no key
// changes the version text, the link's keys open and close it from every control, and the keys
// of every bar move it as its arrows and its look say.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QScrollBar>
#include <QShortcut>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTimer>
#include <array>
#include <map>
#include <ostream>

#include "fakeport.h"
#include "qtprint.h"
#include "spin.h"
#include "unit1.h"

namespace {

class Keyboard : public ::testing::Test {
protected:
    void SetUp() override {
        auto fake = std::make_unique<FakePort>();
        port = fake.get();
        form = std::make_unique<TForm1>(std::move(fake));
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        order = {form->ComboBox1,  form->TrackBar1, form->TrackBar2, form->TrackBar3,
                 form->TrackBar4,  form->Memo1,     form->TrackBar5, form->TrackBar6,
                 form->ScrollBar1, form->ScrollBar2};
    }
    // The control of the window that holds the focus, also when a part of it (the port box's
    // line edit) has it; its name, or what has the focus instead.
    QString focused() const {
        QWidget* w = QApplication::focusWidget();
        if (!w)
            return QStringLiteral("(nothing)");
        for (QWidget* control : order)
            if (control == w || control->isAncestorOf(w))
                return control->objectName();
        return QStringLiteral("(%1 %2)").arg(w->metaObject()->className(), w->objectName());
    }
    // Presses the key where the focus is, as the window system delivers it.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* w = QApplication::focusWidget();
        ASSERT_NE(w, nullptr);
        QTest::keyClick(w, key, modifiers);
    }

    FakePort* port = nullptr;
    std::unique_ptr<TForm1> form;
    std::vector<QWidget*> order;
};

TEST_F(Keyboard, ThePortBoxHasTheFocusWhenTheWindowIsShown) {
    EXPECT_EQ(focused(), "ComboBox1");
}

// From every control of the order, Tab goes to the next and Shift+Tab to the one before, around
// the end in both directions.
TEST_F(Keyboard, TabAndShiftTabWalkTheWholeOrderFromEveryControl) {
    struct Key {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int step;
    } keys[] = {
        {"Tab", Qt::Key_Tab, Qt::NoModifier, 1},
        // A window system sends Shift+Tab as Backtab with Shift; Qt takes Tab with Shift too.
        {"Backtab", Qt::Key_Backtab, Qt::ShiftModifier, -1},
        {"Shift+Tab", Qt::Key_Tab, Qt::ShiftModifier, -1},
    };
    const int n = int(order.size());
    for (const Key& k : keys) {
        SCOPED_TRACE(k.name);
        // Twice round the order, so every control is left by the key once and entered once.
        QStringList walked, expected;
        order[0]->setFocus(Qt::OtherFocusReason);
        ASSERT_EQ(focused(), "ComboBox1");
        for (int i = 1; i <= 2 * n; ++i) {
            press(k.key, k.modifiers);
            walked << focused();
            expected << order[std::size_t(((k.step * i) % n + n) % n)]->objectName();
        }
        EXPECT_EQ(walked, expected);
    }
}

TEST_F(Keyboard, KeysInTheMemoNeverChangeItsText) {
    const QString text = form->Memo1->toPlainText();
    form->Memo1->setFocus(Qt::OtherFocusReason);
    ASSERT_EQ(focused(), "Memo1");
    QTest::keyClicks(form->Memo1, QStringLiteral("typed text"));
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Space,
                        Qt::Key_End, Qt::Key_Backspace})
        QTest::keyClick(form->Memo1, key);
    QTest::keyClick(form->Memo1, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(form->Memo1, Qt::Key_X, Qt::ControlModifier);
    QTest::keyClick(form->Memo1, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(form->Memo1, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(form->Memo1->toPlainText(), text);
    EXPECT_EQ(focused(), "Memo1");
    // Tab leaves the memo without writing a tab into it.
    press(Qt::Key_Tab);
    EXPECT_EQ(focused(), "TrackBar5");
    EXPECT_EQ(form->Memo1->toPlainText(), text);
    EXPECT_EQ(form->Memo1->toPlainText(), "Vers: 200206011810\nSee Readme.txt");
}

// No two keys of the window are the same: the actions of the menu, the buttons' keys and any
// shortcut of its own.
TEST_F(Keyboard, EveryShortcutOfTheWindowIsItsOwn) {
    std::map<QString, QStringList> owners;
    for (QAction* a : form->findChildren<QAction*>())
        for (const QKeySequence& keys : a->shortcuts())
            owners[keys.toString()] << a->text();
    for (QAbstractButton* b : form->findChildren<QAbstractButton*>())
        if (!b->shortcut().isEmpty())
            owners[b->shortcut().toString()] << b->objectName();
    for (QShortcut* s : form->findChildren<QShortcut*>())
        owners[s->key().toString()] << s->objectName();
    for (const auto& [keys, names] : owners)
        EXPECT_EQ(names.size(), 1) << keys.toStdString() << ": " << names.join(", ").toStdString();
    for (const char* keys : {"Ctrl+M", "Ctrl+Shift+V", "Ctrl+L", "Ctrl+Shift+L"})
        EXPECT_EQ(owners.count(keys), 1u) << keys;
}

// Ctrl+L does what a click on the tick does, the "Reset the PIC now." box included, and
// Ctrl+Shift+L what a click on the stop does, wherever the focus is; a key whose button is
// disabled does nothing, and the focused control keeps its focus and its value.
TEST_F(Keyboard, CtrlLOpensAndCtrlShiftLClosesTheLinkFromEveryControl) {
    EXPECT_EQ(form->SpeedButton4->shortcut(), QKeySequence(QStringLiteral("Ctrl+L")));
    EXPECT_EQ(form->SpeedButton5->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+L")));
    // What a screen reader gives as the buttons' keys.
    for (auto [button, keys] :
         {std::pair{form->SpeedButton4, "Ctrl+L"}, std::pair{form->SpeedButton5, "Ctrl+Shift+L"}}) {
        QAccessibleActionInterface* actions =
            QAccessible::queryAccessibleInterface(button)->actionInterface();
        ASSERT_NE(actions, nullptr);
        EXPECT_EQ(actions->keyBindingsForAction(QAccessibleActionInterface::pressAction()),
                  QStringList{keys});
    }

    // Every box the window shows is recorded with the caption of that moment and closed.
    QStringList boxes;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            boxes << form->windowTitle() + "|" + box->text();
            box->accept();
        }
    });
    watcher.start(5);
    auto again = [&] {
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    };
    const QKeySequence openkeys(Qt::CTRL | Qt::Key_L), closekeys(Qt::CTRL | Qt::SHIFT | Qt::Key_L);
    for (QWidget* control : order) {
        SCOPED_TRACE(control->objectName().toStdString());
        again();
        control->setFocus(Qt::OtherFocusReason);
        ASSERT_EQ(focused(), control->objectName());
        auto* bar = qobject_cast<QAbstractSlider*>(control);
        const int value = bar ? bar->value() : 0;
        const QString text = form->ComboBox1->currentText();
        const int opens = port->opens, closes = port->closes;
        boxes.clear();

        press(Qt::Key_L, Qt::ControlModifier);
        ASSERT_TRUE(testsupport::spinuntil([&] { return port->opens == opens + 1; }));
        ASSERT_TRUE(testsupport::spinuntil([&] { return !boxes.isEmpty(); }));
        EXPECT_EQ(boxes, QStringList{" Quindle [COM2]|Reset the PIC now."});
        EXPECT_TRUE(port->opened);
        EXPECT_FALSE(form->SpeedButton4->isEnabled());
        EXPECT_TRUE(form->SpeedButton5->isEnabled());

        // The tick is disabled while the link is open: the key opens nothing more.
        again();
        control->setFocus(Qt::OtherFocusReason);
        press(Qt::Key_L, Qt::ControlModifier);
        testsupport::spinfor(150);
        EXPECT_EQ(port->opens, opens + 1);
        EXPECT_EQ(boxes.size(), 1);

        press(Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
        ASSERT_TRUE(testsupport::spinuntil([&] { return port->closes == closes + 1; }));
        EXPECT_FALSE(port->opened);
        EXPECT_EQ(form->windowTitle(), " Quindle");
        EXPECT_TRUE(form->SpeedButton4->isEnabled());
        EXPECT_FALSE(form->SpeedButton5->isEnabled());
        press(Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
        testsupport::spinfor(150);
        EXPECT_EQ(port->closes, closes + 1);

        EXPECT_EQ(focused(), control->objectName());
        if (bar) {
            EXPECT_EQ(bar->value(), value);
        }
        EXPECT_EQ(form->ComboBox1->currentText(), text);
    }
    EXPECT_EQ(form->Memo1->toPlainText(), "Vers: 200206011810\nSee Readme.txt");

    // A refused open by the key shows the error caption and no box, as the click does.
    again();
    boxes.clear();
    port->canopen = false;
    press(Qt::Key_L, Qt::ControlModifier);
    ASSERT_TRUE(testsupport::spinuntil([&] {
        return form->windowTitle() ==
               "Error: could not connect. Check COM port settings and try again.";
    }));
    testsupport::spinfor(50);
    EXPECT_EQ(boxes, QStringList{});
    EXPECT_TRUE(form->SpeedButton4->isEnabled());
}

// A bar of the window by name, with its start for the key tests: its middle.
QAbstractSlider* bar(TForm1& form, const char* name) {
    return form.findChild<QAbstractSlider*>(QString::fromLatin1(name));
}

struct BarKey {
    const char* bar;
    const char* keyname;
    Qt::Key key;
    int start, expected;
};

void PrintTo(const BarKey& row, std::ostream* os) {
    *os << row.bar << " " << row.keyname << " from " << row.start;
}

// The eight keys of a bar from a start: the values after Left, Right, Up, Down, Home, End,
// Page Up and Page Down.
std::vector<BarKey> barrows(const char* name, int start, const std::array<int, 8>& after) {
    static const std::pair<const char*, Qt::Key> keys[8] = {
        {"Left", Qt::Key_Left},     {"Right", Qt::Key_Right},      {"Up", Qt::Key_Up},
        {"Down", Qt::Key_Down},     {"Home", Qt::Key_Home},        {"End", Qt::Key_End},
        {"PageUp", Qt::Key_PageUp}, {"PageDown", Qt::Key_PageDown}};
    std::vector<BarKey> rows;
    for (std::size_t i = 0; i < 8; ++i)
        rows.push_back({name, keys[i].first, keys[i].second, start, after[i]});
    return rows;
}

std::vector<BarKey> allbarkeys() {
    std::vector<BarKey> rows;
    auto add = [&](std::vector<BarKey> more) { rows.insert(rows.end(), more.begin(), more.end()); };
    // The spectrum's scroll bars, 1..100 and 1..64, a page of 1: Left and Right as their arrow
    // buttons, Up and Page Up to the left, Down and Page Down to the right.
    add(barrows("ScrollBar1", 50, {49, 51, 49, 51, 1, 100, 49, 51}));
    add(barrows("ScrollBar2", 32, {31, 33, 31, 33, 1, 64, 31, 33}));
    // Edges: no key moves a bar past its end.
    add(barrows("ScrollBar1", 1, {1, 2, 1, 2, 1, 100, 1, 2}));
    add(barrows("ScrollBar2", 64, {63, 64, 63, 64, 1, 64, 63, 64}));
    // VERTICAL 0..3 and HORIZONTAL 0..6, a page of 2: Right, Up and Page Up raise them.
    add(barrows("TrackBar1", 1, {0, 2, 2, 0, 0, 3, 3, 0}));
    add(barrows("TrackBar2", 3, {2, 4, 4, 2, 0, 6, 5, 1}));
    // The cursor bars, position 0 at the top, a page of 1: Up, Right and Page Up move the
    // thumb up, Home to the top.
    add(barrows("TrackBar3", 127, {128, 126, 126, 128, 0, 255, 126, 128}));
    add(barrows("TrackBar4", 0, {1, 0, 0, 1, 0, 255, 0, 1}));
    add(barrows("TrackBar5", 120, {121, 119, 119, 121, 0, 240, 119, 121}));
    add(barrows("TrackBar6", 240, {240, 239, 239, 240, 0, 240, 239, 240}));
    return rows;
}

class BarKeys : public ::testing::TestWithParam<BarKey> {
protected:
    static void SetUpTestSuite() {
        form = new TForm1(std::make_unique<FakePort>());
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    }
    static void TearDownTestSuite() {
        delete form;
        form = nullptr;
    }
    static TForm1* form;
};

TForm1* BarKeys::form = nullptr;

// The key, pressed on the focused bar of the shown window, leaves it at the expected value, as
// assistive technology reads it too, and the window's field behind the bar follows.
TEST_P(BarKeys, MovesTheFocusedBarTo) {
    const BarKey& row = GetParam();
    QAbstractSlider* b = bar(*form, row.bar);
    ASSERT_NE(b, nullptr);
    b->setValue(row.start);
    b->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(testsupport::spinuntil([&] { return QApplication::focusWidget() == b; }));
    QTest::keyClick(QApplication::focusWidget(), row.key);
    EXPECT_EQ(b->value(), row.expected);
    // What a screen reader reads of the bar.
    QAccessibleValueInterface* value = QAccessible::queryAccessibleInterface(b)->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->currentValue().toInt(), row.expected);
    if (b == form->ScrollBar1) {
        EXPECT_EQ(form->fftgain, row.expected);
    }
    if (b == form->TrackBar3) {
        EXPECT_EQ(form->vcur1, 255 - row.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Keyboard, BarKeys, ::testing::ValuesIn(allbarkeys()),
                         [](const auto& info) {
                             return std::string(info.param.bar) + "_" + info.param.keyname +
                                    "_From" + std::to_string(info.param.start);
                         });

// Where a bar's thumb is drawn, as its style lays it out. The style option of a bar is made
// by its protected initStyleOption, reached through a member pointer named in a derived class.
struct SliderLook : QSlider {
    static QRect thumb(const QSlider& s) {
        QStyleOptionSlider option;
        (s.*(&SliderLook::initStyleOption))(&option);
        return s.style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, &s);
    }
};
struct ScrollBarLook : QScrollBar {
    static QRect thumb(const QScrollBar& s) {
        QStyleOptionSlider option;
        (s.*(&ScrollBarLook::initStyleOption))(&option);
        return s.style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider,
                                         &s);
    }
};
QPoint thumbat(const QAbstractSlider& b) {
    if (const auto* s = qobject_cast<const QScrollBar*>(&b))
        return ScrollBarLook::thumb(*s).center();
    return SliderLook::thumb(static_cast<const QSlider&>(b)).center();
}

// Independent of the table: the keys that point move the bar the way they point (on a vertical
// bar Page Up and Page Down as Up and Down), Home to the left or top end and End to the other.
// Which way a rising value goes is what the bar shows: a track bar's thumb as its style draws it
// at the two ends (a step may move it by less than a pixel), and a scroll bar's arrow buttons,
// which move it as they always did (its thumb may fill the whole trough).
TEST_F(Keyboard, KeysThatPointMoveEveryBarThatWay) {
    struct Way {
        Qt::Key key;
        QPoint direction;
    };
    const QPoint left(-1, 0), right(1, 0), up(0, -1), down(0, 1);
    auto sign = [](int d) { return (d > 0) - (d < 0); };
    for (const char* name : {"ScrollBar1", "ScrollBar2", "TrackBar1", "TrackBar2", "TrackBar3",
                             "TrackBar4", "TrackBar5", "TrackBar6"}) {
        SCOPED_TRACE(name);
        QAbstractSlider* b = bar(*form, name);
        ASSERT_NE(b, nullptr);
        const int middle = (b->minimum() + b->maximum()) / 2;
        const bool horizontal = b->orientation() == Qt::Horizontal;
        QPoint rising;
        if (qobject_cast<QScrollBar*>(b)) {
            // The arrow buttons lie at the ends of the bar; a click moves it by a step.
            auto click = [&](QPoint at) {
                b->setValue(middle);
                QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, at);
                return b->value() - middle;
            };
            const int leftarrow = click(QPoint(2, b->height() / 2));
            const int rightarrow = click(QPoint(b->width() - 3, b->height() / 2));
            EXPECT_EQ(rightarrow, 1) << "the right arrow raises the value, as it always did";
            EXPECT_EQ(leftarrow, -1);
            rising = right * sign(rightarrow);
        } else {
            b->setValue(b->minimum());
            const QPoint atminimum = thumbat(*b);
            b->setValue(b->maximum());
            const QPoint d = thumbat(*b) - atminimum;
            rising = QPoint(sign(d.x()), sign(d.y()));
        }
        ASSERT_EQ(rising, horizontal ? QPoint(rising.x(), 0) : QPoint(0, rising.y()));
        ASSERT_NE(rising, QPoint()) << "the bar shows no way";

        const std::vector<Way> ways =
            horizontal ? std::vector<Way>{{Qt::Key_Left, left},
                                          {Qt::Key_Right, right},
                                          {Qt::Key_Home, left},
                                          {Qt::Key_End, right}}
                       : std::vector<Way>{{Qt::Key_Up, up},     {Qt::Key_Down, down},
                                          {Qt::Key_PageUp, up}, {Qt::Key_PageDown, down},
                                          {Qt::Key_Home, up},   {Qt::Key_End, down}};
        for (const Way& w : ways) {
            SCOPED_TRACE(QKeySequence(w.key).toString().toStdString());
            b->setValue(middle);
            b->setFocus(Qt::OtherFocusReason);
            ASSERT_TRUE(testsupport::spinuntil([&] { return QApplication::focusWidget() == b; }));
            QTest::keyClick(b, w.key);
            EXPECT_EQ(rising * sign(b->value() - middle), w.direction);
        }
    }
}

} // namespace
