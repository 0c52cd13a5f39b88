// The large scope view's window: the picture, its three hold buttons, save and copy.
#include "scopeviewwindow.h"

#include <QAccessible>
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
#include <QVBoxLayout>

#include "savefile.h"

namespace quindle {

// Shows a scope picture that either follows the incoming frames or holds one. Frames enter through
// takeframe, which keeps each as the latest and, depending on the mode, also as the shown one. It
// then arms a timer, and when that fires refresh updates the labels and asks the canvas for a
// paint; the drawing itself happens later, in the canvas's paint event, through a callback set by
// the window. Mode buttons and keys use the same path. Copying and saving render afresh from the
// shown frame and options instead of reading the screen.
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
    // The callback reads the members when it runs, so any paint event shows the current frame and
    // options, even one that comes before the timer fires.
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
    StateLabel = new QLabel(this);
    StateLabel->setObjectName(QStringLiteral("StateLabel"));
    CountLabel = new QLabel(this);
    CountLabel->setObjectName(QStringLiteral("CountLabel"));

    auto* bar = new QHBoxLayout;
    // The casts give the braced list a single element type, without which the loop would not
    // compile.
    for (QWidget* w : {static_cast<QWidget*>(RunButton), static_cast<QWidget*>(StopButton),
                       static_cast<QWidget*>(SingleButton), static_cast<QWidget*>(StateLabel),
                       static_cast<QWidget*>(CountLabel)})
        bar->addWidget(w);
    bar->addStretch(1);
    bar->addWidget(SaveButton);
    bar->addWidget(CopyButton);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 4);
    column->addWidget(canvas_, 1);
    column->addLayout(bar);

    connect(RunButton, &QPushButton::clicked, this, &ScopeViewWindow::run);
    connect(StopButton, &QPushButton::clicked, this, &ScopeViewWindow::stop);
    connect(SingleButton, &QPushButton::clicked, this, &ScopeViewWindow::single);
    connect(SaveButton, &QPushButton::clicked, this, &ScopeViewWindow::save);
    connect(CopyButton, &QPushButton::clicked, this, &ScopeViewWindow::copypicture);

    // schedule starts the timer only when it is idle, so later changes join the pending refresh
    // instead of pushing it back.
    repaint_.setSingleShot(true);
    repaint_.setInterval(repaintdelay);
    connect(&repaint_, &QTimer::timeout, this, &ScopeViewWindow::refresh);
    canvas_->setFocus();
    showmode();
    // pictureold_ starts true and askedany_ false, so this direct call asks for a whole paint
    // before any frame has arrived.
    refresh();
}

void ScopeViewWindow::takeframe(const FrameRecord& frame) {
    // Kept in every mode, also while a frame is held, because run() shows it when the hold ends.
    latest_ = frame;
    switch (mode_) {
    case Mode::run:
        shown_ = frame;
        break;
    case Mode::single:
        shown_ = frame;
        mode_ = Mode::stop;
        // The frame just taken is the held one and does not count itself; the next to arrive makes
        // the count 1.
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
    // Applies to a held frame too: the same frame is drawn again with the new options.
    schedule();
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
    // A repeated Stop must not reset the count, which runs from the start of the hold.
    if (mode_ == Mode::stop)
        return;
    mode_ = Mode::stop;
    since_ = 0;
    showmode();
    schedule(false);
}

void ScopeViewWindow::single() {
    // shown_ stays as it is, so the old picture remains until takeframe gets the next frame; only
    // the labels change now.
    mode_ = Mode::single;
    since_ = 0;
    showmode();
    schedule(false);
}

// The canvas has the focus but handles no keys, so Qt passes them up to this window.
void ScopeViewWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
        // While a single frame is awaited the mode is not run, so Space starts running instead of
        // ending the wait.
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
    // The flag sticks until refresh clears it. A frame taken in run mode followed at once by
    // stop() gives true || false, so the picture is still painted.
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
    // A request that only changed the count ends here, after the label is set.
    if (!pictureold_)
        return;
    pictureold_ = false;
    // Worked out here as well as in the paint, since the accessible description must be current
    // even if no paint event follows, as for a hidden window.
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
    // The old trace's area is included so that it is erased where the new trace does not cover it.
    if (traceonly)
        canvas_->update(scopeviewtracearea(size, asked_) | scopeviewtracearea(size, shown_));
    else
        canvas_->update();
    // This records what was asked for, not what was painted. Qt merges pending updates, so going
    // from frame A to B and then to C before a paint still covers the trace of A.
    asked_ = shown_;
    askedoptions_ = options_;
    askedsize_ = canvas_->size();
    askedany_ = true;
}

void ScopeViewWindow::showmode() {
    StateLabel->setText(mode_ == Mode::run    ? QStringLiteral("Running")
                        : mode_ == Mode::stop ? QStringLiteral("Stopped")
                                              : QStringLiteral("Waiting for a frame"));
}

QImage ScopeViewWindow::picture() const {
    return scopeviewimage(shown_, options_, canvas_->size(), canvas_->devicePixelRatioF());
}

bool ScopeViewWindow::savepicture(const QString& filename) const {
    // "scope.SVG" gives SVG, while "scope" or "scope.jpg" gives PNG with the name unchanged. Only
    // PNG needs the device pixel ratio, as it is made of pixels.
    const QByteArray bytes =
        filename.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)
            ? scopeviewsvg(shown_, options_, canvas_->size())
            : scopeviewpng(shown_, options_, canvas_->size(), canvas_->devicePixelRatioF());
    // The main window's rule for replacing a file, and its texts for a failure.
    const std::optional<SaveFailure> failure = savefile(
        QFile::encodeName(filename).toStdString(), bytes.constData(), std::size_t(bytes.size()));
    // The message gets the name as UTF-8, which fromStdString expects, not in the file system's
    // encoding used for the write. A successful save clears the previous error.
    saveerror_ =
        failure ? QString::fromStdString(savemessage(filename.toStdString(), *failure)) : QString();
    return !failure;
}

void ScopeViewWindow::copypicture() const {
    QGuiApplication::clipboard()->setImage(picture());
}

void ScopeViewWindow::save() {
    const QString name = asksavename
                             ? asksavename()
                             : QFileDialog::getSaveFileName(
                                   this, QStringLiteral("Save scope view as ..."), QString(),
                                   QStringLiteral("PNG pictures (*.png);;SVG drawings (*.svg)"));
    // An empty name means the dialog was cancelled, so nothing is written and no error is shown.
    if (name.isEmpty() || savepicture(name))
        return;
    const QString message = saveerror_;
    if (reporterror)
        reporterror(message);
    else
        QMessageBox::warning(this, windowTitle(), message);
}

} // namespace quindle
