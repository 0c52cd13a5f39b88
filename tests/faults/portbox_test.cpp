// The port box on a real driver: typed device paths, names that are neither item nor path,
// the list of the serial devices present and the completer over them.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QFile>
#include <QLineEdit>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTest>

#include "faultrig.h"

namespace {

using namespace faults;

TEST(PortBox, ATypedDevicePathOpensThatDeviceWithThatCaption) {
    Pty board;
    for (int i = 1; i <= 8; ++i)
        ::unsetenv(("QUINDLE_COM" + std::to_string(i)).c_str());
    Window w;
    const QString path = QString::fromStdString(board.path);
    w.form->ComboBox1->setEditText(path);
    ASSERT_EQ(w.open(), "Reset the PIC now.");
    EXPECT_EQ(w.form->windowTitle(), " Quindle [" + path + "]");
    EXPECT_EQ(w.driver->devicename(), board.path);
    EXPECT_FALSE(w.form->SpeedButton4->isEnabled());
    board.write(text(idle(0x21)));
    ASSERT_TRUE(spinuntil([&] { return w.form->StaticText3->text() == "33"; }));
    EXPECT_EQ(board.drain(), "\x01\x03");
    w.form->SpeedButton5->click();
    EXPECT_EQ(w.form->windowTitle(), " Quindle");
    EXPECT_EQ(w.form->ComboBox1->count(), 8) << "the typed path became no item";
    EXPECT_EQ(w.form->ComboBox1->currentText(), path);
    EXPECT_TRUE(w.errors.isEmpty());
}

// Any other text that names no item fails as before, with its line.
TEST(PortBox, ARelativeNameOpensNothing) {
    Pty board;
    EnvVar com2("QUINDLE_COM2", board.path);
    Window w;
    const std::string relative = board.path.substr(std::string("/dev/").size());
    for (const std::string& typed : {relative, std::string("ttyUSB0"), std::string("COM 2")}) {
        SCOPED_TRACE(typed);
        w.form->ComboBox1->setEditText(QString::fromStdString(typed));
        EXPECT_EQ(w.open(), "") << "no box is shown";
        EXPECT_EQ(w.form->windowTitle(), errorcaption);
        EXPECT_FALSE(w.driver->isopen());
        EXPECT_TRUE(w.form->SpeedButton4->isEnabled());
        EXPECT_EQ(w.driver->lasterror(), "quindle: " + typed +
                                             ": no such port (choose COM1 to COM8, or type a "
                                             "device path such as /dev/ttyUSB0)");
    }
}

QStringList completions(QCompleter* completer) {
    QStringList shown;
    for (int row = 0; row < completer->completionModel()->rowCount(); ++row)
        shown << completer->completionModel()->index(row, 0).data().toString();
    return shown;
}

QStringList items(const QComboBox* box) {
    QStringList all;
    for (int i = 0; i < box->count(); ++i)
        all << box->itemText(i);
    return all;
}

QStringList comnames() {
    return {"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8"};
}

// Devices made for the test, in folders of its own: the completer offers them as the user
// types a path, reads them again when the box is opened, and a chosen one opens.
TEST(PortBox, TheCompleterOffersTheSerialDevicesPresent) {
    Pty board;
    QTemporaryDir dev, sys;
    ASSERT_TRUE(dev.isValid() && sys.isValid());
    ASSERT_TRUE(QDir(dev.path()).mkpath("serial/by-id"));
    const QString byid = dev.path() + "/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K-if00-port0";
    ASSERT_EQ(::symlink(board.path.c_str(), byid.toLocal8Bit().constData()), 0);
    const QString usb = dev.path() + "/ttyUSB0";
    ASSERT_EQ(::symlink(board.path.c_str(), usb.toLocal8Bit().constData()), 0);

    Window w;
    w.form->devicefolders = {dev.path().toStdString(), sys.path().toStdString()};
    EXPECT_EQ(w.form->ComboBox1->count(), 8) << "the devices were read before the list opened";
    QLineEdit* edit = w.form->ComboBox1->lineEdit();
    QCompleter* completer = w.form->ComboBox1->completer();
    ASSERT_NE(completer, nullptr);
    // The line edit takes a completion only while it has the focus, as when the user types.
    w.form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.form.get()));
    edit->setFocus();
    ASSERT_TRUE(spinuntil([&] { return edit->hasFocus(); }));
    edit->clear();
    QTest::keyClicks(edit, dev.path() + "/");
    EXPECT_EQ(completions(completer), (QStringList{byid, usb}));
    EXPECT_TRUE(completer->popup()->isVisible());
    // Every path shows whole, not cut to the width of the box.
    EXPECT_GE(completer->popup()->viewport()->width(), completer->popup()->sizeHintForColumn(0));
    EXPECT_GT(completer->popup()->width(), w.form->ComboBox1->width());

    // A device that appears later is there the next time the box is opened.
    const QString acm = dev.path() + "/ttyACM0";
    ASSERT_EQ(::symlink(board.path.c_str(), acm.toLocal8Bit().constData()), 0);
    completer->popup()->hide();
    w.form->ComboBox1->showPopup();
    w.form->ComboBox1->hidePopup();
    EXPECT_EQ(static_cast<QStringListModel*>(completer->model())->stringList(),
              (QStringList{byid, usb, acm}));
    EXPECT_EQ(items(w.form->ComboBox1), (comnames() + QStringList{byid, usb, acm}))
        << "the eight COM names first, then the devices";

    // Choosing the stable name opens the board through it.
    edit->clear();
    QTest::keyClicks(edit, dev.path() + "/se");
    ASSERT_EQ(completions(completer), QStringList{byid});
    ASSERT_TRUE(completer->popup()->isVisible());
    QTest::keyClick(completer->popup(), Qt::Key_Down);
    QTest::keyClick(completer->popup(), Qt::Key_Return);
    EXPECT_EQ(w.form->ComboBox1->currentText(), byid);
    ASSERT_EQ(w.open(), "Reset the PIC now.");
    EXPECT_EQ(w.form->windowTitle(), " Quindle [" + byid + "]");
    EXPECT_EQ(w.driver->devicename(), byid.toStdString());
}

