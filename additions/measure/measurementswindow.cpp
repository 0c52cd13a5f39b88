// The Measurements tool window.
#include "measurementswindow.h"

#include <QClipboard>
#include <QComboBox>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>

namespace quindle {

MeasurementsWindow::MeasurementsWindow(QWidget* parent) : QWidget(parent, Qt::Tool) {
    setObjectName(QStringLiteral("MeasurementsWindow"));
    setWindowTitle(QStringLiteral("Measurements"));
    setAccessibleName(QStringLiteral("Measurements"));
    SourceLabel = new QLabel(QStringLiteral("Newest frame"), this);
    SourceLabel->setObjectName(QStringLiteral("SourceLabel"));
    SourceLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Readings = new QPlainTextEdit(this);
    Readings->setObjectName(QStringLiteral("Readings"));
    Readings->setAccessibleName(QStringLiteral("Readings"));
    Readings->setReadOnly(true);
    Readings->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    Readings->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The text is replaced line by line at every frame; nobody undoes a reading.
    Readings->setUndoRedoEnabled(false);
    // One tab stop wide enough for the widest name and the widest statistic, so the columns
    // line up.
    Readings->setTabStopDistance(
        std::max(fontMetrics().horizontalAdvance(QStringLiteral("Strongest line  ")),
                 fontMetrics().horizontalAdvance(QStringLiteral("mean -437.5 mV  "))));
    TrendLabel = new QLabel(QStringLiteral("&Trend of"), this);
    TrendLabel->setObjectName(QStringLiteral("TrendLabel"));
    TrendCombo = new QComboBox(this);
    TrendCombo->setObjectName(QStringLiteral("TrendCombo"));
    TrendCombo->setAccessibleName(QStringLiteral("Trend of"));
    TrendLabel->setBuddy(TrendCombo);
    for (std::size_t i = 0; i < quantities; ++i) {
        const std::string_view name = quantityname(Quantity(i));
        TrendCombo->addItem(QString::fromUtf8(name.data(), qsizetype(name.size())), int(i));
    }
    // The mean reads a drift of the signal, the commonest thing to watch over many frames.
    TrendCombo->setCurrentIndex(int(Quantity::mean));
    Trend = new TrendStrip(this);
    Trend->setquantity(Quantity::mean);
    connect(TrendCombo, &QComboBox::currentIndexChanged, this, [this] {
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
    layout->addWidget(Readings, 1);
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
    const QString text =
        QString::fromStdString(quindle::readingstext(readings, statistics, decimalseparator))
            .chopped(1);
    if (text == shown_)
        return;
    // Only the characters that changed are replaced, line by line: the text edit lays out and
    // paints again only those lines, where setting the whole text lays out every line at every
    // frame. A selection the user is making keeps where it is. The document keeps what was
    // replaced until it is set whole, so that is done once the replaced characters reach the
    // text's own length: the document then holds at most twice the text, a few kilobytes.
    const QStringList now = text.split(QLatin1Char('\n'));
    const QStringList before = shown_.split(QLatin1Char('\n'));
    QTextDocument* document = Readings->document();
    if (shown_.isNull() || now.size() != before.size() || document->blockCount() != now.size() ||
        replaced_ > text.size()) {
        // The same lines set whole keep the selection where it was.
        const bool same = !shown_.isNull() && now.size() == before.size();
        // As numbers: a cursor follows the text it is in, and that goes.
        const int anchor = Readings->textCursor().anchor();
        const int position = Readings->textCursor().position();
        Readings->setPlainText(text);
        replaced_ = 0;
        if (same) {
            const int end = int(text.size());
            QTextCursor again(document);
            again.setPosition(std::min(anchor, end));
            again.setPosition(std::min(position, end), QTextCursor::KeepAnchor);
            Readings->setTextCursor(again);
        }
    } else {
        // One edit block for all the changes: a cursor that replaces text works out where its
        // new position lies on the screen, which shapes its line once more, and inside a block
        // that is left to the block's end, once for all the lines.
        QTextCursor block(document);
        block.beginEditBlock();
        for (qsizetype i = 0; i < now.size(); ++i) {
            const QString &a = before[i], &b = now[i];
            if (a == b)
                continue;
            qsizetype head = 0;
            while (head < a.size() && head < b.size() && a[head] == b[head])
                ++head;
            qsizetype tail = 0;
            while (tail < a.size() - head && tail < b.size() - head &&
                   a[a.size() - 1 - tail] == b[b.size() - 1 - tail])
                ++tail;
            const int start = document->findBlockByNumber(int(i)).position() + int(head);
            QTextCursor change(document);
            change.setPosition(start);
            change.setPosition(start + int(a.size() - head - tail), QTextCursor::KeepAnchor);
            change.insertText(b.mid(head, b.size() - head - tail));
            replaced_ += a.size() - head - tail;
        }
        block.endEditBlock();
    }
    shown_ = text;
}

void MeasurementsWindow::setsource(const QString& source) {
    if (source != SourceLabel->text())
        SourceLabel->setText(source);
}

QString MeasurementsWindow::text() const {
    return Readings->toPlainText();
}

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
