// The screen's context menu, the menu key, and the one list of the additions in menu order.
#include <QContextMenuEvent>
#include <QMenu>

#include "exportaddition.h"
#include "measureaddition.h"
#include "playbackaddition.h"
#include "recordingaddition.h"
#include "scopeviewaddition.h"
#include "unit1.h"

namespace {

// The menu key opens the screen's menu when the focused control has no menu of its own: the
// key's context menu event then reaches the window. The port box and the memo keep theirs.
class MenuKey : public QObject {
public:
    MenuKey(TForm1& form) : QObject(&form), form_(form) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &form_ && event->type() == QEvent::ContextMenu &&
            static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard) {
            form_.ScreenMenu->popup(form_.Image1->mapToGlobal(form_.Image1->rect().center()));
            return true;
        }
        return false;
    }

private:
    TForm1& form_;
};

} // namespace

void TForm1::createadditions() {
    // Right mouse button on the screen; the window's specified controls are left as they are.
    ScreenMenu = new QMenu(this);
    ScreenMenu->setObjectName(QStringLiteral("ScreenMenu"));
    Image1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Image1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { ScreenMenu->popup(Image1->mapToGlobal(at)); });
    installEventFilter(new MenuKey(*this));

    // The additions, in the order of their entries; each adds its own and knows only the host.
    new quindle::MeasureAddition(*Host, *ScreenMenu);
    ScreenMenu->addSeparator();
    new quindle::ExportAddition(*Host, *ScreenMenu);
    ScreenMenu->addSeparator();
    new quindle::RecordingAddition(*Host, *ScreenMenu);
    new quindle::PlaybackAddition(*Host, *ScreenMenu);
    ScreenMenu->addSeparator();
    new quindle::ScopeViewAddition(*Host, *ScreenMenu);
}
