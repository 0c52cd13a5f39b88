// The large scope view's window: the picture, its three hold buttons, save and copy.
#include "scopeviewwindow.h"

#include <QAccessible>
#include <QButtonGroup>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "savefolder.h"

#include "savefile.h"

namespace quindle {

namespace {

const QString pngfilter = QStringLiteral("PNG pictures (*.png)");
const QString svgfilter = QStringLiteral("SVG drawings (*.svg)");

// The suffix a name filter such as "SVG drawings (*.svg)" gives, "svg".
QString filtersuffix(const QString& filter) {
    const qsizetype star = filter.indexOf(QLatin1String("*."));
    if (star < 0)
        return {};
    qsizetype end = star + 2;
    while (end < filter.size() && filter[end].isLetterOrNumber())
        ++end;
    return filter.mid(star + 2, end - star - 2);
}

} // namespace

QRect besidewindow(const QRect& anchor, QSize frame, const QRect& available, int gap,
                   int minwidth) {
    QSize size = frame.boundedTo(available.size());
    const int top =
        std::clamp(anchor.top(), available.top(), available.bottom() + 1 - size.height());
    const int right = anchor.right() + 1 + gap, left = anchor.left() - gap - size.width();
    // The room beside the anchor on either side, the gap kept.
    const int roomright = available.right() - anchor.right() - gap;
    const int roomleft = anchor.left() - available.left() - gap;
    int x;
    if (right + size.width() <= available.right() + 1)
        x = right;
    else if (left >= available.left())
        x = left;
    else if (minwidth > 0 && std::max(roomright, roomleft) >= minwidth) {
        // Narrower, but beside: the main window's controls stay in sight.
        size.setWidth(std::max(roomright, roomleft));
        x = roomright >= roomleft ? right : anchor.left() - gap - size.width();
    } else if (available.right() - anchor.right() >= anchor.left() - available.left())
        x = available.right() + 1 - size.width();
    else
        x = available.left();
    return {QPoint(x, top), size};
}

QString withsuffix(const QString& filename, const QString& filter) {
    const QString suffix = filtersuffix(filter);
    const qsizetype slash = filename.lastIndexOf(QLatin1Char('/'));
    const QString base = filename.mid(slash + 1);
    if (suffix.isEmpty() || base.isEmpty() || base.indexOf(QLatin1Char('.'), 1) > 0)
        return filename;
    return filename + QLatin1Char('.') + suffix;
}

ScopeViewCanvas::ScopeViewCanvas(QWidget* parent) : QWidget(parent) {
    // Every pixel is painted, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
}

void ScopeViewCanvas::paintEvent(QPaintEvent* event) {
    ++paints;
    lastpainted = event->rect();
    QPainter painter(this);
    if (draw)
        draw(painter, QSizeF(size()));
}

ScopeViewWindow::ScopeViewWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("ScopeView"));
    setWindowTitle(QStringLiteral("Scope view"));
    setMinimumSize(320, 240);
    resize(800, 560);

    canvas_ = new ScopeViewCanvas(this);
    canvas_->setObjectName(QStringLiteral("ScopeViewCanvas"));
    canvas_->setAccessibleName(QStringLiteral("Scope view picture"));
    canvas_->draw = [this](QPainter& painter, QSizeF size) {
        // A new frame of the same settings repaints the trace over the kept backdrop.
        texts_ = backdrop_.paint(painter, size, shown_, options_);
    };

    const auto button = [this](const char* name, const QString& text, const QString& tip) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(tip);
        // The keys belong to the view, so a button never takes Space for itself.
        b->setFocusPolicy(Qt::NoFocus);
        // The style's usual width is wider than five buttons fit in the smallest window; the
        // text with its margins and frame is as narrow as a button may get.
        const int frame = b->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b) +
                          b->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b);
        b->setMinimumWidth(b->fontMetrics().horizontalAdvance(text) + 2 * frame);
        return b;
    };
    RunButton = button("RunButton", QStringLiteral("Run"), QStringLiteral("Follow every frame"));
    StopButton =
        button("StopButton", QStringLiteral("Stop"), QStringLiteral("Hold the frame shown"));
    SingleButton = button("SingleButton", QStringLiteral("Single"),
                          QStringLiteral("Show the next frame and hold it"));
    SaveButton = button("SaveButton", QStringLiteral("Save..."),
                        QStringLiteral("Save the picture as PNG or SVG"));
    CopyButton = button("CopyButton", QStringLiteral("Copy"),
                        QStringLiteral("Copy the picture to the clipboard"));
    // Run, Stop and Single show which of them holds: one of them is always down.
    auto* modes = new QButtonGroup(this);
    for (QPushButton* b : {RunButton, StopButton, SingleButton}) {
        b->setCheckable(true);
        modes->addButton(b);
    }
    StateLabel = new QLabel(this);
    StateLabel->setObjectName(QStringLiteral("StateLabel"));
    CountLabel = new QLabel(this);
    CountLabel->setObjectName(QStringLiteral("CountLabel"));
    LinkLabel = new QLabel(this);
    LinkLabel->setObjectName(QStringLiteral("LinkLabel"));
    LinkLabel->hide();

    // The buttons on one row and the status line under them, so that every text shows in the
    // smallest window.
    auto* bar = new QHBoxLayout;
    for (QPushButton* b : {RunButton, StopButton, SingleButton})
        bar->addWidget(b);
    bar->addStretch(1);
    bar->addWidget(SaveButton);
    bar->addWidget(CopyButton);
    auto* status = new QHBoxLayout;
    status->addWidget(StateLabel);
    status->addSpacing(12);
    status->addWidget(CountLabel);
    status->addStretch(1);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 4);
    column->addWidget(canvas_, 1);
    column->addLayout(bar);
    column->addLayout(status);
    column->addWidget(LinkLabel);

    execsavedialog = [](QFileDialog& dialog) -> std::optional<QString> {
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().constFirst();
    };

    connect(RunButton, &QPushButton::clicked, this, &ScopeViewWindow::run);
    connect(StopButton, &QPushButton::clicked, this, &ScopeViewWindow::stop);
    connect(SingleButton, &QPushButton::clicked, this, &ScopeViewWindow::single);
    connect(SaveButton, &QPushButton::clicked, this, &ScopeViewWindow::save);
    connect(CopyButton, &QPushButton::clicked, this, &ScopeViewWindow::copypicture);

    repaint_.setSingleShot(true);
    repaint_.setInterval(repaintdelay);
    connect(&repaint_, &QTimer::timeout, this, &ScopeViewWindow::refresh);
    canvas_->setFocus();
    showmode();
    refresh();
}