// Opens the box's list from the keyboard, as the user does, and returns it.
QAbstractItemView* openlist(QComboBox* box) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down, Qt::AltModifier);
    return box->view()->isVisible() ? box->view() : nullptr;
}

// The list holds the eight COM names and, below them, the devices present when it is opened;
// a device chosen from it opens as its path typed would.
TEST(PortBox, TheListShowsTheDevicesPresentBelowTheComNamesAndAChosenOneOpens) {
    Pty board;
    QTemporaryDir dev, sys;
    ASSERT_TRUE(dev.isValid() && sys.isValid());
    ASSERT_TRUE(QDir(dev.path()).mkpath("serial/by-id"));
    Window w;
    w.form->devicefolders = {dev.path().toStdString(), sys.path().toStdString()};
    QComboBox* box = w.form->ComboBox1;
    w.form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.form.get()));
    box->setFocus();
    ASSERT_TRUE(spinuntil([&] { return box->hasFocus(); }));

    // No device: the eight names alone.
    QAbstractItemView* list = openlist(box);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(items(box), comnames());
    box->hidePopup();

    const QString byid = dev.path() + "/serial/by-id/usb-Prolific_Technology_Inc._USB-Serial_"
                                      "Controller_D-if00-port0";
    const QString usb = dev.path() + "/ttyUSB3";
    for (const QString& name : {byid, usb})
        ASSERT_EQ(::symlink(board.path.c_str(), name.toLocal8Bit().constData()), 0);
    list = openlist(box);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(items(box), (comnames() + QStringList{byid, usb}));
    EXPECT_EQ(box->currentText(), "COM2") << "reading the list changed the choice";
    // The longest path shows whole.
    EXPECT_GE(list->viewport()->width(), list->sizeHintForColumn(0));

    // From COM2, seven steps down is the first device.
    for (int i = 0; i < 7; ++i)
        QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(box->currentText(), byid);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(box)->text(QAccessible::Name), byid);
    ASSERT_EQ(w.open(), "Reset the PIC now.");
    EXPECT_EQ(w.form->windowTitle(), " Quindle [" + byid + "]");
    EXPECT_EQ(w.driver->devicename(), byid.toStdString());
    board.write(text(idle(0x21)));
    ASSERT_TRUE(spinuntil([&] { return w.form->StaticText3->text() == "33"; }));
    EXPECT_EQ(board.drain(), "\x01\x03");
    w.form->SpeedButton5->click();

    // A chosen device that has gone leaves the list when it is read again, but stays the
    // box's text: the next open names it in its failure.
    ASSERT_TRUE(QFile::remove(byid));
    w.form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.form.get()));
    box->setFocus();
    ASSERT_TRUE(spinuntil([&] { return box->hasFocus(); }));
    list = openlist(box);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(items(box), (comnames() + QStringList{usb}));
    box->hidePopup();
    EXPECT_EQ(box->currentText(), byid);
    EXPECT_EQ(w.open(), "");
    EXPECT_EQ(w.form->windowTitle(), errorcaption);
    EXPECT_EQ(w.driver->lasterror(),
              "quindle: " + byid.toStdString() + ": cannot open: No such file or directory" +
                  " (no such device; is the adapter plugged in? It is usually /dev/ttyUSB0 or "
                  "/dev/ttyACM0)");
    EXPECT_TRUE(w.errors.isEmpty());
}

} // namespace
