// The large scope view's window: the picture, its three hold buttons, save and copy.
#include "scopeviewwindow.h"

#include <QAccessible>
#include <QActionGroup>
#include <QButtonGroup>
#include <QClipboard>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegion>
#include <QSettings>
#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <chrono>

#include "csvfile.h"
#include "referencecsv.h"
#include "savefile.h"
#include "savefolder.h"

namespace quindle {

namespace {

// The save dialog shows these strings, and filtersuffix reads the letters after "*." in them as
// the suffix to add, so the pattern in the parentheses has to stay in step with the suffixes
// savepicture tells apart.
const QString pngfilter = QStringLiteral("PNG pictures (*.png)");
const QString svgfilter = QStringLiteral("SVG drawings (*.svg)");
const QString countsfilter = QStringLiteral("Persistence counts as CSV (*.csv)");

// A count with a space between thousands, as "10 000".
QString grouped(std::uint64_t n) {
    // The spaces go in from the right, so an insertion never moves a place still to come.
    // "1234567" has 7 digits: at 4 it becomes "1234 567", at 1 "1 234 567", and the next place,
    // -2, ends the loop. Three digits start at 0 and stay whole.
    QString digits = QString::number(n);
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, QLatin1Char(' '));
    return digits;
}

// A setting's label as a reading reads it: "100 us" as "100 \u00b5s".
QString spaced(const std::string& label) {
    // One character is exchanged, the "u" two places from the end, so the length stays the same.
    // In "100 us" that is index 4. A label with another ending passes unchanged.
    QString text = QString::fromStdString(label);
    if (text.endsWith(QLatin1String("us")))
        text.replace(text.size() - 2, 1, QStringLiteral("\u00b5"));
    return text;
}

// A button of the view's rows.
QPushButton* viewbutton(QWidget* parent, const char* name, const QString& text,
                        const QString& tip) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(tip);
    // The keys belong to the view, so a button never takes Space for itself.
    b->setFocusPolicy(Qt::NoFocus);
    // The style's usual width is wider than five buttons fit in the smallest window; the text
    // with its margins and frame is as narrow as a button may get.
    const int frame = b->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b) +
                      b->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b);
    // The margin and the frame width are added once for the left side and once for the right,
    // hence the factor 2.
    b->setMinimumWidth(b->fontMetrics().horizontalAdvance(text) + 2 * frame);
    return b;
}

// A capture time as the local clock shows it, "12:03:04.512".
QString clocktext(std::chrono::system_clock::time_point t) {
    // The cast cuts off what is finer than a millisecond, and QDateTime then turns the count since
    // the epoch into local time.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch());
    return QDateTime::fromMSecsSinceEpoch(ms.count()).toString(QStringLiteral("HH:mm:ss.zzz"));
}

// The suffix a name filter such as "SVG drawings (*.svg)" gives, "svg".
QString filtersuffix(const QString& filter) {
    // In "SVG drawings (*.svg)" the star is at 14, so the scan starts at 16 and stops at the
    // closing parenthesis at 19, which leaves the three letters "svg". A filter without "*.", such
    // as "All files (*)", gives an empty string, and withsuffix then adds nothing.
    const qsizetype star = filter.indexOf(QLatin1String("*."));
    if (star < 0)
        return {};
    qsizetype end = star + 2;
    while (end < filter.size() && filter[end].isLetterOrNumber())
        ++end;
    return filter.mid(star + 2, end - star - 2);
}

} // namespace

// Places a window of the given frame size beside the anchor: on the right if it fits, else on the
// left, else narrowed to the wider side if that leaves at least minwidth, else over the anchor
// against an edge of the available area. A minwidth of 0 switches the narrowing off.
QRect besidewindow(const QRect& anchor, QSize frame, const QRect& available, int gap,
                   int minwidth) {
    // Bounding the size first keeps the limits of the clamp below in order: with a height no
    // greater than the available one, the lowest allowed top cannot lie above the area's own top.
    QSize size = frame.boundedTo(available.size());
    const int top =
        std::clamp(anchor.top(), available.top(), available.bottom() + 1 - size.height());
    // QRect's right() and bottom() name the last pixel inside, one less than left plus width, so 1
    // is added wherever the first pixel beyond is meant.
    const int right = anchor.right() + 1 + gap, left = anchor.left() - gap - size.width();
    // The room beside the anchor on either side, the gap kept.
    const int roomright = available.right() - anchor.right() - gap;
    // With an area from 0 to 1919, an anchor from 100 to 899 and a gap of 10, there are 1010
    // pixels on the right and 90 on the left. A frame 800 wide goes at x = 910 and ends at 1710;
    // one 1100 wide fits neither side and is narrowed to 1010, still at 910.
    const int roomleft = anchor.left() - available.left() - gap;
    int x;
    if (right + size.width() <= available.right() + 1)
        x = right;
    else if (left >= available.left())
        x = left;
    else if (minwidth > 0 && std::max(roomright, roomleft) >= minwidth) {
        // Narrower, but beside: the main window's controls stay in sight.
        size.setWidth(std::max(roomright, roomleft));
        // The left position is worked out again because the earlier one was taken with the width
        // before narrowing and would leave too wide a gap to the anchor.
        x = roomright >= roomleft ? right : anchor.left() - gap - size.width();
    } else if (available.right() - anchor.right() >= anchor.left() - available.left())
        x = available.right() + 1 - size.width();
    else
        x = available.left();
    return {QPoint(x, top), size};
}

// Adds the filter's suffix to a name that has none. The dot is looked for after the last slash and
// from the second character on, so a dot in a folder's name does not count and ".view" becomes
// ".view.png", while "view.svg" stays as it is. A path that ends in a slash has no name to
// complete and is returned unchanged.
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
    // The buttons refuse the focus, so the canvas is where it rests; a key the canvas leaves
    // unhandled goes up to its parent, where ScopeViewWindow::keyPressEvent acts on it.
    setFocusPolicy(Qt::StrongFocus);
}

