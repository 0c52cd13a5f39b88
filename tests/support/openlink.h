// Opening the window's link in tests: the tick button, and the box that a good open shows.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QObject>
#include <QTimer>

#include "unit1.h"

namespace testsupport {

// Clicks the open button and closes the "Reset the PIC now." box if the open shows it.
inline void clickopen(TForm1& form) {
    QObject context; // the timer goes with it if no box came
    QTimer::singleShot(0, &context, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            box->accept();
    });
    form.SpeedButton4->click();
}

} // namespace testsupport
