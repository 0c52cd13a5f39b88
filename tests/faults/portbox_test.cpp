// The port box on a real driver: typed device paths, names that are neither item nor path,
// and the completer over the serial devices present.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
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

    // A device that appears later is there the next time the box is opened.
    const QString acm = dev.path() + "/ttyACM0";
    ASSERT_EQ(::symlink(board.path.c_str(), acm.toLocal8Bit().constData()), 0);
    completer->popup()->hide();
    w.form->ComboBox1->showPopup();
    w.form->ComboBox1->hidePopup();
    EXPECT_EQ(static_cast<QStringListModel*>(completer->model())->stringList(),
              (QStringList{byid, usb, acm}));
    EXPECT_EQ(w.form->ComboBox1->count(), 8) << "the items stay the eight COM names";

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

} // namespace
