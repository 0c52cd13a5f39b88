// Open recording: saved frames played into the additions through a small playback bar.
#include "playbackaddition.h"

#include "csvfile.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QStringList>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "acquisition.h"

namespace quindle {

// Plays the frames of a loaded file into the host, one at a time, under the control of a small
// bar. Opening, stepping, seeking and the timer all end in show, which publishes a frame and
// refreshes the status. A single-shot timer drives playing: each timeout steps and then schedules
// the next wait from the new position. A position of -1 means that no frame is shown. openfile
// throws when a file cannot be played, and the bar's buttons, its slider and the timer run their
// work through the host's guarded.
PlaybackAddition::PlaybackAddition(AdditionHost& host, QMenu& menu)
    : QObject(&host.window()), host_(host) {
    setObjectName(QStringLiteral("PlaybackAddition"));
    OpenRecordingAction =
        host_.addaction(menu, QStringLiteral("Open recording\u2026"), "OpenRecordingAction",
                        QKeySequence(Qt::CTRL | Qt::Key_O), [this] { openrecording(); });
    asksettings = [this](const FrameSettings& first) { return asksettingsdialog(first); };
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] {
        host_.guarded([this] {
            if (!playing_)
                return;
            // The last frame was shown on an earlier timeout, so playing ends one timeout after
            // it.
            if (position_ + 1 >= frames() && !loop_) {
                pause();
                return;
            }
            step();
            // Comes after the step, as the wait is measured from the frame now shown.
            schedule();
        });
    });
}

void PlaybackAddition::openrecording() {
    auto d = host_.opendialog(
        QStringLiteral("Open recording"),
        {QStringLiteral("Recordings (*.qrec *.raw)"), QStringLiteral("CSV files (*.csv)")},
        "OpenRecordingDialog", SaveKind::recording);
    // A dialog left without a choice gives no name, and nothing changes.
    if (const std::optional<QString> filename = host_.execsavedialog(*d))
        openfile(*filename);
}

void PlaybackAddition::openfile(const QString& path) {
    PlaybackLoad load = loadplayback(QFile::encodeName(path).toStdString());
    // The error already begins with the path, so it is thrown as it stands.
    if (!load.file)
        throw std::runtime_error(load.error);
    PlaybackFile& file = *load.file;
    QString unknown;
    if (file.kind == PlaybackFile::Kind::rawrecording) {
        // The settings the window's controls show now.
        const DisplayOptions& now = host_.displayoptions();
        const std::optional<FrameSettings> settings =
            asksettings(FrameSettings{now.vrange, now.timebase});
        // Cancelling the settings gives up the opening.
        if (!settings)
            return;
        file.frames = recordingframes(file.recording, file.start, *settings);
        unknown = QStringLiteral(", settings unknown, shown at %1, %2")
                      .arg(QString::fromStdString(rangelabel(settings->vrange)),
                           QString::fromStdString(timebaselabel(settings->timebase)));
    }
    // Only a raw recording can still be empty here; loadplayback reports the other kinds itself.
    if (file.frames.empty())
        throw std::runtime_error(path.toStdString() + ": no frame in the file at byte " +
                                 std::to_string(file.recording.whole));
    // A file that fails to load, cancelled settings and a file without frames all leave above this
    // line, so they keep the playback already open.
    pause();
    frames_ = std::move(file.frames);
    name_ = QFileInfo(path).fileName();
    unknown_ = unknown;
    // Makes show(0) below a step forward, so it does not call beginplayback a second time.
    position_ = -1;
    host_.beginplayback(name_);
    host_.requestview();
    makebar();
    {
        // Setting the range can change the slider's value, which would reach seek before the first
        // frame is shown.
        const QSignalBlocker blocker(PositionSlider);
        // The slider counts frames from 1, as the status does; its handler takes 1 off to get the
        // position.
        PositionSlider->setRange(1, frames());
    }
    show(0);
    Bar->show();
    Bar->raise();
    if (file.warning)
        host_.reporterror(path + QStringLiteral(": ") + QString::fromStdString(*file.warning) +
                          QStringLiteral("; the records before it are played"));
}

