// Paces a window's repaints while frames come faster than a display shows them.
#include "repaintpacer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <algorithm>

namespace quindle {

RepaintPacer::RepaintPacer(QWidget* window, int intervalms)
    : QObject(window), window_(window), intervalms_(intervalms) {
    resume_.setSingleShot(true);
    resume_.setTimerType(Qt::PreciseTimer);
    connect(&resume_, &QTimer::timeout, this, &RepaintPacer::resume);
    window->installEventFilter(this);
}

bool RepaintPacer::eventFilter(QObject* watched, QEvent* event) {
    // Qt asks a window for its repaint with one update request and sends no other until that
    // one has run, so holding it back holds every change made meanwhile.
    if (watched != window_ || event->type() != QEvent::UpdateRequest || !framewaiting_)
        return false;
    const qint64 elapsed = sinceframe_.isValid() ? sinceframe_.elapsed() : intervalms_;
    if (!resuming_ && elapsed < intervalms_) {
        ++held_;
        if (!resume_.isActive())
            resume_.start(int(intervalms_ - elapsed));
        return true;
    }
    framewaiting_ = false;
    ++framerepaints_;
    sinceframe_.start();
    return false;
}

void RepaintPacer::setinterval(int intervalms) {
    intervalms_ = intervalms;
    if (resume_.isActive()) {
        const qint64 left = intervalms_ - sinceframe_.elapsed();
        resume_.start(int(std::max<qint64>(left, 0)));
    }
}

void RepaintPacer::resume() {
    if (!framewaiting_)
        return;
    resuming_ = true;
    QEvent request(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(window_, &request);
    resuming_ = false;
}

} // namespace quindle