// The callback gets the full size of the widget whatever part is due, since Qt clips the painter
// to the region asked for. Counting the paints and keeping the last rectangle lets a caller see
// how much an update really drew.
void ScopeViewCanvas::paintEvent(QPaintEvent* event) {
    ++paints;
    lastpainted = event->rect();
    QPainter painter(this);
    if (draw)
        draw(painter, QSizeF(size()));
}

// The order of the steps matters: makehistorybar puts an event filter on the canvas, the layout
// takes widgets that the two make functions create, and setreferences fills a menu that
// makedisplaymenu has built. The closing showmode and refresh give the labels and the buttons
// their first state.
ScopeViewWindow::ScopeViewWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("ScopeView"));
    setWindowTitle(QStringLiteral("Scope view"));
    setMinimumSize(320, 240);
    resize(800, 560);

    canvas_ = new ScopeViewCanvas(this);
    canvas_->setObjectName(QStringLiteral("ScopeViewCanvas"));
    canvas_->setAccessibleName(QStringLiteral("Scope view picture"));
    // Painting works nothing out: it takes the trace and the layers as they stand. refresh calls
    // prepare before it asks for an update, so a paint for another reason, such as a window
    // uncovered, costs no averaging.
    canvas_->draw = [this](QPainter& painter, QSizeF size) {
        // A new frame of the same settings repaints the trace over the kept backdrop.
        texts_ = backdrop_.paint(painter, size, shown_, options_, layers());
    };

    const auto button = [this](const char* name, const QString& text, const QString& tip) {
        return viewbutton(this, name, text, tip);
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
    makehistorybar();
    makedisplaymenu();
    auto* history = new QHBoxLayout;
    history->addWidget(HistorySlider, 1);
    history->addWidget(NewestButton);
    history->addWidget(PinButton);
    history->addWidget(PinnedButton);
    history->addWidget(DisplayButton);
    column->addLayout(history);
    column->addLayout(bar);
    column->addLayout(status);
    column->addWidget(HistoryLabel);
    column->addWidget(LinkLabel);

    // The questions to the user are replaceable function members, so a caller can answer them
    // without a dialog on screen. An empty optional means cancelled, which differs from an empty
    // text that was confirmed.
    asklabel = [this](const QString& proposed) -> std::optional<QString> {
        bool ok = false;
        const QString text =
            QInputDialog::getText(this, QStringLiteral("Pin frame"), QStringLiteral("Label:"),
                                  QLineEdit::Normal, proposed, &ok);
        if (!ok)
            return std::nullopt;
        return text;
    };
    execsavedialog = [](QFileDialog& dialog) -> std::optional<QString> {
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().constFirst();
    };
    askreferencename = [this](const QString& proposed) -> std::optional<QString> {
        bool ok = false;
        const QString text =
            QInputDialog::getText(this, QStringLiteral("Save as reference"),
                                  QStringLiteral("Name:"), QLineEdit::Normal, proposed, &ok);
        if (!ok)
            return std::nullopt;
        return text;
    };
    execopendialog = execsavedialog;
    // Null selects the window's own list. From here on references_ points to a list, which layers,
    // savereference and openreference rely on without asking.
    setreferences(nullptr);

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

// Takes each arriving frame in, whatever the mode, and asks for a repaint rather than painting, so
// frames may come faster than the picture is drawn. The work on the picture itself is left to
// prepare.
void ScopeViewWindow::takeframe(const FrameRecord& frame) {
    // Kept even while a picture is held, because run shows this frame at once when the hold ends.
    latest_ = frame;
    // Persistence gathers what passes on a running screen; a held one keeps its picture.
    if (mode_ != Mode::stop && persistence_.mode() != PersistenceMode::off) {
        persistence_.add(frame);
        persistenceold_ = true;
    }
    switch (mode_) {
    case Mode::run:
        shown_ = frame;
        break;
    // The awaited frame ends the wait: it is shown and the mode turns to stop, so the next frame
    // is merely counted. Persistence has already gathered it above, where the mode was still
    // single.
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
    // An empty text hides the label as well, and the layout then gives its row no room.
    LinkLabel->setText(text);
    LinkLabel->setVisible(!text.isEmpty());
}

// Leaves the history before anything else, since showmode would still write "Browsing" while
// browsing_ is set, and prepare would not show the average.
void ScopeViewWindow::run() {
    leavehistory();
    mode_ = Mode::run;
    since_ = 0;
    // What arrived while held shows at once, not only with the next frame.
    shown_ = latest_;
    showmode();
    schedule();
}

// A second stop returns early so that the count of frames since the hold goes on instead of
// starting again at 0. The picture stays as it is, so just the status line is brought up to date.
void ScopeViewWindow::stop() {
    if (mode_ == Mode::stop)
        return;
    mode_ = Mode::stop;
    since_ = 0;
    showmode();
    schedule(false);
}

// The picture shown stays until takeframe gets the next frame; nothing but the buttons and the
// labels changes now.
void ScopeViewWindow::single() {
    leavehistory();
    mode_ = Mode::single;
    since_ = 0;
    showmode();
    schedule(false);
}

void ScopeViewWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
        // From single as well as from stop, Space starts running; it holds the picture when the
        // view runs.
        mode_ == Mode::run ? stop() : run();
        return;
    }
    if (event->key() == Qt::Key_S && event->modifiers() == Qt::NoModifier) {
        single();
        return;
    }
    // Arrow and paging keys on the number pad carry KeypadModifier, so that one is masked out
    // before asking that no other modifier is held. Without a history these keys go on to the base
    // class.
    if (history_ && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        switch (event->key()) {
        case Qt::Key_Left:
            step(-1);
            return;
        case Qt::Key_Right:
            step(1);
            return;
        case Qt::Key_PageUp:
            step(-10);
            return;
        case Qt::Key_PageDown:
            step(10);
            return;
        case Qt::Key_Home:
            if (!history_->empty())
                browse(history_->at(0).number);
            return;
        case Qt::Key_End:
            newest();
            return;
        default:
            break;
        }
    }
    QWidget::keyPressEvent(event);
}

