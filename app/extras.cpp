// The screen's context menu and the frame record that the additions beyond the window share.
#include <QContextMenuEvent>
#include <QMenu>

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

void TForm1::createextras() {
    // Right mouse button on the screen; the window's specified controls are left as they are.
    ScreenMenu = new QMenu(this);
    ScreenMenu->setObjectName(QStringLiteral("ScreenMenu"));
    Image1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Image1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { ScreenMenu->popup(Image1->mapToGlobal(at)); });
    installEventFilter(new MenuKey(*this));
    addmeasurementextras();
    addscopeviewextras();
}

void TForm1::publishframe() {
    lastframe_.samples = samples;
    lastframe_.vrange = capturevrange();
    lastframe_.timebase = capturetimebase();
    lastframe_.triglevel = triglevel;
    lastframe_.captured = std::chrono::system_clock::now();
    lastframe_.port = framesport_;
    ++lastframe_.number;
    emit framedrawn(lastframe_);
}
