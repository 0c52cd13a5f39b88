// The trend strip of the Measurements window: one reading over the history, to browse it by.
#pragma once

#include <QWidget>
#include <cstdint>
#include <optional>
#include <string>

#include "framehistory.h"
#include "trend.h"

namespace quindle {

class TrendStrip : public QWidget {
    Q_OBJECT
public:
    explicit TrendStrip(QWidget* parent);

    // The reading drawn; another one is measured over the history at the next setframes.
    void setquantity(Quantity quantity);
    Quantity quantity() const { return series_.quantity(); }
    // Follows the history and marks the frame of number browsed (0 marks none), then draws
    // again; values read with the decimal separator given.
    void setframes(const FrameHistory& history, std::uint64_t browsed,
                   const std::string& decimalseparator);

    // Forgets the series until the next setframes.
    void clear();

    const TrendSeries& series() const { return series_; }
    // The position marked, if the series holds the browsed frame.
    std::optional<std::size_t> marked() const { return marked_; }
    // Where the plot lies now, in the strip's coordinates.
    QRectF plot() const;

    QSize sizeHint() const override;

signals:
    // A click, a drag or a key chose the frame of this number.
    void browserequested(std::uint64_t number);
    // The End key: back to the newest frame.
    void followrequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void browseat(double x);
    void browseto(std::size_t position);
    void describe();

    TrendSeries series_;
    std::optional<std::size_t> marked_;
    std::string separator_ = ".";
};

} // namespace quindle
