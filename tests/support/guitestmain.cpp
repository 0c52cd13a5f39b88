// Test main for window tests: a QApplication on the offscreen platform.
#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    // The event loop the program runs on (app/eventloop.h).
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
    // Serial ports opened by the tests, and by the programs they start, take their lock files
    // in a folder of this run, never in the machine's own.
    QTemporaryDir locks(QDir::tempPath() + QStringLiteral("/quindle-locks-XXXXXX"));
    if (qgetenv("QUINDLE_LOCK_DIR").isEmpty())
        qputenv("QUINDLE_LOCK_DIR", locks.path().toLocal8Bit());
    // Qt keeps the file dialog's history in the user's configuration: each run keeps its own,
    // so no earlier run, and nothing of the user's, changes where a dialog opens.
    QTemporaryDir config(QDir::tempPath() + QStringLiteral("/quindle-config-XXXXXX"));
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QApplication app(argc, argv);
    // A message box that closes must not end the test run.
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
