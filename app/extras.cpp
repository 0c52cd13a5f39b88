// The screen's context menu and the frame record that the additions beyond the window share.
#include <QMenu>

#include "unit1.h"

void TForm1::createextras() {
    // Right mouse button on the screen; the window's specified controls are left as they are.
    ScreenMenu = new QMenu(this);
    ScreenMenu->setObjectName(QStringLiteral("ScreenMenu"));
    Image1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Image1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { ScreenMenu->popup(Image1->mapToGlobal(at)); });
    addmeasurementextras();
    addscopeviewextras();
}

void TForm1::publishframe() {
    lastframe_.samples = samples;
    lastframe_.vrange = capturevrange();
    lastframe_.timebase = capturetimebase();
    lastframe_.triglevel = triglevel;
    lastframe_.captured = std::chrono::system_clock::now();
    lastframe_.port = linkport_.toStdString();
    ++lastframe_.number;
    emit framedrawn(lastframe_);
}
