// Copy of the screen, its PNG and the frame's CSV, as the screen's menu and shortcuts reach them.
#pragma once

#include <QObject>

#include "host.h"

class QAction;
class QMenu;

namespace quindle {

class ExportAddition : public QObject {
    Q_OBJECT
public:
    ExportAddition(AdditionHost& host, QMenu& menu);

    QAction* CopyScreenAction;
    QAction* SavePngAction;
    QAction* ExportCsvAction;

    void copyscreen();
    void savepng();
    void exportcsv();

private:
    AdditionHost& host_;
};

} // namespace quindle
