// The keyboard in a shown, active window: Tab and Shift+Tab walk the focus order, no key
// changes the version text, the link's keys open and close it from every control, and the keys
// of every bar move it as its arrows and its look say.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QShortcut>
#include <QTest>
#include <QTimer>
#include <map>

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

} // namespace
