// The Measurements tool window: the last frame's readings and their statistics as selectable
// text, with Copy and Reset.
#pragma once

#include <QWidget>
#include <string_view>
#include <vector>

#include "measurementtext.h"

class QPlainTextEdit;
class QPushButton;

namespace quindle {

class MeasurementsWindow : public QWidget {
    Q_OBJECT
public:
    explicit MeasurementsWindow(QWidget* parent);

    // Shows the readings, one "name<TAB>value" line each, with the statistics after the values.
    void setreadings(const std::vector<quindle::Reading>& readings,
                     const quindle::ReadingStatistics& statistics,
                     std::string_view decimalseparator);
    // The text as shown and as Copy puts it on the clipboard.
    QString text() const;
    // Puts the whole text on the clipboard.
    void copy() const;

    QPlainTextEdit* Readings;
    QPushButton* CopyButton;
    QPushButton* ResetButton;

signals:
    // The Reset button: the statistics start again from the next frame.
    void resetrequested();
    void visibilitychanged(bool visible);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};

} // namespace quindle