bool ScopeViewWindow::eventFilter(QObject* watched, QEvent* event) {
    // The wheel over the picture steps through the history, a notch a frame.
    if (watched == HistoryLabel && event->type() == QEvent::Resize)
        fithistory();
    if (watched == canvas_ && event->type() == QEvent::Wheel && history_) {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        // A notch of a usual wheel is 120 units. Turning it up by 240 gives 2 notches and so
        // step(-2), two frames back; turning it down by 120 gives step(1).
        const int notches = wheel->angleDelta().y() / 120;
        if (notches != 0)
            step(-notches);
        // The event ends here even when it moved nothing, so the wheel over the picture does not
        // reach the window behind it.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ScopeViewWindow::makehistorybar() {
    HistorySlider = new QSlider(Qt::Horizontal, this);
    HistorySlider->setObjectName(QStringLiteral("HistorySlider"));
    HistorySlider->setAccessibleName(QStringLiteral("Frame history"));
    HistorySlider->setToolTip(QStringLiteral("Go back through the frames kept"));
    HistorySlider->setFocusPolicy(Qt::NoFocus);
    HistorySlider->setRange(0, 0);
    // sliderMoved comes from the user's dragging and not from setValue, so showhistory can set the
    // position without starting to browse.
    connect(HistorySlider, &QSlider::sliderMoved, this, [this](int position) {
        if (!history_ || history_->empty())
            return;
        // The history may have become shorter since the slider's range was last set, for instance
        // by a smaller depth, so the position is held to the last frame there is now.
        const std::size_t p = std::min(std::size_t(position), history_->size() - 1);
        // At the right end of a view that is not browsing, the newest frame is already what it
        // follows; returning keeps a mere touch of the handle from stopping it.
        if (p + 1 == history_->size() && !browsing_)
            return;
        browse(history_->at(p).number);
    });
    const auto button = [this](const char* name, const QString& text, const QString& tip) {
        return viewbutton(this, name, text, tip);
    };
    NewestButton = button("NewestButton", QStringLiteral("Newest"),
                          QStringLiteral("Back to the newest frame, running (End)"));
    PinButton = button("PinButton", QStringLiteral("Pin"),
                       QStringLiteral("Keep the frame shown with a label"));
    connect(NewestButton, &QPushButton::clicked, this, &ScopeViewWindow::newest);
    connect(PinButton, &QPushButton::clicked, this, [this] {
        if (!history_ || shown_.frame.number == 0)
            return;
        const QString proposed = QStringLiteral("frame %1").arg(shown_.frame.number);
        if (const std::optional<QString> label = asklabel(proposed))
            pinshown(label->toStdString());
    });
    PinnedMenu = new QMenu(this);
    PinnedMenu->setObjectName(QStringLiteral("PinnedMenu"));
    // The list of pins is built each time the menu opens, so nothing has to keep it up to date in
    // between.
    connect(PinnedMenu, &QMenu::aboutToShow, this, &ScopeViewWindow::fillpinned);
    PinnedButton = new QToolButton(this);
    PinnedButton->setObjectName(QStringLiteral("PinnedButton"));
    PinnedButton->setText(QStringLiteral("Pinned"));
    PinnedButton->setToolTip(QStringLiteral("Show a pinned frame"));
    PinnedButton->setFocusPolicy(Qt::NoFocus);
    PinnedButton->setPopupMode(QToolButton::InstantPopup);
    PinnedButton->setMenu(PinnedMenu);
    HistoryLabel = new QLabel(this);
    HistoryLabel->setObjectName(QStringLiteral("HistoryLabel"));
    HistoryLabel->hide();
    // This filter watches for a resize of the label, to cut its text again; the one on the canvas
    // catches the wheel. Both arrive in eventFilter.
    HistoryLabel->installEventFilter(this);
    canvas_->installEventFilter(this);
    // These stay hidden until sethistory gives the window a history to work on.
    for (QWidget* w : {static_cast<QWidget*>(HistorySlider), static_cast<QWidget*>(NewestButton),
                       static_cast<QWidget*>(PinButton), static_cast<QWidget*>(PinnedButton)})
        w->setVisible(false);
}

void ScopeViewWindow::makedisplaymenu() {
    DisplayMenu = new QMenu(this);
    DisplayMenu->setObjectName(QStringLiteral("DisplayMenu"));
    DisplayButton = new QToolButton(this);
    DisplayButton->setObjectName(QStringLiteral("DisplayButton"));
    DisplayButton->setText(QStringLiteral("Display"));
    DisplayButton->setToolTip(QStringLiteral("Averaging and persistence"));
    DisplayButton->setFocusPolicy(Qt::NoFocus);
    DisplayButton->setPopupMode(QToolButton::InstantPopup);
    DisplayButton->setMenu(DisplayMenu);

    const auto group = [this](QMenu* menu, const char* name) {
        auto* g = new QActionGroup(this);
        g->setObjectName(QLatin1String(name));
        g->setExclusive(true);
        Q_UNUSED(menu);
        return g;
    };
    // Each entry carries its value as the action's data. The handlers read the value back from
    // there, and the setters compare against it to move the tick, so the text can change freely.
    const auto item = [](QMenu* menu, QActionGroup* g, const QString& text, const QVariant& data,
                         bool checked) {
        QAction* a = menu->addAction(text);
        a->setCheckable(true);
        a->setChecked(checked);
        a->setData(data);
        g->addAction(a);
        return a;
    };
    QMenu* averaging = DisplayMenu->addMenu(QStringLiteral("Averaging"));
    AverageModeGroup = group(averaging, "AverageModeGroup");
    item(averaging, AverageModeGroup, QStringLiteral("Off"), int(AverageMode::off), true);
    item(averaging, AverageModeGroup, QStringLiteral("Mean of the last N frames"),
         int(AverageMode::mean), false);
    item(averaging, AverageModeGroup, QStringLiteral("Exponential, weight 1/N"),
         int(AverageMode::exponential), false);
    averaging->addSeparator();
    AverageCountGroup = group(averaging, "AverageCountGroup");
    for (std::uint32_t n : averagecounts)
        item(averaging, AverageCountGroup, QStringLiteral("N = %1").arg(n), n,
             n == AverageSettings{}.n);
    // A choice in either group sends mode and N together, since AverageSettings is passed on as a
    // whole. The groups report triggered, which setChecked does not emit, so moving the ticks in
    // chooseaveraging does not come back here.
    const auto chosen = [this] {
        AverageSettings a;
        a.mode = AverageMode(AverageModeGroup->checkedAction()->data().toInt());
        a.n = AverageCountGroup->checkedAction()->data().toUInt();
        chooseaveraging(a);
    };
    connect(AverageModeGroup, &QActionGroup::triggered, this, chosen);
    connect(AverageCountGroup, &QActionGroup::triggered, this, chosen);
    EnvelopeAction = DisplayMenu->addAction(QStringLiteral("Min/max envelope"));
    EnvelopeAction->setObjectName(QStringLiteral("EnvelopeAction"));
    EnvelopeAction->setCheckable(true);
    connect(EnvelopeAction, &QAction::toggled, this, &ScopeViewWindow::setenvelope);

    DisplayMenu->addSeparator();
    QMenu* persistence = DisplayMenu->addMenu(QStringLiteral("Persistence"));
    PersistenceGroup = group(persistence, "PersistenceGroup");
    item(persistence, PersistenceGroup, QStringLiteral("Off"), int(PersistenceMode::off), true);
    item(persistence, PersistenceGroup, QStringLiteral("Fading"), int(PersistenceMode::fading),
         false);
    item(persistence, PersistenceGroup, QStringLiteral("Infinite"), int(PersistenceMode::infinite),
         false);
    connect(PersistenceGroup, &QActionGroup::triggered, this,
            [this](QAction* a) { setpersistence(PersistenceMode(a->data().toInt())); });
    persistence->addSeparator();
    TimeConstantGroup = group(persistence, "TimeConstantGroup");
    for (double seconds : {0.25, 0.5, 1.0, 2.0, 5.0, 10.0, 30.0})
        item(persistence, TimeConstantGroup,
             QStringLiteral("Fades in %1 s").arg(QLocale().toString(seconds)), seconds,
             seconds == 1.0);
    connect(TimeConstantGroup, &QActionGroup::triggered, this,
            [this](QAction* a) { settimeconstant(a->data().toDouble()); });
    ClearPersistenceAction = DisplayMenu->addAction(QStringLiteral("Clear persistence"));
    ClearPersistenceAction->setObjectName(QStringLiteral("ClearPersistenceAction"));

    // How many frames the history keeps, each with what it takes in memory.
    DisplayMenu->addSeparator();
    HistoryMenu = DisplayMenu->addMenu(QStringLiteral("History"));
    HistoryMenu->setObjectName(QStringLiteral("HistoryMenu"));
    // The depth menu has nothing to act on without a history, so its entry shows from sethistory
    // on.
    HistoryMenu->menuAction()->setVisible(false);
    HistoryDepthGroup = group(HistoryMenu, "HistoryDepthGroup");
    for (std::size_t depth : historydepths) {
        // Megabytes of 1e6 bytes, with two decimals below 1 and one from there on: 250 000 bytes
        // read as 0.25 and 12 340 000 as 12.3, in the locale's notation.
        const double megabytes = double(depth * FrameHistory::entrybytes()) / 1e6;
        item(HistoryMenu, HistoryDepthGroup,
             QStringLiteral("Keep %1 frames (%2 MB)")
                 .arg(grouped(depth), QLocale().toString(megabytes, 'f', megabytes < 1 ? 2 : 1)),
             qulonglong(depth), depth == FrameHistory::defaultdepth);
    }
    connect(HistoryDepthGroup, &QActionGroup::triggered, this, [this](QAction* a) {
        if (history_) {
            history_->setdepth(std::size_t(a->data().toULongLong()));
            // Another depth can change the number of frames kept and so the slider's range and the
            // history line, but not the picture shown.
            schedule(false);
        }
    });
    connect(ClearPersistenceAction, &QAction::triggered, this, &ScopeViewWindow::clearpersistence);
    makereferencemenu();
}

void ScopeViewWindow::makereferencemenu() {
    DisplayMenu->addSeparator();
    SaveReferenceAction = DisplayMenu->addAction(QStringLiteral("Save as reference\u2026"));
    SaveReferenceAction->setObjectName(QStringLiteral("SaveReferenceAction"));
    connect(SaveReferenceAction, &QAction::triggered, this, [this] { savereference(); });
    OpenReferenceAction = DisplayMenu->addAction(QStringLiteral("Open reference\u2026"));
    OpenReferenceAction->setObjectName(QStringLiteral("OpenReferenceAction"));
    connect(OpenReferenceAction, &QAction::triggered, this,
            [this] { static_cast<void>(openreference()); });
    ReferencesMenu = DisplayMenu->addMenu(QStringLiteral("References"));
    ReferencesMenu->setObjectName(QStringLiteral("ReferencesMenu"));
}

// Changes the list the view draws and edits; null goes back to the window's own. A list passed in
// is only pointed to, so it has to outlive its use here.
void ScopeViewWindow::setreferences(ReferenceList* references) {
    // The old connection goes first, or changes to the list left behind would go on refilling this
    // window's menu.
    disconnect(referencing_);
    references_ = references ? references : &ownreferences_;
    referencing_ = connect(references_, &ReferenceList::changed, this, [this] {
        fillreferences();
        // The names, colours and places of the references can all change at once, so refresh
        // repaints the whole canvas instead of comparing them.
        referencesold_ = true;
        schedule();
    });
    fillreferences();
    referencesold_ = true;
    schedule();
}

void ScopeViewWindow::fillreferences() {
    // The entry that changed the list may be the one emitting still: the old entries go later.
    for (QAction* a : ReferencesMenu->actions()) {
        // actions() returned a copy of the menu's list, so taking entries out does not disturb the
        // loop. Those the menu owns are deleted later by the event loop, once a signal still being
        // emitted by one of them has returned.
        ReferencesMenu->removeAction(a);
        if (a->parent() == ReferencesMenu)
            a->deleteLater();
    }
    const std::vector<ReferenceEntry>& entries = references_->entries();
    if (entries.empty()) {
        ReferencesMenu->addAction(QStringLiteral("No references"))->setEnabled(false);
        return;
    }
    // Each by its name, checked while shown; then an entry to remove each.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        QAction* a = ReferencesMenu->addAction(QString::fromStdString(entries[i].reference.name));
        a->setCheckable(true);
        // Set before the connection is made, so that filling the menu does not report a toggle and
        // change the list again.
        a->setChecked(entries[i].shown);
        // The index stays right as long as the menu is refilled at each change of the list, which
        // the connection in setreferences does; after a removal the later entries have moved down
        // by one.
        connect(a, &QAction::toggled, this,
                [this, i](bool shown) { references_->setshown(i, shown); });
    }
    ReferencesMenu->addSeparator();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        QAction* a = ReferencesMenu->addAction(
            QStringLiteral("Remove %1").arg(QString::fromStdString(entries[i].reference.name)));
        connect(a, &QAction::triggered, this, [this, i] { references_->remove(i); });
    }
}

