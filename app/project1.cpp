// The program entry: one window on the event loop, the serial port closed until the user opens it.
#include <QApplication>

#include "endsignals.h"
#include "eventloop.h"
#include "portdriver.h"
#include "unit1.h"

int main(int, char** argv) {
    // No argument is read, Qt's own options neither.
    int qtargc = 1;
    quindle::chooseeventloop();
    QApplication application(qtargc, argv);
    QApplication::setApplicationName(QStringLiteral("Quindle"));
    {
        // A serial port, or a board on the network when the port box names one.
        TForm1 form(std::make_unique<TPortDriver>());
        // Ended by a signal, the program closes as by the window's close box.
        quindle::closeonsignals(form);
        form.show();
        QApplication::exec();
    }
    return 0;
}
