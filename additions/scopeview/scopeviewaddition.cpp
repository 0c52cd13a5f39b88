// The large scope view, as the screen's menu and its shortcut reach it.
#include "scopeviewaddition.h"

#include <QAction>
#include <QKeySequence>
#include <QLocale>
#include <QScreen>
#include <QStringList>
#include <QWidget>

#include "scopeviewwindow.h"

namespace quindle {

ScopeViewAddition::ScopeViewAddition(AdditionHost& host, QMenu& menu)
    : QObject(&host.window()), host_(host) {
    setObjectName(QStringLiteral("ScopeViewAddition"));
    ScopeViewAction =
        host_.addaction(menu, QStringLiteral("Scope view"), "ScopeViewAction",
                        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V), [this] { openview(); });
    // A playback asks for the view to show its frames on.
    connect(&host_, &AdditionHost::viewrequested, this, [this] { openview(); });
}

void ScopeViewAddition::showoptions() {
    const DisplayOptions& d = host_.displayoptions();
    ScopeViewOptions o;
    o.whitescreen = d.whitescreen;
    o.showtext = d.showtext;
    o.vcur1 = d.vcur1;
    o.vcur2 = d.vcur2;
    o.hcur1 = d.hcur1;
    o.hcur2 = d.hcur2;
    o.decimalpoint = QLocale().decimalPoint().toStdString();
    view_->setoptions(o);
}

void ScopeViewAddition::openview() {
    QWidget& window = host_.window();
    if (!view_) {
        view_ = new ScopeViewWindow(&window);
        view_->program = AdditionHost::programtext();
        // The view browses the host's history and shows its average; what it browses is what
        // the other additions act on.
        view_->sethistory(&host_.history());
        view_->setaverager(&host_.averager());
        // The references it adds and draws are the host's, which the measurements compare.
        view_->setreferences(&host_.references());
        connect(view_, &ScopeViewWindow::browsed, &host_, &AdditionHost::browse);
        connect(view_, &ScopeViewWindow::followed, &host_, &AdditionHost::follow);
        connect(view_, &ScopeViewWindow::averagingchosen, &host_, &AdditionHost::setaveraging);
        // Browsing begun elsewhere (the Measurements window's trend) shows here too.
        connect(&host_, &AdditionHost::focuschanged, view_, [this] {
            if (host_.browsing())
                view_->browse(host_.browsed());
            else if (view_->browsing())
                view_->newest();
            view_->setaverager(&host_.averager());
        });
        // The traces of a playback and those of the link do not belong in one persistence.
        connect(&host_, &AdditionHost::playbackchanged, view_,
                [this] { view_->clearpersistence(); });
        connect(&host_, &AdditionHost::optionschanged, view_, [this] { showoptions(); });
        connect(&host_, &AdditionHost::framedrawn, view_, &ScopeViewWindow::takeframe);
        // The lost device first, then what a playback shows instead of the link.
        const auto notice = [this] {
            QStringList lines;
            if (host_.devicelost())
                lines << AdditionHost::lostnotice();
            if (!host_.playbacknotice().isEmpty())
                lines << host_.playbacknotice();
            view_->setlinknotice(lines.join(QLatin1Char('\n')));
        };
        connect(&host_, &AdditionHost::devicelostchanged, view_, notice);
        connect(&host_, &AdditionHost::playbacknoticechanged, view_, notice);
        notice();
        // Beside the main window, inside the screen's free area; the frame's margins are
        // taken as the main window's, since the view has none before it shows.
        if (const QScreen* s = window.screen()) {
            const QRect outer = window.frameGeometry(), inner = window.geometry();
            const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(),
                                 outer.right() - inner.right(), outer.bottom() - inner.bottom());
            const QRect place =
                besidewindow(outer, view_->size().grownBy(frame), s->availableGeometry(), 8,
                             view_->minimumWidth() + frame.left() + frame.right());
            view_->resize(place.size().shrunkBy(frame));
            view_->move(place.topLeft());
        }
        showoptions();
        if (host_.hasframe())
            view_->takeframe(host_.lastframe());
    }
    view_->show();
    view_->raise();
    view_->activateWindow();
}

} // namespace quindle