// Brings the trace up to date first, so that with averaging on the mean including the latest
// frames is kept. Returns false without adding anything when no frame has come, the question is
// cancelled or the name is blank.
bool ScopeViewWindow::savereference() {
    prepare();
    if (shown_.frame.number == 0)
        return false;
    // The trace as it is now: a frame arriving while the name is asked does not replace it.
    const Trace trace = shown_;
    const std::optional<QString> name =
        askreferencename(QString::fromStdString(references_->proposedname()));
    if (!name || name->trimmed().isEmpty())
        return false;
    references_->add(referencefromtrace(trace, name->trimmed().toStdString()));
    return true;
}

std::unique_ptr<QFileDialog> ScopeViewWindow::makeopendialog() {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("/dev/null"));
    auto dialog = std::make_unique<QFileDialog>(this, QStringLiteral("Open reference"));
    dialog->setObjectName(QStringLiteral("OpenReferenceDialog"));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setOptions(QFileDialog::DontUseNativeDialog);
    dialog->setNameFilters({QStringLiteral("CSV files (*.csv)"), QStringLiteral("All files (*)")});
    // Where the CSV files were saved last, where a frame's export most likely lies.
    dialog->setDirectory(SaveFolders::run().startfolder(SaveKind::csv, systemsaveplaces()));
    return dialog;
}