void PlaybackAddition::makebar() {
    // The bar is built once and afterwards only hidden and shown, so speed and loop keep their
    // settings from file to file.
    if (Bar)
        return;
    Bar = new QWidget(&host_.window(), Qt::Tool);
    Bar->setObjectName(QStringLiteral("PlaybackBar"));
    Bar->setWindowTitle(QStringLiteral("Playback"));
    // The handler is captured by value, because the connection outlives this call.
    const auto button = [this](const QString& text, const char* name, auto handler) {
        auto* b = new QPushButton(text, Bar);
        b->setObjectName(QString::fromLatin1(name));
        connect(b, &QPushButton::clicked, this, [this, handler] { host_.guarded(handler); });
        return b;
    };
    PlayButton = button(QStringLiteral("Play"), "PlayButton", [this] { play(); });
    PauseButton = button(QStringLiteral("Pause"), "PauseButton", [this] { pause(); });
    StepButton = button(QStringLiteral("Step"), "StepButton", [this] {
        // Stops the timer first, so that it does not move on from the frame stepped to.
        pause();
        step();
    });
    CloseButton = button(QStringLiteral("Close"), "CloseButton", [this] { closeplayback(); });
    SpeedBox = new QComboBox(Bar);
    SpeedBox->setObjectName(QStringLiteral("SpeedBox"));
    // Read by the speed it shows, and what it chooses as its description.
    SpeedBox->setAccessibleDescription(QStringLiteral("Playback speed"));
    // The items must stand in the order of Speed, as the index is cast to it and back in setspeed.
    SpeedBox->addItems({QStringLiteral("\u00d71"), QStringLiteral("\u00d74"),
                        QStringLiteral("As fast as possible")});
    connect(SpeedBox, &QComboBox::currentIndexChanged, this,
            [this](int index) { setspeed(Speed(index)); });
    PositionSlider = new QSlider(Qt::Horizontal, Bar);
    PositionSlider->setObjectName(QStringLiteral("PositionSlider"));
    PositionSlider->setAccessibleName(QStringLiteral("Frame"));
    connect(PositionSlider, &QSlider::valueChanged, this,
            [this](int value) { host_.guarded([this, value] { seek(value - 1); }); });
    LoopBox = new QCheckBox(QStringLiteral("Loop"), Bar);
    LoopBox->setObjectName(QStringLiteral("LoopBox"));
    connect(LoopBox, &QCheckBox::toggled, this, [this](bool on) { setloop(on); });
    StatusLabel = new QLabel(Bar);
    StatusLabel->setObjectName(QStringLiteral("PlaybackStatus"));
    auto* row = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{PlayButton, PauseButton, StepButton, SpeedBox,
                                                      LoopBox, CloseButton})
        row->addWidget(w);
    auto* column = new QVBoxLayout(Bar);
    column->addLayout(row);
    column->addWidget(PositionSlider);
    column->addWidget(StatusLabel);
    // Closing the bar's window ends the playback as Close does.
    Bar->installEventFilter(this);
    // Under the main window where the screen has room (the view opens beside it), else over
    // its lower edge.
    QWidget& window = host_.window();
    if (const QScreen* screen = window.screen()) {
        const QRect free = screen->availableGeometry();
        const QSize size = Bar->sizeHint();
        QPoint at = window.frameGeometry().bottomLeft() + QPoint(0, 8);
        // Moves the bar up when it would pass the lower edge of the free area.
        at.setY(std::min(at.y(), free.bottom() - size.height()));
        // std::clamp needs an upper bound not below the lower one. With a free area from 0 to 99
        // and a bar 120 wide, 99 - 120 = -21 is raised to 0, and the bar starts at the left edge.
        at.setX(
            std::clamp(at.x(), free.left(), std::max(free.left(), free.right() - size.width())));
        Bar->move(at);
    }
}

bool PlaybackAddition::eventFilter(QObject* watched, QEvent* event) {
    // The position keeps a close with no playback open from ending one again. The event is not
    // consumed, so the window still closes.
    if (watched == Bar && event->type() == QEvent::Close && position_ >= 0)
        host_.guarded([this] { closeplayback(); });
    return false;
}

void PlaybackAddition::play() {
    if (frames_.empty())
        return;
    // Play on the last frame starts over from the first. With the loop on, the timer does this
    // itself.
    if (position_ + 1 >= frames() && !loop_)
        show(0);
    playing_ = true;
    schedule();
    showstatus();
}

void PlaybackAddition::pause() {
    playing_ = false;
    timer_.stop();
    // openfile pauses before the bar is first built.
    if (Bar)
        showstatus();
}

void PlaybackAddition::step() {
    if (frames_.empty())
        return;
    // On the last frame without the loop, neither branch applies and the frame stays.
    if (position_ + 1 < frames())
        show(position_ + 1);
    else if (loop_)
        show(0);
}

void PlaybackAddition::setspeed(Speed speed) {
    speed_ = speed;
    // Brings the box in line when the speed was not chosen there; the blocker keeps that from
    // calling setspeed again.
    if (SpeedBox && SpeedBox->currentIndex() != int(speed)) {
        const QSignalBlocker blocker(SpeedBox);
        SpeedBox->setCurrentIndex(int(speed));
    }
    // The wait for the next frame starts anew in full at the new speed.
    if (playing_)
        schedule();
}

