// The screen's context menu, the menu key and the shortcuts of the additions.
#include "additionswindow.h"

namespace {

using quindle::testsupport::AdditionsWindow;
using quindle::testsupport::readall;
using quindle::testsupport::wrongpixels;
using ::testsupport::spinuntil;

TEST_F(AdditionsWindow, TheMenuListsTheEntriesFirstAndTheExportsWaitForAFrame) {
    QStringList texts;
    for (QAction* a : form->ScreenMenu->actions())
        if (!a->isSeparator())
            texts << a->text();
    const QStringList mine{QStringLiteral("Measurements"),
                           QStringLiteral("Record measurements as CSV\u2026"),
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
TEST_F(AdditionsWindow, TheMenuKeyOpensTheScreenMenuUnlessTheFocusedControlHasItsOwn) {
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
TEST_F(AdditionsWindow, ShortcutsWorkAnywhereAndLeaveTheFocusedControlsKeys) {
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
    EXPECT_EQ(form->findChild<quindle::MeasurementsWindow*>(), nullptr) << "built at start-up";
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

} // namespace
