// The large scope view, as the screen's menu and its shortcut reach it.
#pragma once

#include <QObject>

#include "host.h"

class QAction;
class QMenu;

namespace quindle {

class ScopeViewWindow;

class ScopeViewAddition : public QObject {
    Q_OBJECT
public:
    ScopeViewAddition(AdditionHost& host, QMenu& menu);

    QAction* ScopeViewAction;

    // Opens the view beside the main window, making it on first use.
    void openview();

private:
    void showoptions();

    AdditionHost& host_;
    // Null until first opened, so a window that never opens the view pays nothing for it.
    ScopeViewWindow* view_ = nullptr;
};

} // namespace quindle
