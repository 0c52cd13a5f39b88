// The event loop the program runs on.
#include "eventloop.h"

#include <QByteArray>
#include <QtGlobal>

namespace quindle {

void chooseeventloop() {
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
}

} // namespace quindle
