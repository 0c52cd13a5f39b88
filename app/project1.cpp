// The program entry: one window on the event loop, the serial port closed until the user opens it
// or the command line asks for it.
#include <QApplication>

#include <cstdio>
#include <variant>

#include "endsignals.h"
#include "eventloop.h"
#include "portdriver.h"
#include "unit1.h"
#include "windowoptions.h"
#include "windowstart.h"

namespace {

// The one place where the window's port is made: a serial port, or a board on the network when
// the port box names one.
std::unique_ptr<quindle::TCommPortDriverBase> makeport() {
    return std::make_unique<TPortDriver>();
}

int runwindow(int& qtargc, char** argv, const quindle::WindowOptions& options) {
    QApplication application(qtargc, argv);
    QApplication::setApplicationName(QStringLiteral("Quindle"));
    {
        TForm1 form(makeport());
        // Ended by a signal, the program closes as by the window's close box.
        quindle::closeonsignals(form);
        quindle::startwindow(form, options);
        form.show();
        QApplication::exec();
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    quindle::chooseeventloop();
    if (argc <= 1) {
        // Without arguments nothing is read, and the toolkit is given none either.
        int qtargc = 1;
        return runwindow(qtargc, argv, {});
    }
    // The command line is read before any display is needed: help, the version and a usage
    // error end the program without one.
    std::variant<quindle::WindowOptions, quindle::CommandLineEnd> parsed;
    {
        QCoreApplication reader(argc, argv);
        parsed = quindle::parsewindowoptions(QCoreApplication::arguments());
    }
    if (const auto* end = std::get_if<quindle::CommandLineEnd>(&parsed)) {
        std::fputs(end->out.toLocal8Bit().constData(), stdout);
        std::fputs(end->err.toLocal8Bit().constData(), stderr);
        return end->status;
    }
    // The toolkit takes its own options out of the arguments it is given.
    return runwindow(argc, argv, std::get<quindle::WindowOptions>(parsed));
}