void ScopeViewWindow::takeframe(const FrameRecord& frame) {
    latest_ = frame;
    switch (mode_) {
    case Mode::run:
        shown_ = frame;
        break;
    case Mode::single:
        shown_ = frame;
        mode_ = Mode::stop;
        since_ = 0;
        showmode();
        break;
    case Mode::stop:
        // Only the count changes; the held picture is not painted again.
        ++since_;
        schedule(false);
        return;
    }
    schedule();
}

void ScopeViewWindow::setoptions(const ScopeViewOptions& options) {
    options_ = options;
    schedule();
}

void ScopeViewWindow::setlinknotice(const QString& text) {
    LinkLabel->setText(text);
    LinkLabel->setVisible(!text.isEmpty());
}

void ScopeViewWindow::run() {
    mode_ = Mode::run;
    since_ = 0;
    // What arrived while held shows at once, not only with the next frame.
    shown_ = latest_;
    showmode();
    schedule();
}

void ScopeViewWindow::stop() {
    if (mode_ == Mode::stop)
        return;
    mode_ = Mode::stop;
    since_ = 0;
    showmode();
    schedule(false);
}

void ScopeViewWindow::single() {
    mode_ = Mode::single;
    since_ = 0;
    showmode();
    schedule(false);
}

void ScopeViewWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
        mode_ == Mode::run ? stop() : run();
        return;
    }
    if (event->key() == Qt::Key_S && event->modifiers() == Qt::NoModifier) {
        single();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ScopeViewWindow::schedule(bool picture) {
    pictureold_ = pictureold_ || picture;
    if (!repaint_.isActive())
        repaint_.start();
}

void ScopeViewWindow::refresh() {
    const QString count = mode_ != Mode::stop ? QString()
                          : since_ == 1       ? QStringLiteral("1 frame since")
                                              : QStringLiteral("%1 frames since").arg(since_);
    if (CountLabel->text() != count)
        CountLabel->setText(count);
    if (!pictureold_)
        return;
    pictureold_ = false;
    texts_ = scopeviewtexts(shown_, options_);
    QStringList lines;
    for (const std::string* s :
         {&texts_.timeperdiv, &texts_.voltsperdiv, &texts_.trigger, &texts_.v1, &texts_.v2,
          &texts_.t1, &texts_.t2, &texts_.dv, &texts_.dt, &texts_.invdt})
        if (!s->empty())
            lines << QString::fromStdString(*s);
    canvas_->setAccessibleDescription(lines.join(QLatin1Char('\n')));
    ++repaints_;
    const bool traceonly = askedany_ && askedsize_ == canvas_->size() &&
                           askedoptions_ == options_ && asked_.vrange == shown_.vrange &&
                           asked_.timebase == shown_.timebase &&
                           asked_.triglevel == shown_.triglevel;
    const QSizeF size(canvas_->size());
    if (traceonly)
        canvas_->update(scopeviewtracearea(size, asked_) | scopeviewtracearea(size, shown_));
    else
        canvas_->update();
    asked_ = shown_;
    askedoptions_ = options_;
    askedsize_ = canvas_->size();
    askedany_ = true;
}

void ScopeViewWindow::showmode() {
    RunButton->setChecked(mode_ == Mode::run);
    StopButton->setChecked(mode_ == Mode::stop);
    SingleButton->setChecked(mode_ == Mode::single);
    StateLabel->setText(mode_ == Mode::run    ? QStringLiteral("Running")
                        : mode_ == Mode::stop ? QStringLiteral("Stopped")
                                              : QStringLiteral("Waiting for a frame"));
}

QImage ScopeViewWindow::picture() const {
    return scopeviewimage(shown_, options_, canvas_->size(), canvas_->devicePixelRatioF());
}

bool ScopeViewWindow::savepicture(const QString& filename) const {
    const QByteArray bytes =
        filename.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)
            ? scopeviewsvg(shown_, options_, canvas_->size())
            : scopeviewpng(shown_, options_, canvas_->size(), canvas_->devicePixelRatioF());
    // The main window's rule for replacing a file, and its texts for a failure.
    const std::optional<SaveFailure> failure = savefile(
        QFile::encodeName(filename).toStdString(), bytes.constData(), std::size_t(bytes.size()));
    saveerror_ =
        failure ? QString::fromStdString(savemessage(filename.toStdString(), *failure)) : QString();
    return !failure;
}

