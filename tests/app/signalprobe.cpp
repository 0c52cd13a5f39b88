// A test program: the window and driver as the program joins them, opening COM2 by itself.
// It prints "open" once the "Reset the PIC now." box shows, which it closes unless the first
// argument is "box", and "failed" when the port does not open. With a second argument it
// closes the box, starts a session recording into that file and prints "recording".
#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>
#include <cstring>

#include "additions.h"
#include "commportdriver.h"
#include "endsignals.h"
#include "unit1.h"

namespace {

void say(const char* line) {
    std::puts(line);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    int qtargc = 1;
    QApplication application(qtargc, argv);
    QApplication::setApplicationName(QStringLiteral("Quindle"));
    const bool keepbox = argc > 1 && std::strcmp(argv[1], "box") == 0;
    const QString recording = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    {
        TForm1 form(std::make_unique<TCommPortDriver>());
        quindle::closeonsignals(form);
        form.show();
        QTimer::singleShot(0, &form, [&form, keepbox, recording] {
            auto* watch = new QTimer(&form);
            QObject::connect(watch, &QTimer::timeout, watch, [&form, watch, keepbox, recording] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (!box)
                    return;
                watch->stop();
                if (keepbox) {
                    say("open");
                    return;
                }
                box->accept();
                if (recording.isEmpty()) {
                    say("open");
                    return;
                }
                // Once the box's own loop has ended.
                QTimer::singleShot(0, &form, [&form, recording] {
                    form.execsavedialog = [recording](QFileDialog&) {
                        return std::optional<QString>(recording);
                    };
                    const quindle::testsupport::Additions additions(form);
                    additions.recording->RecordSessionAction->trigger();
                    say(additions.recording->RecordSessionAction->isChecked() ? "recording"
                                                                              : "failed");
                });
            });
            watch->start(5);
            form.SpeedButton4->click();
            if (!form.CommPortDriver->isopen())
                say("failed");
        });
        QApplication::exec();
    }
    return 0;
}
