// The large scope view, as the screen's context menu and its shortcut reach it.
#include <QAction>
#include <QLocale>
#include <QMenu>
#include <QScreen>

#include "scopeviewwindow.h"
#include "unit1.h"

void TForm1::addscopeviewextras() {
    ScreenMenu->addSeparator();
    auto* open = new QAction(QStringLiteral("Scope view"), this);
    open->setObjectName(QStringLiteral("ScopeViewAction"));
    open->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V));
    open->setShortcutContext(Qt::WindowShortcut);
    addAction(open);
    ScreenMenu->addAction(open);
    connect(open, &QAction::triggered, this, [this] {
        // Made on first use, so a window that never opens the view pays nothing for it.
        auto* view = findChild<quindle::ScopeViewWindow*>(QStringLiteral("ScopeView"));
        if (!view) {
            view = new quindle::ScopeViewWindow(this);
            const auto options = [this, view] {
                quindle::ScopeViewOptions o;
                o.whitescreen = whitescreen;
                o.showtext = showtext;
                o.vcur1 = vcur1;
                o.vcur2 = vcur2;
                o.hcur1 = hcur1;
                o.hcur2 = hcur2;
                o.decimalpoint = QLocale().decimalPoint().toStdString();
                view->setoptions(o);
            };
            // Connected after the window's own handlers, so the fields are already changed.
            for (QSlider* bar : {TrackBar3, TrackBar4, TrackBar5, TrackBar6})
                connect(bar, &QSlider::valueChanged, view, options);
            for (QToolButton* button : {SpeedButton1, SpeedButton3})
                connect(button, &QToolButton::clicked, view, options);
            connect(this, &TForm1::framedrawn, view, &quindle::ScopeViewWindow::takeframe);
            const auto notice = [view](bool lost) {
                view->setlinknotice(lost ? lostnotice() : QString());
            };
            connect(this, &TForm1::devicelostchanged, view, notice);
            notice(devicelost());
            // Beside the main window, inside the screen's free area; the frame's margins are
            // taken as the main window's, since the view has none before it shows.
            if (const QScreen* s = screen()) {
                const QRect outer = frameGeometry(), inner = geometry();
                const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(),
                                     outer.right() - inner.right(),
                                     outer.bottom() - inner.bottom());
                const QRect place = quindle::besidewindow(outer, view->size().grownBy(frame),
                                                          s->availableGeometry());
                view->resize(place.size().shrunkBy(frame));
                view->move(place.topLeft());
            }
            options();
            if (hasframe())
                view->takeframe(lastframe());
        }
        view->show();
        view->raise();
        view->activateWindow();
    });
}
