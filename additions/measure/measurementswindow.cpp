// The Measurements tool window.
#include "measurementswindow.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

namespace quindle {

// Builds the tool window and moves data one way through it: callers push in the readings and the
// source line, the widgets show them, and signals carry the Reset click, the choice of trend and
// the window's showing and hiding back out. Nothing is measured here. The widgets themselves hold
// the state: the text, the source and the trend's quantity are read back from the view, the label
// and the combo box, so there is no second copy to keep in step.
MeasurementsWindow::MeasurementsWindow(QWidget* parent) : QWidget(parent, Qt::Tool) {
    setObjectName(QStringLiteral("MeasurementsWindow"));
    setWindowTitle(QStringLiteral("Measurements"));
    setAccessibleName(QStringLiteral("Measurements"));
    SourceLabel = new QLabel(QStringLiteral("Newest frame"), this);
    SourceLabel->setObjectName(QStringLiteral("SourceLabel"));
    SourceLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Readings = new ReadingsView(this);
    Readings->setObjectName(QStringLiteral("Readings"));
    Readings->setAccessibleName(QStringLiteral("Readings"));
    // One tab stop wide enough for the widest name and the widest statistic, so the columns
    // line up.
    Readings->settabstop(
        std::max(fontMetrics().horizontalAdvance(QStringLiteral("Strongest line  ")),
                 fontMetrics().horizontalAdvance(QStringLiteral("mean -437.5 mV  "))));
    ReadingsArea = new QScrollArea(this);
    ReadingsArea->setObjectName(QStringLiteral("ReadingsArea"));
    ReadingsArea->setBackgroundRole(QPalette::Base);
    // The view is stretched to fill a larger area, while its own minimum size, set from its
    // content, brings up the scroll bars in a smaller one.
    ReadingsArea->setWidgetResizable(true);
    ReadingsArea->setWidget(Readings);
    TrendLabel = new QLabel(QStringLiteral("&Trend of"), this);
    TrendLabel->setObjectName(QStringLiteral("TrendLabel"));
    TrendCombo = new QComboBox(this);
    TrendCombo->setObjectName(QStringLiteral("TrendCombo"));
    TrendCombo->setAccessibleName(QStringLiteral("Trend of"));
    // A label takes no typing, so its Alt+T goes to the buddy, the combo box.
    TrendLabel->setBuddy(TrendCombo);
    // Each item is added at the index equal to its quantity's number and also carries that number
    // as data. The index is used to choose the first item below, the data to read the choice back.
    for (std::size_t i = 0; i < quantities; ++i) {
        const std::string_view name = quantityname(Quantity(i));
        TrendCombo->addItem(QString::fromUtf8(name.data(), qsizetype(name.size())), int(i));
    }
    // The mean reads a drift of the signal, the commonest thing to watch over many frames.
    TrendCombo->setCurrentIndex(int(Quantity::mean));
    Trend = new TrendStrip(this);
    // The connection below does not exist yet when the first index is set, so the strip gets its
    // quantity by hand and no trendquantitychanged goes out during construction.
    Trend->setquantity(Quantity::mean);
    connect(TrendCombo, &QComboBox::currentIndexChanged, this, [this] {
        // The strip changes before the signal goes out, so a receiver finds the strip and the
        // combo box agreeing.
        Trend->setquantity(trendquantity());
        emit trendquantitychanged();
    });
    CopyButton = new QPushButton(QStringLiteral("Copy"), this);
    CopyButton->setObjectName(QStringLiteral("CopyButton"));
    CopyButton->setToolTip(QStringLiteral("Copy the readings as text"));
    connect(CopyButton, &QPushButton::clicked, this, &MeasurementsWindow::copy);
    ResetButton = new QPushButton(QStringLiteral("Reset"), this);
    ResetButton->setObjectName(QStringLiteral("ResetButton"));
    ResetButton->setToolTip(QStringLiteral("Start the statistics again"));
    // The click is only passed on: the statistics are kept by the caller, not by this window.
    connect(ResetButton, &QPushButton::clicked, this, &MeasurementsWindow::resetrequested);

    auto* trendrow = new QHBoxLayout;
    trendrow->addWidget(TrendLabel);
    trendrow->addWidget(TrendCombo);
    trendrow->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ResetButton);
    buttons->addWidget(CopyButton);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(SourceLabel);
    layout->addWidget(ReadingsArea, 1);
    layout->addLayout(trendrow);
    layout->addWidget(Trend);
    layout->addLayout(buttons);
    // Wide enough for the statistics' five columns after the value, and tall enough for the
    // readings above the trend.
    resize(800, 500);
}

void MeasurementsWindow::setreadings(const std::vector<quindle::Reading>& readings,
                                     const quindle::ReadingStatistics& statistics,
                                     std::string_view decimalseparator) {
    // readingstext ends every line with a newline, and the view would show the last one as an
    // empty line, so it is cut off. This needs at least one reading, as chopped(1) may not be used
    // on an empty text.
    Readings->settext(
        QString::fromStdString(quindle::readingstext(readings, statistics, decimalseparator))
            .chopped(1));
}

void MeasurementsWindow::setsource(const QString& source) {
    // The same source set again leaves the label as it is, along with any text selected in it.
    if (source != SourceLabel->text())
        SourceLabel->setText(source);
}

QString MeasurementsWindow::text() const {
    return Readings->text();
}

// The last newline, cut off in setreadings, is put back, so one reading copies as "Newest
// frame\nMean\t1.000 V\n".
QString MeasurementsWindow::copytext() const {
    // Readings copied out of the window still say whether they were of an average or of a
    // frame from the history.
    return SourceLabel->text() + QLatin1Char('\n') + text() + QLatin1Char('\n');
}

void MeasurementsWindow::copy() const {
    QGuiApplication::clipboard()->setText(copytext());
}

Quantity MeasurementsWindow::trendquantity() const {
    return Quantity(TrendCombo->currentData().toInt());
}

void MeasurementsWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    emit visibilitychanged(true);
}

void MeasurementsWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    emit visibilitychanged(false);
}

} // namespace quindle
