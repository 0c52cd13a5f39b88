// Open recording: saved frames played into the additions through a small playback bar.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "framerecord.h"
#include "host.h"
#include "playback.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QSlider;
class QWidget;

namespace quindle {

class PlaybackAddition : public QObject {
    Q_OBJECT
public:
    PlaybackAddition(AdditionHost& host, QMenu& menu);

    QAction* OpenRecordingAction;

    // Asks for a file and plays it; a file that cannot be played goes to the error box.
    void openrecording();
    void openfile(const QString& path);
    // The settings of a raw recording's frames, asked with the window's last settings first;
    // nothing when the user cancels. Tests replace it.
    std::function<std::optional<FrameSettings>(const FrameSettings& first)> asksettings;

    void play();
    void pause();
    // Shows the next frame, or the first again at the end when looping.
    void step();
    enum class Speed { recorded, fourfold, fastest };
    void setspeed(Speed speed);
    void seek(int position);
    void setloop(bool loop);
    void closeplayback();

    bool playing() const { return playing_; }
    // The frame shown, counting from 0; -1 before the first.
    int position() const { return position_; }
    int frames() const { return int(frames_.size()); }
    QString status() const;
    // The wait before the next frame while playing, nothing while paused.
    std::optional<std::chrono::milliseconds> nextwait() const {
        if (!timer_.isActive())
            return std::nullopt;
        return timer_.intervalAsDuration();
    }

    // The bar and its controls, for tests and assistive technology.
    QWidget* Bar = nullptr;
    QPushButton *PlayButton = nullptr, *PauseButton = nullptr, *StepButton = nullptr,
                *CloseButton = nullptr;
    QComboBox* SpeedBox = nullptr;
    QSlider* PositionSlider = nullptr;
    QCheckBox* LoopBox = nullptr;
    QLabel* StatusLabel = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void makebar();
    void show(int position);
    void schedule();
    void showstatus();
    std::optional<FrameSettings> asksettingsdialog(const FrameSettings& first);

    AdditionHost& host_;
    std::vector<FrameRecord> frames_;
    QString name_;
    QString unknown_; // ", settings unknown, shown at ..." for a raw recording
    int position_ = -1;
    bool playing_ = false;
    bool loop_ = false;
    Speed speed_ = Speed::recorded;
    QTimer timer_;
};

} // namespace quindle