void ScopeViewWindow::copypicture() const {
    QGuiApplication::clipboard()->setImage(picture());
}

std::unique_ptr<QFileDialog> ScopeViewWindow::makesavedialog() {
    // Qt's own dialog keeps its history in a per-user settings file; like the main window, the
    // view stores no settings, so that file goes nowhere.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("/dev/null"));
    auto dialog = std::make_unique<QFileDialog>(this, QStringLiteral("Save scope view as ..."));
    dialog->setObjectName(QStringLiteral("SaveViewDialog"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // Qt's own dialog, as the main window's, so the suffix follows the filter everywhere.
    // No question before replacing a file, as every other save of the program.
    dialog->setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);
    dialog->setNameFilters({pngfilter, svgfilter});
    dialog->setDefaultSuffix(filtersuffix(pngfilter));
    QFileDialog* d = dialog.get();
    connect(d, &QFileDialog::filterSelected, d,
            [d](const QString& filter) { d->setDefaultSuffix(filtersuffix(filter)); });
    dialog->setDirectory(SaveFolders::run().startfolder(SaveKind::picture, systemsaveplaces()));
    return dialog;
}

void ScopeViewWindow::save() {
    const std::unique_ptr<QFileDialog> dialog = makesavedialog();
    const std::optional<QString> chosen = execsavedialog(*dialog);
    if (!chosen || chosen->isEmpty())
        return;
    const QString name = withsuffix(*chosen, dialog->selectedNameFilter());
    if (savepicture(name)) {
        SaveFolders::run().used(SaveKind::picture, name);
        return;
    }
    const QString message = saveerror_;
    if (reporterror)
        reporterror(message);
    else
        QMessageBox::warning(this, windowTitle(), message);
}

} // namespace quindle
