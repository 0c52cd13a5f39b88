// The ending signals close the window, carried into the event loop by link/serial's pipe.
#include "endsignals.h"

#include <QPointer>
#include <QWidget>

#include "signalpipe.h"

namespace quindle {

void closeonsignals(QWidget& window) {
    carryendsignals(window, [w = QPointer<QWidget>(&window)] {
        if (w)
            w->close();
    });
}

} // namespace quindle
