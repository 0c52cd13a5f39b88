// The main window: its controls, the scope state and the handlers of its events.
#pragma once

#include <QElapsedTimer>
#include <QFileDialog>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "bitmap.h"
#include "commport.h"
#include "controls.h"
#include "devicelink.h"
#include "framerecord.h"
#include "host.h"
#include "linetiming.h"
#include "repaintpacer.h"
#include "serialdevices.h"

class QCompleter;
class QMenu;

class TForm1 : public QWidget, public quindle::TDeviceLink {
    Q_OBJECT
public:
    // The window takes the serial port it drives; FormCreate runs at the end of construction.
    explicit TForm1(std::unique_ptr<quindle::TCommPortDriverBase> port, QWidget* parent = nullptr);
    ~TForm1() override;

    // Screen panel.
    TBevel* Bevel1;
    TImage* Image1;
    // Screen buttons panel.
    TBevel* Bevel2;
    TBevel* Bevel3;
    TLabel* Label1;
    TSpeedButton* SpeedButton1;
    TSpeedButton* SpeedButton2;
    TSpeedButton* SpeedButton3;
    // Communication panel.
    TBevel* Bevel4;
    TBevel* Bevel5;
    TLabel* Label2;
    TComboBox* ComboBox1;
    TSpeedButton* SpeedButton4;
    TSpeedButton* SpeedButton5;
    // Cursors panel.
    TBevel* Bevel14;
    TBevel* Bevel13;
    TLabel* Label10;
    TStaticText* StaticText4;
    TStaticText* StaticText5;
    TTrackBar* TrackBar3;
    TTrackBar* TrackBar4;
    TTrackBar* TrackBar5;
    TTrackBar* TrackBar6;
    TStaticText* StaticText6;
    TLabel* Label11;
    TStaticText* StaticText7;
    TStaticText* StaticText8;
    TLabel* Label9;
    TStaticText* StaticText9;
    TStaticText* StaticText10;
    TLabel* Label12;
    TStaticText* StaticText11;
    // Spectrum panel.
    TBevel* Bevel15;
    TBevel* Bevel16;
    TLabel* Label13;
    TImage* Image3;
    TLabel* Label14;
    TScrollBar* ScrollBar1;
    TLabel* Label15;
    TScrollBar* ScrollBar2;
    TStaticText* StaticText13;
    // Vertical panel.
    TBevel* Bevel6;
    TBevel* Bevel7;
    TLabel* Label3;
    TTrackBar* TrackBar1;
    TStaticText* StaticText1;
    // Horizontal panel.
    TBevel* Bevel8;
    TBevel* Bevel9;
    TLabel* Label4;
    TTrackBar* TrackBar2;
    TStaticText* StaticText2;
    // Trigger panel.
    TBevel* Bevel11;
    TBevel* Bevel10;
    TLabel* Label5;
    TStaticText* StaticText3;
    TStaticText* StaticText12;
    TLabel* Label6;
    TImage* preLed;
    TImage* tgrLed;
    TImage* runLed;
    // About box.
    TBevel* Bevel12;
    TImage* Image2;
    TLabel* Label7;
    TLabel* Label8;
    TMemo* Memo1;
    // Picture holders below the client area; never shown.
    TImage* Bfft;
    TImage* Toff;
    TImage* Ton;

    std::unique_ptr<quindle::TCommPortDriverBase> CommPortDriver;
    // The most bytes one delivery of the port carries.
    static constexpr std::int32_t fullchunk = quindle::TCommPortDriverBase::ComPortInBufSize;
    // A quiet spell of the line, in milliseconds: longer than a USB serial adapter gathers the
    // bytes it passes on.
    static constexpr int statusquiet = quindle::adaptergathers + 4;
    // The off-screen drawing surface of the screen, from FormCreate until FormDestroy.
    std::unique_ptr<quindle::Bitmap> screenbmp;

    void FormCreate(QObject* Sender);
    void SpeedButton1Click(QObject* Sender);
    void Timer() override;
    void FormDestroy(QObject* Sender);
    void SpeedButton2Click(QObject* Sender);
    void SpeedButton3Click(QObject* Sender);
    void SpeedButton4Click(QObject* Sender);
    void SpeedButton5Click(QObject* Sender);
    void TrackBar2Change(QObject* Sender);
    void TrackBar1Change(QObject* Sender);
    void FormClose(QObject* Sender);
    void ScrollBar1Change(QObject* Sender);
    void ScrollBar2Change(QObject* Sender);
    void TrackBar3Change(QObject* Sender);
    void TrackBar4Change(QObject* Sender);
    void TrackBar5Change(QObject* Sender);
    void TrackBar6Change(QObject* Sender);

