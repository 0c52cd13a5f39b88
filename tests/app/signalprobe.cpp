// A test program: the window and driver as the program joins them, opening COM2 by itself.
// It prints "open" once the "Reset the PIC now." box shows, which it closes unless the first
// argument is "box", and "failed" when the port does not open.
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>
#include <cstring>

#include "commportdriver.h"
#include "endsignals.h"
#include "unit1.h"

int main(int argc, char** argv) {
    int qtargc = 1;
    QApplication application(qtargc, argv);
    QApplication::setApplicationName(QStringLiteral("Quindle"));
    const bool keepbox = argc > 1 && std::strcmp(argv[1], "box") == 0;
    {
        TForm1 form(std::make_unique<TCommPortDriver>());
        quindle::closeonsignals(form);
        form.show();
        QTimer::singleShot(0, &form, [&form, keepbox] {
            auto* watch = new QTimer(&form);
            QObject::connect(watch, &QTimer::timeout, watch, [watch, keepbox] {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                    watch->stop();
                    std::puts("open");
                    std::fflush(stdout);
                    if (!keepbox)
                        box->accept();
                }
            });
            watch->start(5);
            form.SpeedButton4->click();
            if (!form.CommPortDriver->isopen()) {
                std::puts("failed");
                std::fflush(stdout);
            }
        });
        QApplication::exec();
    }
    return 0;
}
