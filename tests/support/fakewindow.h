// The window on a stand-in port with its error reports collected, as the window suites build it.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>

#include "fakeport.h"
#include "unit1.h"

template <class Form = TForm1> class FakeWindow {
public:
    FakeWindow() {
        auto p = std::make_unique<FakePort>();
        port = p.get();
        form = std::make_unique<Form>(std::move(p));
        form->reporterror = [this](const QString& m) { errors << m; };
    }
    FakeWindow(const FakeWindow&) = delete;
    FakeWindow& operator=(const FakeWindow&) = delete;

    FakePort* port = nullptr; // owned by the window
    QStringList errors;       // the error boxes the window would have shown
    // Last, so that the window goes first and never reports into a list that has gone.
    std::unique_ptr<Form> form;
};