    // Runs a handler; a run-time error ends it and is reported in an error box.
    void guarded(const std::function<void()>& handler);
    // Shows a run-time error; tests replace it to collect the messages.
    std::function<void(const QString& message)> reporterror;
    // Shows the save dialog modally; the file name, or nothing when cancelled. Tests replace it.
    std::function<std::optional<QString>(QFileDialog& dialog)> execsavedialog;

    // Beyond the window's own controls: the context menu of the screen (Image1), which the
    // additions fill, and the host the window publishes into for them: the frames drawn, the
    // bytes received, the display options and the state of the link.
    QMenu* ScreenMenu = nullptr;
    quindle::AdditionHost* Host = nullptr;
    // Holds the repaints of frames that come faster than a display shows them.
    quindle::RepaintPacer* Pacer = nullptr;
    const quindle::FrameRecord& lastframe() const { return Host->lastframe(); }
    bool hasframe() const { return Host->hasframe(); }
    // The port text of the link as it was opened; empty before the first open.
    const QString& linkport() const { return linkport_; }
    // Where the port box's completer looks for serial devices; tests use folders of their own.
    quindle::DeviceFolders devicefolders;
    // Reads the serial devices present into the port box's list, after its eight COM names,
    // and into its completer.
    void listdevices();
    // The items COM1 to COM8, which stay first in the port box's list.
    static constexpr int comitems = 8;

    // While the device of the open link is away: the port box's tooltip, the window's tooltip
    // and the scope view say so, since a quiet board looks the same.
    bool devicelost() const { return Host->devicelost(); }

    // The save dialog as the snapshot button shows it, with its initial directory set.
    std::unique_ptr<QFileDialog> makesavedialog();
    // Writes Image1's picture as a BMP file under exactly that name, or throws.
    void savescreen(const QString& filename) const;
    // Writes bytes under exactly that name as the snapshot is written, or throws with the
    // snapshot's texts; the exports replace files by the same rules, with texts that name the
    // file and the reason.
    static void savebytes(const QString& filename, const char* data, qint64 size);

protected:
    quindle::TCommPortDriverBase& commport() override { return *CommPortDriver; }
    void setlamp(quindle::Lamp lamp, bool shown) override;
    void setstatustext(std::string_view text) override;
    void setleveltext(std::string_view text) override;
    void setvoltstext(std::string_view text) override;
    std::string decimalseparator() const override;
    void replysent(const std::uint8_t* data, std::int32_t size) override;

    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void createcontrols();
    void connecthandlers();
    // The screen's menu and the additions (screenmenu.cpp).
    void createadditions();
    // Records the frame just drawn and publishes it to the additions.
    void publishframe();
    // Publishes the scheme, the overlay and the cursors, after the handlers have set them.
    void publishoptions();
    // Shows the status the decoder asked for last: the lamps, in the order preLed, tgrLed,
    // runLed, then the text. Called once a chunk is decoded, through chunkdone; full says the
    // chunk filled the port's buffer. A status that comes with a frame's bytes shows with the
    // frame's repaint; see chunkdone.
    void chunkdone(bool full);
    void showstatus();
    // The port box's tooltip: the lost device or the last failure, then each COM name's device.
    void showporttip();
    void showdevicelost(bool lost);

    QIcon toffglyph_, tonglyph_;
    bool centred_ = false;
    quindle::FrameRecord lastframe_;
    QString linkport_;
    // The same text as the frame records carry it, converted once at the open, not per frame.
    std::string framesport_;
    // The status display as the decoder last set it, shown when the chunk is done.
    bool lampshown_[3] = {false, false, false};
    QString statustext_;
    bool statuspending_ = false;
    QElapsedTimer statusshown_;
    QTimer statustimer_;
    // When the last chunk arrived, and whether a frame was drawn in the chunk being decoded.
    QElapsedTimer lastchunk_;
    bool framedrawn_ = false;
    QString portfailure_;
    QCompleter* devicecompleter_ = nullptr;
};

// The one main window.
extern TForm1* Form1;