bool ScopeViewWindow::openreference() {
    const std::unique_ptr<QFileDialog> dialog = makeopendialog();
    // The dialog stays owned here while the function runs it and reads the choice; it is destroyed
    // after the file has been read.
    const std::optional<QString> chosen = execopendialog(*dialog);
    if (!chosen || chosen->isEmpty())
        return false;
    return openreference(*chosen);
}

bool ScopeViewWindow::openreference(const QString& filename) {
    try {
        // The list is added to after the whole file has been read, so a file that raises a
        // ReferenceError leaves the references as they were.
        references_->add(readreferencefile(QFile::encodeName(filename).toStdString()));
    } catch (const ReferenceError& e) {
        report(QString::fromLocal8Bit(e.what()));
        return false;
    }
    return true;
}

void ScopeViewWindow::report(const QString& message) {
    // A caller that sets reporterror gets the message itself; without it a modal box waits for the
    // user.
    if (reporterror)
        reporterror(message);
    else
        QMessageBox::warning(this, windowTitle(), message);
}

// Gives the window the history to browse, or takes it away with null. The pointer is kept and not
// owned, and the controls for it show just while there is one.
void ScopeViewWindow::sethistory(FrameHistory* history) {
    history_ = history;
    HistoryMenu->menuAction()->setVisible(history_ != nullptr);
    if (history_)
        for (QAction* a : HistoryDepthGroup->actions())
            a->setChecked(a->data().toULongLong() == history_->depth());
    for (QWidget* w : {static_cast<QWidget*>(HistorySlider), static_cast<QWidget*>(NewestButton),
                       static_cast<QWidget*>(PinButton), static_cast<QWidget*>(PinnedButton)})
        w->setVisible(history_ != nullptr);
    if (!history_)
        browsing_.reset();
    schedule(false);
}

void ScopeViewWindow::setaverager(const FrameAverager* averager) {
    averager_ = averager;
    schedule();
}

// Shows the frame of this number and holds it. Returns false and changes nothing when the number
// is neither in the ring nor among the pinned frames.
bool ScopeViewWindow::browse(std::uint64_t number) {
    if (!history_)
        return false;
    std::optional<FrameRecord> frame;
    // The ring is asked first and the pins after it, so a pinned frame can still be recalled once
    // newer frames have pushed it out.
    if (const std::optional<std::size_t> p = history_->find(number))
        frame = history_->at(*p);
    else
        frame = history_->pinnedframe(number);
    if (!frame)
        return false;
    // browsed is emitted just for a change of frame, so a listener that answers by calling browse
    // with the same number does not set off an endless exchange.
    const bool moved = !browsing_ || *browsing_ != number;
    // The count starts again when browsing begins and goes on while stepping from one kept frame
    // to the next.
    if (mode_ != Mode::stop || !browsing_)
        since_ = 0;
    browsing_ = number;
    mode_ = Mode::stop;
    // A recalled frame shows by itself, in its own volts and seconds.
    shown_ = *frame;
    showmode();
    schedule();
    // Emitted last, so that a slot that looks at the window finds the new mode and frame in place.
    if (moved)
        emit browsed(number);
    return true;
}