void PlaybackAddition::seek(int position) {
    // The position already shown is left alone, since show would take it for a step back and start
    // the history again.
    if (position < 0 || position >= frames() || position == position_)
        return;
    show(position);
    if (playing_)
        schedule();
}

void PlaybackAddition::setloop(bool loop) {
    loop_ = loop;
    if (LoopBox && LoopBox->isChecked() != loop) {
        const QSignalBlocker blocker(LoopBox);
        LoopBox->setChecked(loop);
    }
}

void PlaybackAddition::closeplayback() {
    // The timer must be stopped before the frames it steps through are cleared.
    pause();
    frames_.clear();
    position_ = -1;
    name_.clear();
    unknown_.clear();
    host_.endplayback();
    if (Bar)
        Bar->hide();
}

void PlaybackAddition::show(int position) {
    // The history holds the frames in the order they were shown: going back starts it again.
    if (position <= position_)
        host_.beginplayback(name_);
    position_ = position;
    // The index is not checked here: callers pass a position from 0 to frames() - 1.
    host_.publishplayback(frames_[std::size_t(position)]);
    showstatus();
}

void PlaybackAddition::schedule() {
    timer_.stop();
    if (!playing_)
        return;
    // The next frame at its recorded time after this one; as fast as possible still lets the
    // window draw between frames.
    std::chrono::milliseconds wait{0};
    // After the last frame comes the first. There is no recorded gap between those two, so the
    // wait stays 0.
    const int next = position_ + 1 < frames() ? position_ + 1 : 0;
    if (speed_ != Speed::fastest && next > position_ && position_ >= 0) {
        const auto gap =
            frames_[std::size_t(next)].captured - frames_[std::size_t(position_)].captured;
        // Frames captured 1000 ms apart wait 1000 ms, or 250 ms at fourfold speed.
        wait = std::chrono::duration_cast<std::chrono::milliseconds>(gap);
        if (speed_ == Speed::fourfold)
            wait /= 4;
        // A frame may carry an earlier time than the one before it, which would give a negative
        // wait.
        if (wait.count() < 0)
            wait = std::chrono::milliseconds(0);
    }
    // A wait of 0 fires once the event loop has dealt with what is pending.
    timer_.start(wait);
}

QString PlaybackAddition::status() const {
    if (position_ < 0)
        return {};
    // In the form the exported files give times, so the two read alike.
    const QString time = QString::fromStdString(iso8601(frames_[std::size_t(position_)].captured));
    return QStringLiteral("playback: %1, frame %2 of %3, %4%5")
        .arg(name_)
        .arg(position_ + 1)
        .arg(frames())
        .arg(time, unknown_);
}

void PlaybackAddition::showstatus() {
    const QString text = status();
    // The mark for a pause stands in the bar only; the host's notice gets the text without it.
    if (StatusLabel)
        StatusLabel->setText(text + (playing_ ? QString() : QStringLiteral(" (paused)")));
    if (PositionSlider && position_ >= 0) {
        // Without the blocker, moving the slider to the frame shown would call seek.
        const QSignalBlocker blocker(PositionSlider);
        PositionSlider->setValue(position_ + 1);
    }
    host_.setplaybacknotice(text);
}

// Both boxes are filled in the order of the acquisition tables, so an index in a box is an index
// in its table, for the values preset as for those returned. Cancelling returns nothing.
std::optional<FrameSettings> PlaybackAddition::asksettingsdialog(const FrameSettings& first) {
    QDialog d(&host_.window());
    d.setObjectName(QStringLiteral("PlaybackSettingsDialog"));
    d.setWindowTitle(QStringLiteral("Settings of the recording"));
    auto* range = new QComboBox(&d);
    range->setObjectName(QStringLiteral("RangeBox"));
    for (const AmplifierRange& r : amplifierranges)
        range->addItem(QString::fromLatin1(r.label));
    range->setCurrentIndex(first.vrange);
    auto* time = new QComboBox(&d);
    time->setObjectName(QStringLiteral("SampleTimeBox"));
    for (const Timebase& t : timebases)
        time->addItem(QString::fromLatin1(t.label));
    time->setCurrentIndex(first.timebase);
    auto* form = new QFormLayout(&d);
    form->addRow(new QLabel(QStringLiteral("The recording holds no settings; show it at:"), &d));
    form->addRow(QStringLiteral("Range"), range);
    form->addRow(QStringLiteral("Sample time"), time);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
    connect(buttons, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    form->addRow(buttons);
    if (d.exec() != QDialog::Accepted)
        return std::nullopt;
    return FrameSettings{range->currentIndex(), time->currentIndex()};
}

} // namespace quindle
