// The Measurements tool window: what it measures, the readings and their statistics as
// selectable text, the trend of one reading over the history, with Copy and Reset.
#pragma once

#include <QWidget>
#include <string_view>
#include <vector>

#include "measurementtext.h"
#include "readingsview.h"
#include "trendstrip.h"

class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;

namespace quindle {

class MeasurementsWindow : public QWidget {
    Q_OBJECT
public:
    explicit MeasurementsWindow(QWidget* parent);

    // Shows the readings, one "name<TAB>value" line each, with the statistics after the values.
    void setreadings(const std::vector<quindle::Reading>& readings,
                     const quindle::ReadingStatistics& statistics,
                     std::string_view decimalseparator);
    // The line above the readings that says what they are of: "Newest frame", "Averaged: avg
    // 64/64", "Recalled frame 1234 of the history".
    void setsource(const QString& source);
    // The readings' text as shown.
    QString text() const;
    // What Copy puts on the clipboard: the source line, then the readings' text.
    QString copytext() const;
    // Puts the whole text on the clipboard.
    void copy() const;

    // The numeric reading of the trend strip, as the combo box has it.
    Quantity trendquantity() const;

    QLabel* SourceLabel;
    ReadingsView* Readings;
    QScrollArea* ReadingsArea;
    QLabel* TrendLabel;
    QComboBox* TrendCombo;
    TrendStrip* Trend;
    QPushButton* CopyButton;
    QPushButton* ResetButton;

signals:
    // The Reset button: the statistics start again from the next frame.
    void resetrequested();
    // The combo box chose another reading for the trend.
    void trendquantitychanged();
    void visibilitychanged(bool visible);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};

} // namespace quindle