// Moves by so many frames from the one shown, negative for older ones, and stops at the ends of
// the ring. With 100 frames kept, the newest is at 99 and step(-10) shows the one at 89; from
// position 5 the same step ends at 0.
void ScopeViewWindow::step(std::int64_t frames) {
    if (!history_ || history_->empty() || frames == 0)
        return;
    const std::uint64_t from = browsing_ ? *browsing_ : shown_.frame.number;
    // Where the frame shown lies in the ring: a pinned frame older than the ring lies before
    // its start, so that a step forward shows the oldest frame kept.
    const std::int64_t size = std::int64_t(history_->size());
    // A number that is not found and not older than the ring, such as 0 before a frame has been
    // shown, counts as the newest place.
    std::int64_t at = size - 1;
    if (const std::optional<std::size_t> p = history_->find(from))
        at = std::int64_t(*p);
    else if (from != 0 && from < history_->at(0).number)
        at = -1;
    // A pinned frame before the ring has place -1, so a step of 1 arrives at 0, the oldest frame
    // kept; a step back is held to 0 as well.
    const std::int64_t target = std::clamp(at + frames, std::int64_t(0), size - 1);
    // A view that is not browsing and already shows the newest frame is left alone, so a key press
    // towards newer frames does not stop it.
    if (browsing_ || target != at)
        browse(history_->at(std::size_t(target)).number);
}

void ScopeViewWindow::newest() {
    run();
}

void ScopeViewWindow::leavehistory() {
    if (!browsing_)
        return;
    // Cleared before the signal, so a slot no longer finds the view browsing. The mode is still
    // the old one at that moment, since run and single set theirs after this call.
    browsing_.reset();
    emit followed();
}

// Pins by the frame's place in the ring, so it returns false for a frame the ring no longer holds,
// even one still on the screen.
bool ScopeViewWindow::pinshown(const std::string& label) {
    if (!history_)
        return false;
    const std::optional<std::size_t> p = history_->find(shown_.frame.number);
    if (!p)
        return false;
    history_->pin(*p, label);
    schedule(false);
    return true;
}

// The line under the picture while browsing, and empty otherwise, which is what makes showhistory
// hide the label.
QString ScopeViewWindow::historytext() const {
    if (!history_ || !browsing_)
        return {};
    const FrameRecord& f = shown_.frame;
    const QString when = clocktext(f.captured);
    const QString settings =
        spaced(rangelabel(f.vrange)) + QStringLiteral(", ") + spaced(timebaselabel(f.timebase));
    const std::optional<std::size_t> p = history_->find(f.number);
    // Places count from 0 and people from 1: the frame at place 41 of 1000 reads "frame 42 of 1
    // 000". A frame that has left the ring has no place any more and is named by its number
    // instead.
    QString text = p ? QStringLiteral("frame %1 of %2, %3, %4")
                           .arg(grouped(*p + 1), grouped(history_->size()), when, settings)
                     : QStringLiteral("pinned frame %1, %2, %3").arg(f.number).arg(when, settings);
    if (p)
        for (const FrameHistory::Pinned& pin : history_->pinned())
            if (pin.number == f.number)
                text += QStringLiteral(", pinned \u201c%1\u201d")
                            .arg(QString::fromStdString(pin.label));
    return text;
}

void ScopeViewWindow::fillpinned() {
    PinnedMenu->clear();
    if (!history_)
        return;
    const std::vector<FrameHistory::Pinned> pinned = history_->pinned();
    if (pinned.empty()) {
        PinnedMenu->addAction(QStringLiteral("No pinned frames"))->setEnabled(false);
        return;
    }
    for (const FrameHistory::Pinned& p : pinned) {
        QAction* a = PinnedMenu->addAction(QStringLiteral("%1 (frame %2, %3)")
                                               .arg(QString::fromStdString(p.label))
                                               .arg(p.number)
                                               .arg(clocktext(p.captured)));
        // A copy of the number, because the list of pins is local and gone by the time an entry is
        // chosen; browse then looks the frame up afresh.
        const std::uint64_t number = p.number;
        connect(a, &QAction::triggered, this, [this, number] { browse(number); });
    }
}

void ScopeViewWindow::setpersistence(PersistenceMode mode) {
    if (mode == persistence_.mode())
        return;
    persistence_.setmode(mode);
    // The ticks are set here as well as by the menu, so that they agree when the mode is changed
    // by a call from elsewhere.
    for (QAction* a : PersistenceGroup->actions())
        a->setChecked(a->data().toInt() == int(mode));
    persistenceold_ = true;
    schedule();
}

void ScopeViewWindow::settimeconstant(double seconds) {
    persistence_.settimeconstant(seconds);
    for (QAction* a : TimeConstantGroup->actions())
        a->setChecked(a->data().toDouble() == seconds);
    persistenceold_ = true;
    schedule();
}

void ScopeViewWindow::clearpersistence() {
    persistence_.clear();
    persistenceold_ = true;
    schedule();
}

void ScopeViewWindow::setenvelope(bool shown) {
    envelope_ = shown;
    envelopeold_ = true;
    // When the call comes from code, this toggles the action, which calls setenvelope once more
    // with the same value; the second setChecked changes nothing and the exchange ends there.
    EnvelopeAction->setChecked(shown);
    schedule();
}

void ScopeViewWindow::chooseaveraging(const AverageSettings& settings) {
    for (QAction* a : AverageModeGroup->actions())
        a->setChecked(a->data().toInt() == int(settings.mode));
    for (QAction* a : AverageCountGroup->actions())
        a->setChecked(a->data().toUInt() == settings.n);
    // The window holds the averager as const and does not set it up itself; whoever listens to
    // this signal has to apply the settings.
    emit averagingchosen(settings);
    schedule();
}

