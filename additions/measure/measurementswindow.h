// The Measurements tool window: the last frame's readings as selectable text, with Copy.
#pragma once

#include <QWidget>
#include <vector>

#include "measurementtext.h"

class QPlainTextEdit;
class QPushButton;

namespace quindle {

class MeasurementsWindow : public QWidget {
    Q_OBJECT
public:
    explicit MeasurementsWindow(QWidget* parent);

    // Shows the readings, one "name<TAB>value" line each.
    void setreadings(const std::vector<quindle::Reading>& readings);
    // The text as shown and as Copy puts it on the clipboard.
    QString text() const;
    // Puts the whole text on the clipboard.
    void copy() const;

    QPlainTextEdit* Readings;
    QPushButton* CopyButton;

signals:
    void visibilitychanged(bool visible);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};

} // namespace quindle
