// The keyboard in a shown, active window: Tab and Shift+Tab walk the focus order, and no key
// changes the version text.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "fakeport.h"
#include "qtprint.h"
#include "unit1.h"

namespace {

class Keyboard : public ::testing::Test {
protected:
    void SetUp() override {
        form = std::make_unique<TForm1>(std::make_unique<FakePort>());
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

} // namespace
