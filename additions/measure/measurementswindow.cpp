// The Measurements tool window.
#include "measurementswindow.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace quindle {

MeasurementsWindow::MeasurementsWindow(QWidget* parent) : QWidget(parent, Qt::Tool) {
    setObjectName(QStringLiteral("MeasurementsWindow"));
    setWindowTitle(QStringLiteral("Measurements"));
    setAccessibleName(QStringLiteral("Measurements"));
    Readings = new QPlainTextEdit(this);
    Readings->setObjectName(QStringLiteral("Readings"));
    Readings->setAccessibleName(QStringLiteral("Readings"));
    Readings->setReadOnly(true);
    Readings->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    Readings->setLineWrapMode(QPlainTextEdit::NoWrap);
    // One tab stop wide enough for the widest name and the widest statistic, so the columns
    // line up.
    Readings->setTabStopDistance(
        std::max(fontMetrics().horizontalAdvance(QStringLiteral("Strongest line  ")),
                 fontMetrics().horizontalAdvance(QStringLiteral("mean -437.5 mV  "))));
    CopyButton = new QPushButton(QStringLiteral("Copy"), this);
    CopyButton->setObjectName(QStringLiteral("CopyButton"));
    CopyButton->setToolTip(QStringLiteral("Copy the readings as text"));
    connect(CopyButton, &QPushButton::clicked, this, &MeasurementsWindow::copy);
    ResetButton = new QPushButton(QStringLiteral("Reset"), this);
    ResetButton->setObjectName(QStringLiteral("ResetButton"));
    ResetButton->setToolTip(QStringLiteral("Start the statistics again"));
    connect(ResetButton, &QPushButton::clicked, this, &MeasurementsWindow::resetrequested);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ResetButton);
    buttons->addWidget(CopyButton);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(Readings);
    layout->addLayout(buttons);
    // Wide enough for the statistics' five columns after the value.
    resize(800, 360);
}

void MeasurementsWindow::setreadings(const std::vector<quindle::Reading>& readings,
                                     const quindle::ReadingStatistics& statistics,
                                     std::string_view decimalseparator) {
    const QString text =
        QString::fromStdString(quindle::readingstext(readings, statistics, decimalseparator))
            .chopped(1);
    // Keeps a selection the user is making when the text is the same.
    if (text != Readings->toPlainText())
        Readings->setPlainText(text);
}

QString MeasurementsWindow::text() const {
    return Readings->toPlainText();
}

void MeasurementsWindow::copy() const {
    QGuiApplication::clipboard()->setText(text() + QLatin1Char('\n'));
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