// Collects what is drawn besides the trace. The pointers lead into members of the window and into
// the list of references, so the result is for use at once: the next prepare may change what they
// point to.
ScopeViewLayers ScopeViewWindow::layers() const {
    ScopeViewLayers l;
    if (persistence_.mode() != PersistenceMode::off && !persistencepicture_.empty())
        l.persistence = &persistencepicture_;
    if (!references_->entries().empty())
        l.references = &references_->entries();
    // The count and the envelope belong to a mean, so a single frame, whether held, recalled or
    // followed, is drawn without them.
    if (shown_.isaveraged()) {
        if (averager_)
            l.average = averager_->label();
        if (envelope_) {
            l.low = &low_;
            l.high = &high_;
        }
    }
    return l;
}

void ScopeViewWindow::schedule(bool picture) {
    // Wishes add up until the next refresh: a call with false after one with true does not cancel
    // the picture already asked for. The trace has a flag of its own because prepare, called for a
    // save, clears that one while the repaint is still due.
    pictureold_ = pictureold_ || picture;
    traceold_ = traceold_ || picture;
    if (repaint_.isActive())
        return;
    // A change after a quiet spell, such as a step through the history, shows at once; what
    // follows within the delay waits for the rest of it, so a flood still paints once a delay.
    const qint64 since = lastrefresh_.isValid() ? lastrefresh_.elapsed() : repaintdelay;
    // If the delay were 40 ms, a change 15 ms after the last refresh would wait 25 and one 200 ms
    // after it would wait 0, which means the next turn of the event loop.
    repaint_.start(int(std::clamp<qint64>(repaintdelay - since, 0, repaintdelay)));
}

// Runs when the timer fires: brings the count and the history line up to date and, if something
// drawn has changed, works out the picture, renews the description for assistive technology and
// asks the canvas for the smallest repaint that covers the change.
void ScopeViewWindow::refresh() {
    lastrefresh_.start();
    const QString count = mode_ != Mode::stop ? QString()
                          : since_ == 1       ? QStringLiteral("1 frame since")
                                              : QStringLiteral("%1 frames since").arg(since_);
    if (CountLabel->text() != count)
        CountLabel->setText(count);
    showhistory();
    // While the view is stopped, arriving frames change just the count, and the call ends here
    // without touching the canvas.
    if (!pictureold_ && !persistenceold_)
        return;
    pictureold_ = false;
    prepare();
    const ScopeViewLayers now = layers();
    texts_ = scopeviewtexts(shown_, options_, now);
    QStringList lines;
    for (const std::string* s :
         {&texts_.timeperdiv, &texts_.voltsperdiv, &texts_.trigger, &texts_.v1, &texts_.v2,
          &texts_.t1, &texts_.t2, &texts_.dv, &texts_.dt, &texts_.invdt})
        if (!s->empty())
            lines << QString::fromStdString(*s);
    for (const std::string& name : texts_.references)
        lines << QStringLiteral("reference ") + QString::fromStdString(name);
    canvas_->setAccessibleDescription(lines.join(QLatin1Char('\n')));
    ++repaints_;
    // A new picture of the same settings and options at the same size repaints only where the
    // old and the new trace lie, where the layers under them changed and where the average's
    // count is; anything else repaints all of it.
    const FrameRecord& frame = shown_.frame;
    // These are the conditions under which scopeviewtracearea holds: what lies outside the traces
    // depends on size, options, range, timebase and trigger level. The first call has nothing to
    // compare with, hence askedany_.
    const bool same = askedany_ && !referencesold_ && askedsize_ == canvas_->size() &&
                      askedoptions_ == options_ && asked_.frame.vrange == frame.vrange &&
                      asked_.frame.timebase == frame.timebase &&
                      asked_.trigger() == shown_.trigger();
    referencesold_ = false;
    const QSizeF size(canvas_->size());
    ScopeViewLayers before;
    // The earlier layers come from copies, since prepare has already overwritten the members that
    // layers() points to; comparing those with themselves would find no change.
    before.persistence = askedpersistence_ ? &askedpicture_ : nullptr;
    if (askedenvelope_) {
        before.low = &askedlow_;
        before.high = &askedhigh_;
    }
    // The same list on both sides, as a changed one has already cleared same through
    // referencesold_.
    before.references = now.references;
    ScopeViewLayers after = now;
    if (frame.number == 0)
        after.low = after.high = nullptr;
    if (same) {
        // The old trace's area has to be included, or its curve would remain where the new one
        // does not pass.
        QRegion region = QRegion(scopeviewtracearea(size, asked_)) |
                         scopeviewtracearea(size, shown_) |
                         scopeviewlayerchange(size, before, after);
        if (askedaverage_ != now.average)
            region |= scopeviewaveragearea(size);
        // One rectangle: Qt draws a picture through a clip of several rectangles a row at a
        // time on its pool of threads, hundreds of wake-ups a second at the line rate.
        if (!region.isEmpty())
            canvas_->update(region.boundingRect());
    } else {
        canvas_->update();
    }
    // This records what was last asked for, not what was last painted. Qt joins the updates until
    // it paints, so the areas of pictures that were never drawn add up and are all covered.
    asked_ = shown_;
    askedoptions_ = options_;
    askedsize_ = canvas_->size();
    askedany_ = true;
    askedaverage_ = now.average;
    askedpersistence_ = after.persistence != nullptr;
    if (after.persistence)
        askedpicture_ = *after.persistence;
    askedenvelope_ = after.low && after.high;
    if (askedenvelope_) {
        askedlow_ = *after.low;
        askedhigh_ = *after.high;
    }
}

// Brings the trace, the envelope and the persistence picture up to date, each one if its flag says
// it is old. It is const because saving and copying need it too; calling it again without a change
// does nothing.
void ScopeViewWindow::prepare() const {
    // The average is worked out only when it is shown or saved, not at every frame of a flood.
    if (traceold_) {
        traceold_ = false;
        // The mean replaces the trace just in a running view: a held or recalled frame has to stay
        // the one the user chose, although the averager goes on behind it.
        if (mode_ == Mode::run && !browsing_ && averager_ && averager_->on() &&
            averager_->count() > 0) {
            shown_ = averager_->trace();
            envelopeold_ = true;
        } else if (shown_.isaveraged() && mode_ != Mode::stop) {
            // With averaging off or not yet begun, shown_ may still hold the last mean, and the
            // newest frame takes its place. A stopped view keeps the mean it was stopped with.
            shown_ = latest_;
        }
    }
    // Placed after the trace, since a new mean has just marked the envelope as old and the two
    // must come from the same frames.
    if (envelope_ && envelopeold_ && shown_.isaveraged() && averager_) {
        low_ = averager_->envelopeminimum();
        high_ = averager_->envelopemaximum();
        envelopeold_ = false;
    }
    if (persistenceold_) {
        // An empty vector stands for no map, and layers() then passes null on to the painter.
        persistencepicture_ = persistence_.mode() == PersistenceMode::off
                                  ? std::vector<std::uint32_t>()
                                  : persistence_.picture(options_.whitescreen, true);
        persistenceold_ = false;
    }
}

void ScopeViewWindow::fithistory() {
    // The full line is kept as the accessible name. Cutting the label's own text again would never
    // bring back what an earlier, narrower width took away.
    const QString text = HistoryLabel->accessibleName();
    // Before the first layout there may be no room at all; the text is then set whole, and the
    // resize that follows cuts it.
    const int room = HistoryLabel->contentsRect().width();
    const QString shown = room > 0 && HistoryLabel->fontMetrics().horizontalAdvance(text) > room
                              ? HistoryLabel->fontMetrics().elidedText(text, Qt::ElideRight, room)
                              : text;
    // Setting a text can lead to another layout and resize, which calls this again, so an
    // unchanged text is left alone.
    if (HistoryLabel->text() != shown)
        HistoryLabel->setText(shown);
}

void ScopeViewWindow::showhistory() {
    if (!history_)
        return;
    const QString text = historytext();
    if (HistoryLabel->accessibleName() != text) {
        // The whole line for assistive technology and the tooltip; the label shows what fits.
        HistoryLabel->setAccessibleName(text);
        HistoryLabel->setToolTip(text);
        fithistory();
    }
    HistoryLabel->setVisible(!text.isEmpty());
    // The size is limited before it becomes an int. An empty history gives -1, which the lines
    // below raise to 0 so that the slider gets the range 0 to 0.
    const int last = int(std::min<std::size_t>(history_->size(), INT32_MAX)) - 1;
    int at = std::max(last, 0);
    // A pinned frame that has left the ring has no place on the slider, and the handle then stays
    // at the newest end.
    if (browsing_)
        if (const std::optional<std::size_t> p = history_->find(*browsing_))
            at = int(*p);
    const QSignalBlocker quiet(HistorySlider);
    // The range goes before the value, because setValue holds the value to the range in force.
    HistorySlider->setRange(0, std::max(last, 0));
    HistorySlider->setValue(at);
    HistorySlider->setAccessibleDescription(text);
}

void ScopeViewWindow::showmode() {
    // In an exclusive group the button that is down ignores setChecked(false) and is released by
    // checking another, so the order of these three calls does not matter.
    RunButton->setChecked(mode_ == Mode::run);
    StopButton->setChecked(mode_ == Mode::stop);
    SingleButton->setChecked(mode_ == Mode::single);
    // Browsing is asked first, since browse also sets the mode to stop and the label would
    // otherwise read "Stopped".
    StateLabel->setText(browsing_             ? QStringLiteral("Browsing")
                        : mode_ == Mode::run  ? QStringLiteral("Running")
                        : mode_ == Mode::stop ? QStringLiteral("Stopped")
                                              : QStringLiteral("Waiting for a frame"));
}

QImage ScopeViewWindow::picture() const {
    // A frame may have come since the last refresh, so the picture is brought up to date here
    // instead of being taken as last painted.
    prepare();
    return scopeviewimage(shown_, options_, canvas_->size(), canvas_->devicePixelRatioF(),
                          layers());
}

// The suffix of the name decides the format, without regard to case: .svg and .csv get theirs, any
// other name gets PNG bytes. The CSV holds the persistence counts themselves and not the picture.
// Returns false on failure and leaves the message in saveerror_.
bool ScopeViewWindow::savepicture(const QString& filename) const {
    prepare();
    QByteArray bytes;
    if (filename.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive))
        bytes = scopeviewsvg(shown_, options_, canvas_->size(), layers());
    else if (filename.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive))
        bytes = QByteArray::fromStdString(
            persistencecsv(persistence_, program.toStdString(), std::chrono::system_clock::now()));
    else
        bytes =
            scopeviewpng(shown_, options_, canvas_->size(), canvas_->devicePixelRatioF(), layers());
    // The main window's rule for replacing a file, and its texts for a failure.
    const std::optional<SaveFailure> failure = savefile(
        QFile::encodeName(filename).toStdString(), bytes.constData(), std::size_t(bytes.size()));
    // Cleared by a save that succeeds, so the text belongs to the latest attempt.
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
    dialog->setNameFilters({pngfilter, svgfilter, countsfilter});
    dialog->setDefaultSuffix(filtersuffix(pngfilter));
    QFileDialog* d = dialog.get();
    // The dialog is both sender and context, so the connection ends with it. Choosing "SVG
    // drawings (*.svg)" sets the suffix to "svg" before the user confirms.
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
    // The dialog adds its default suffix on its own; this covers a name that comes without one, as
    // from a replaced execsavedialog, so that name and format agree.
    const QString name = withsuffix(*chosen, dialog->selectedNameFilter());
    if (savepicture(name)) {
        // The folder is passed on as used just after a save that worked, so a failed one does not
        // change where the next dialog starts.
        SaveFolders::run().used(SaveKind::picture, name);
        return;
    }
    report(saveerror_);
}

} // namespace quindle
