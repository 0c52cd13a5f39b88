// The main window: layout, scope state start values and the handlers of its events.
#include "unit1.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCompleter>
#include <QFile>
#include <QGridLayout>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QScreen>
#include <QSettings>
#include <QStringListModel>
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "acquisition.h"
#include "bmpfile.h"
#include "framerenderer.h"
#include "linetiming.h"
#include "pictures.h"
#include "portname.h"
#include "savefile.h"
#include "savefolder.h"
#include "spectrumview.h"
#include "ufftunit.h"

TForm1* Form1 = nullptr;

namespace {

QImage picture(const char* path) {
    return QImage(QString::fromLatin1(path));
}

QString qs(std::string_view s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// A picture preview beside the file list of Qt's own file dialog.
void addpreview(QFileDialog& dialog) {
    auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
    if (!grid)
        return;
    auto* preview = new QLabel(&dialog);
    preview->setObjectName(QStringLiteral("Preview"));
    preview->setFixedSize(160, 160);
    preview->setAlignment(Qt::AlignCenter);
    preview->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    grid->addWidget(preview, 0, grid->columnCount(), grid->rowCount(), 1);
    QObject::connect(
        &dialog, &QFileDialog::currentChanged, preview, [preview](const QString& path) {
            const QImage picture(path);
            preview->setPixmap(picture.isNull()
                                   ? QPixmap()
                                   : QPixmap::fromImage(picture.scaled(
                                         preview->size() - QSize(4, 4), Qt::KeepAspectRatio)));
        });
}

// The window's sans-serif; a narrow face first, since the boxes are sized for a narrow 8-point
// font and a wide one clips texts such as "Cursor".
QFont sansserif(int pixels, bool bold = false) {
    QFont f;
    f.setFamilies({QStringLiteral("DejaVu Sans Condensed"),
                   QStringLiteral("Liberation Sans Narrow"), QStringLiteral("Arial Narrow"),
                   QStringLiteral("Sans Serif")});
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

} // namespace

TForm1::TForm1(std::unique_ptr<quindle::TCommPortDriverBase> port, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      CommPortDriver(std::move(port)) {
    Form1 = this;
    // Qt's own file dialog keeps its history in a per-user settings file; Quindle stores no
    // settings, so that file goes nowhere.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("/dev/null"));
    reporterror = [this](const QString& message) {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Quindle"), message, QMessageBox::Ok,
                        this);
        box.exec();
    };
    execsavedialog = [](QFileDialog& dialog) -> std::optional<QString> {
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().constFirst();
    };
    createcontrols();
    statustext_ = Label6->text();
    // A display shows about 60 pictures a second.
    Pacer = new quindle::RepaintPacer(this, 16);
    statustimer_.setSingleShot(true);
    statustimer_.setTimerType(Qt::PreciseTimer);
    connect(&statustimer_, &QTimer::timeout, this, [this] { showstatus(); });
    FormCreate(this);
    Host = new quindle::AdditionHost(*this, Image1->picture());
    Host->reporterror = [this](const QString& message) { reporterror(message); };
    Host->makesavedialog = [this] { return makesavedialog(); };
    Host->execsavedialog = [this](QFileDialog& dialog) { return execsavedialog(dialog); };
    publishoptions();
    connecthandlers();
    createadditions();
}

TForm1::~TForm1() {
    FormDestroy(this);
    if (CommPortDriver)
        CommPortDriver->close();
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::createcontrols() {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Quindle"));
    setFixedSize(562, 371);
    setFont(sansserif(11));
    setWindowIcon(quindle::programicon());
    // No accessible name: assistive technology reads the caption, which is also the link's
    // status line.

    using Look = TBevel::Look;
    auto bevel = [this](const char* name, int l, int t, int w, int h, Look look, const char* role) {
        auto* b = new TBevel(this, look);
        place(b, name, l, t, w, h);
        b->setAccessibleName(QString::fromLatin1(role));
        return b;
    };
    // Labels and static texts are read by what they show, which follows every change; what
    // they are for is their description.
    auto label = [this](const char* name, int l, int t, int w, int h, const QString& text,
                        bool centred, const QString& role = QString()) {
        auto* x = new TLabel(this, text, centred);
        place(x, name, l, t, w, h);
        x->setAccessibleDescription(role);
        return x;
    };
    auto statictext = [this](const char* name, int l, int t, int w, int h, const QString& text,
                             const QString& role, bool centred = true) {
        auto* x = new TStaticText(this, text, centred);
        place(x, name, l, t, w, h);
        x->setAccessibleDescription(role);
        return x;
    };
    auto image = [this](const char* name, int l, int t, int w, int h, const QString& role) {
        auto* x = new TImage(this);
        place(x, name, l, t, w, h);
        x->setAccessibleName(role);
        return x;
    };
    auto button = [this](const char* name, int l, int t, const QString& hint) {
        auto* x = new TSpeedButton(this, hint);
        place(x, name, l, t, 25, 25);
        return x;
    };

    // Bevels first so that they lie under the controls they frame.
    Bevel1 = bevel("Bevel1", 10, 10, 252, 269, Look::raisedframe, "Screen panel");
    Bevel2 = bevel("Bevel2", 8, 288, 105, 73, Look::raisedframe, "Screen buttons panel");
    Bevel3 = bevel("Bevel3", 16, 296, 89, 25, Look::lowered, "Screen title");
    Bevel4 = bevel("Bevel4", 120, 288, 142, 73, Look::raisedframe, "Communication panel");
    Bevel5 = bevel("Bevel5", 128, 296, 126, 25, Look::lowered, "Communication title");
    Bevel14 = bevel("Bevel14", 272, 8, 153, 241, Look::raisedframe, "Cursors panel");
    Bevel13 = bevel("Bevel13", 280, 16, 137, 25, Look::lowered, "Cursors title");
    Bevel15 = bevel("Bevel15", 272, 256, 153, 105, Look::raisedframe, "Spectrum panel");
    Bevel16 = bevel("Bevel16", 280, 264, 137, 21, Look::lowered, "Spectrum title");
    Bevel6 = bevel("Bevel6", 432, 8, 121, 73, Look::raisedframe, "Vertical panel");
    Bevel7 = bevel("Bevel7", 440, 16, 105, 25, Look::lowered, "Vertical title");
    Bevel8 = bevel("Bevel8", 433, 88, 121, 73, Look::raisedframe, "Horizontal panel");
    Bevel9 = bevel("Bevel9", 440, 96, 105, 25, Look::lowered, "Horizontal title");
    Bevel11 = bevel("Bevel11", 433, 168, 121, 89, Look::raisedframe, "Trigger panel");
    Bevel10 = bevel("Bevel10", 440, 176, 105, 25, Look::lowered, "Trigger title");
    Bevel12 = bevel("Bevel12", 432, 264, 121, 97, Look::raisedbox, "About box");

    // Screen panel.
    Image1 = image("Image1", 16, 16, 240, 256, QStringLiteral("This is the SCREEN"));
    Image1->setToolTip(QStringLiteral("This is the SCREEN"));
    Image1->setpicture(quindle::loadbitmap(QString::fromLatin1(quindle::pictures::screen)));

    // Screen buttons panel.
    Label1 = label("Label1", 24, 302, 73, 13, QStringLiteral("SCREEN"), true);
    SpeedButton1 = button("SpeedButton1", 16, 328, QStringLiteral("Toggle Black/White SCREEN"));
    SpeedButton1->setIcon(quindle::glyph(picture(quindle::pictures::colourscheme)));
    SpeedButton1->setIconSize(QSize(22, 22));
    SpeedButton2 = button("SpeedButton2", 48, 328, QStringLiteral("Save SCREEN as BMP"));
    SpeedButton2->setIcon(quindle::glyphpair(picture(quindle::pictures::save)));
    SpeedButton2->setIconSize(QSize(16, 16));
    SpeedButton3 = button("SpeedButton3", 80, 328, QStringLiteral("Toggle on/off TEXT on SCREEN"));
    SpeedButton3->setIconSize(QSize(22, 22));

    // Communication panel.
    Label2 = label("Label2", 136, 302, 113, 13, QStringLiteral("COMMUNICATION"), true);
    ComboBox1 = new TComboBox(this);
    place(ComboBox1, "ComboBox1", 128, 328, 65, 21);
    ComboBox1->setEditable(true);
    // Typed text selects the item it names and never becomes an item of its own.
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    for (int i = 1; i <= 8; ++i)
        ComboBox1->addItem(QStringLiteral("COM%1").arg(i));
    ComboBox1->setCurrentIndex(1);
    ComboBox1->setAccessibleName(QStringLiteral("Serial port"));
    ComboBox1->setFocusPolicy(Qt::StrongFocus);
    // The serial devices present follow the eight items in the list and complete typed paths.
    // They are read whenever the list is opened or a path is typed, never at start-up.
    devicecompleter_ = new QCompleter(new QStringListModel(ComboBox1), ComboBox1);
    devicecompleter_->setCompletionMode(QCompleter::PopupCompletion);
    devicecompleter_->setCaseSensitivity(Qt::CaseSensitive);
    // On the line edit itself: the box would take a chosen completion for one of its items
    // and, finding none, clear the text.
    ComboBox1->lineEdit()->setCompleter(devicecompleter_);
    ComboBox1->OnDropDown = [this] { listdevices(); };
    connect(ComboBox1->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        if (text.startsWith(QLatin1Char('/')))
            listdevices();
    });
    SpeedButton4 = button("SpeedButton4", 204, 328, QStringLiteral("Enable Serial Link"));
    SpeedButton4->setIcon(quindle::glyphpair(picture(quindle::pictures::tick)));
    SpeedButton4->setIconSize(QSize(16, 16));
    SpeedButton5 = button("SpeedButton5", 228, 328, QStringLiteral("Shutdown Serial Link"));
    SpeedButton5->setIcon(quindle::glyphpair(picture(quindle::pictures::prohibition)));
    SpeedButton5->setIconSize(QSize(16, 16));
    SpeedButton5->setEnabled(false);
    // The buttons take no focus: these keys press them from anywhere in the window, while they
    // are enabled.
    SpeedButton4->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    SpeedButton5->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L));

    // Cursors panel.
    Label10 = label("Label10", 288, 22, 121, 13, QStringLiteral("CURSORS"), true);
    StaticText4 = statictext("StaticText4", 280, 48, 65, 17, QStringLiteral("Vertical"),
                             QStringLiteral("Vertical cursors heading"));
    StaticText5 = statictext("StaticText5", 352, 48, 65, 17, QStringLiteral("Horizontal"),
                             QStringLiteral("Horizontal cursors heading"));
    auto cursorbar = [this](const char* name, int l, int maximum, QSlider::TickPosition ticks,
                            const QString& hint) {
        auto* t = new TTrackBar(this, Qt::Vertical, maximum, maximum, ticks, 16, 1, hint);
        place(t, name, l, 64, 33, 121);
        return t;
    };
    TrackBar3 = cursorbar("TrackBar3", 280, 255, QSlider::TicksRight, QStringLiteral("V Cursor 1"));
    TrackBar4 = cursorbar("TrackBar4", 312, 255, QSlider::TicksLeft, QStringLiteral("V Cursor 2"));
    TrackBar5 = cursorbar("TrackBar5", 352, 240, QSlider::TicksRight, QStringLiteral("H Cursor 1"));
    TrackBar6 = cursorbar("TrackBar6", 384, 240, QSlider::TicksLeft, QStringLiteral("H Cursor 2"));
    const QString zero = QStringLiteral("0");
    StaticText6 =
        statictext("StaticText6", 280, 184, 57, 17, zero, QStringLiteral("V Cursor 1 value"));
    Label11 = label("Label11", 340, 184, 17, 13, QStringLiteral("1"), true,
                    QStringLiteral("Cursor 1 row"));
    StaticText7 =
        statictext("StaticText7", 360, 184, 57, 17, zero, QStringLiteral("H Cursor 1 value"));
    StaticText8 =
        statictext("StaticText8", 280, 204, 57, 17, zero, QStringLiteral("V Cursor 2 value"));
    Label9 = label("Label9", 340, 204, 17, 13, QStringLiteral("2"), true,
                   QStringLiteral("Cursor 2 row"));
    StaticText9 =
        statictext("StaticText9", 360, 204, 57, 17, zero, QStringLiteral("H Cursor 2 value"));
    StaticText10 =
        statictext("StaticText10", 280, 224, 57, 17, zero, QStringLiteral("V Cursor difference"));
    // The Greek capital delta, as the symbol font shows the letter D.
    Label12 = label("Label12", 340, 224, 17, 13, QStringLiteral("\u0394"), true,
                    QStringLiteral("Difference row"));
    StaticText11 =
        statictext("StaticText11", 360, 224, 57, 17, zero, QStringLiteral("H Cursor difference"));

    // Spectrum panel.
    Label13 = label("Label13", 288, 268, 121, 13, QStringLiteral("SPECTRUM"), true);
    Image3 = image("Image3", 285, 288, 64, 64, QStringLiteral("Spectrum"));
    Label14 = label("Label14", 352, 296, 33, 13, QStringLiteral("Gain"), false,
                    QStringLiteral("Spectrum gain"));
    ScrollBar1 = new TScrollBar(this, 1, 100, 1);
    place(ScrollBar1, "ScrollBar1", 384, 296, 33, 16);
    ScrollBar1->setAccessibleName(QStringLiteral("Gain"));
    Label15 = label("Label15", 352, 312, 33, 13, QStringLiteral("Cursor"), false,
                    QStringLiteral("Spectrum cursor"));
    ScrollBar2 = new TScrollBar(this, 1, 64, 1);
    place(ScrollBar2, "ScrollBar2", 384, 312, 33, 16);
    ScrollBar2->setAccessibleName(QStringLiteral("Cursor"));
    StaticText13 = statictext("StaticText13", 352, 336, 65, 17, QString(),
                              QStringLiteral("Spectrum cursor readout"), false);

    // Vertical panel.
    Label3 = label("Label3", 448, 22, 89, 13, QStringLiteral("VERTICAL"), true);
    TrackBar1 = new TTrackBar(this, Qt::Horizontal, 3, 1, QSlider::TicksBelow, 1, 2,
                              QStringLiteral("Select Vertical Amplifier"));
    place(TrackBar1, "TrackBar1", 440, 44, 49, 33);
    StaticText1 = statictext("StaticText1", 496, 48, 49, 17, QStringLiteral("5 V"),
                             QStringLiteral("Amplifier range"));

    // Horizontal panel.
    Label4 = label("Label4", 448, 102, 89, 13, QStringLiteral("HORIZONTAL"), true);
    TrackBar2 = new TTrackBar(this, Qt::Horizontal, 6, 3, QSlider::TicksBelow, 1, 2,
                              QStringLiteral("Select Horizontal Sample Time"));
    place(TrackBar2, "TrackBar2", 440, 124, 49, 33);
    StaticText2 = statictext("StaticText2", 496, 128, 49, 17, QStringLiteral("100 us"),
                             QStringLiteral("Sample time"));

    // Trigger panel.
    Label5 = label("Label5", 448, 182, 89, 13, QStringLiteral("TRIGGER"), true);
    StaticText3 = statictext("StaticText3", 440, 208, 49, 17, QStringLiteral("127"),
                             QStringLiteral("Trigger level"));
    StaticText12 = statictext("StaticText12", 496, 208, 49, 17, QStringLiteral("127"),
                              QStringLiteral("Trigger level in volts"));
    Label6 = label("Label6", 440, 236, 57, 13, QStringLiteral("Waiting ..."), false,
                   QStringLiteral("Status"));
    auto lamp = [&](const char* name, int l, const QString& role, const char* path) {
        TImage* x = image(name, l, 232, 16, 16, role);
        x->setimage(quindle::transparentpixmap(picture(path)).toImage());
        x->hide();
        return x;
    };
    preLed = lamp("preLed", 496, QStringLiteral("Pre-triggering lamp"), quindle::pictures::preled);
    tgrLed = lamp("tgrLed", 512, QStringLiteral("Triggering lamp"), quindle::pictures::tgrled);
    runLed = lamp("runLed", 528, QStringLiteral("Running lamp"), quindle::pictures::runled);

    // About box.
    Image2 = image("Image2", 440, 272, 32, 32, QStringLiteral("Quindle"));
    Image2->setimage(quindle::programicon().pixmap(32, 32).toImage());
    Label7 = label("Label7", 480, 272, 65, 13, QStringLiteral("Quindle"), true);
    Label7->setFont(sansserif(11, true));
    Label8 = label("Label8", 480, 288, 65, 13, QStringLiteral("Quindle team"), true);
    Label8->setFont(sansserif(8));
    Memo1 =
        new TMemo(this, {QStringLiteral("Vers: 200206011810"), QStringLiteral("See Readme.txt")});
    place(Memo1, "Memo1", 440, 312, 105, 41);
    Memo1->setFont(sansserif(9));
    Memo1->setAccessibleName(QStringLiteral("Version"));
    // The boxes of values; the spectrum readout and the trigger texts change with every frame
    // and idle report.
    for (TStaticText* box :
         {StaticText1, StaticText2, StaticText3, StaticText6, StaticText7, StaticText8, StaticText9,
          StaticText10, StaticText11, StaticText12, StaticText13})
        box->showvalues();

    // Picture holders, below the client area.
    Bfft = image("Bfft", 248, 440, 128, 64, QStringLiteral("Spectrum background"));
    Bfft->setpicture(quindle::loadbitmap(QString::fromLatin1(quindle::pictures::spectrum)));
    Image3->setpicture(Bfft->picture());
    Toff = image("Toff", 152, 472, 22, 22, QStringLiteral("Text off glyph"));
    Toff->setimage(picture(quindle::pictures::toff));
    Ton = image("Ton", 192, 472, 22, 22, QStringLiteral("Text on glyph"));
    Ton->setimage(picture(quindle::pictures::ton));
    for (TImage* holder : {Bfft, Toff, Ton})
        holder->hide();
    toffglyph_ = quindle::glyph(Toff->image());
    tonglyph_ = quindle::glyph(Ton->image());
    SpeedButton3->setIcon(toffglyph_);

    // Keyboard focus order of the controls that take focus.
    QWidget* order[] = {ComboBox1, TrackBar1, TrackBar2, TrackBar3,  TrackBar4,
                        Memo1,     TrackBar5, TrackBar6, ScrollBar1, ScrollBar2};
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
    ComboBox1->setFocus();
}

void TForm1::connecthandlers() {
    // Change events are connected after the controls have their start positions, so building
    // the window raises none.
    auto on = [this](auto* sender, auto signal, void (TForm1::*handler)(QObject*)) {
        connect(sender, signal, this, [this, sender, handler] {
            guarded([this, sender, handler] { (this->*handler)(sender); });
        });
    };
    on(SpeedButton1, &QToolButton::clicked, &TForm1::SpeedButton1Click);
    on(SpeedButton2, &QToolButton::clicked, &TForm1::SpeedButton2Click);
    on(SpeedButton3, &QToolButton::clicked, &TForm1::SpeedButton3Click);
    on(SpeedButton4, &QToolButton::clicked, &TForm1::SpeedButton4Click);
    on(SpeedButton5, &QToolButton::clicked, &TForm1::SpeedButton5Click);
    on(TrackBar1, &QSlider::valueChanged, &TForm1::TrackBar1Change);
    on(TrackBar2, &QSlider::valueChanged, &TForm1::TrackBar2Change);
    on(TrackBar3, &QSlider::valueChanged, &TForm1::TrackBar3Change);
    on(TrackBar4, &QSlider::valueChanged, &TForm1::TrackBar4Change);
    on(TrackBar5, &QSlider::valueChanged, &TForm1::TrackBar5Change);
    on(TrackBar6, &QSlider::valueChanged, &TForm1::TrackBar6Change);
    on(ScrollBar1, &QScrollBar::valueChanged, &TForm1::ScrollBar1Change);
    on(ScrollBar2, &QScrollBar::valueChanged, &TForm1::ScrollBar2Change);
    // After the handlers above, so the fields already hold the new values.
    for (QSlider* bar : {TrackBar1, TrackBar2, TrackBar3, TrackBar4, TrackBar5, TrackBar6})
        connect(bar, &QSlider::valueChanged, this, &TForm1::publishoptions);
    for (QToolButton* button : {SpeedButton1, SpeedButton3})
        connect(button, &QToolButton::clicked, this, &TForm1::publishoptions);
    CommPortDriver->OnReceiveData = [this](void* sender, const void* data, std::int32_t size) {
        Host->publishbytes(static_cast<const std::uint8_t*>(data), size);
        guarded([&] {
            // The status changes with nearly every letter, but the window paints only after
            // the chunk: it shows the last status of the chunk, also when a run-time error
            // ends the chunk early.
            struct Show {
                TForm1* form;
                bool full;
                ~Show() { form->chunkdone(full); }
            } show{this, size >= fullchunk};
            CommPortDriverReceiveData(sender, data, size);
        });
        // Inside a frame the port may gather the samples for a few milliseconds instead of
        // waking the window for every few bytes.
        CommPortDriver->ReadHoldOff = quindle::readholdoff(rxstate, samplecount);
    };
    CommPortDriver->OnDeviceLost = [this](bool lost) { showdevicelost(lost); };
    // A frame cut by a close or a loss is never completed: the board's bytes meanwhile are gone.
    CommPortDriver->OnStreamStart = [this] {
        restart();
        CommPortDriver->ReadHoldOff = 0;
    };
}

void TForm1::guarded(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        reporterror(QString::fromUtf8(e.what()));
    }
}

void TForm1::FormCreate(QObject*) {
    whitescreen = false;
    showtext = true;
    screenbmp = std::make_unique<quindle::Bitmap>(Image1->picture());
    triglevel = 127;
    timebase = 3;
    vrange = 1;
    ComboBox1->setCurrentIndex(1);
    rxstate = 0;
    samples.fill(0);
    ufftunit::fftnorm = ufftunit::startnorm();
    fftgain = 1;
    fftcursor = 1;
    rxstate = 0;
}

void TForm1::FormDestroy(QObject*) {
    screenbmp.reset();
}

void TForm1::FormClose(QObject*) {
    CommPortDriver->close();
    QCoreApplication::quit();
}

void TForm1::closeEvent(QCloseEvent* event) {
    guarded([this] { FormClose(this); });
    event->accept();
}

void TForm1::showEvent(QShowEvent* event) {
    if (!centred_) {
        centred_ = true;
        if (const QScreen* s = screen()) {
            QRect frame = frameGeometry();
            frame.moveCenter(s->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    QWidget::showEvent(event);
}

void TForm1::Timer() {
    // No update lock is needed: Qt paints only from the event loop, and a frame is drawn within
    // one receive handler, so the screen, the readouts and the spectrum of a frame all show in
    // the same repaint. Disabling the window's updates instead would repaint every control of
    // the window at every frame.
    const std::optional<quindle::CursorReadouts> readouts =
        quindle::renderframe(*screenbmp, *this, StaticText1->text().toStdString());
    if (readouts) {
        StaticText6->setcaption(QString::number(readouts->vcur1));
        StaticText8->setcaption(QString::number(readouts->vcur2));
        StaticText10->setcaption(QString::number(readouts->vdelta));
        StaticText7->setcaption(QString::number(readouts->hcur1));
        StaticText9->setcaption(QString::number(readouts->hcur2));
        StaticText11->setcaption(QString::number(readouts->hdelta));
    }
    Image1->setpicture(*screenbmp);
    // The spectrum picture shows whatever was drawn on it, also when a run-time error ends the
    // frame half way.
    struct Repaint {
        TImage* image;
        ~Repaint() { image->changed(); }
    } repaint{Image3};
    const std::optional<std::string> readout =
        quindle::spectrumstep(*this, Image3->editpicture(), Bfft->picture());
    if (readout)
        StaticText13->setcaption(qs(*readout));
    Pacer->framedrawn();
    framedrawn_ = true;
    publishframe();
}

void TForm1::setlamp(quindle::Lamp lamp, bool shown) {
    lampshown_[int(lamp)] = shown;
    statuspending_ = true;
}

void TForm1::setstatustext(std::string_view text) {
    statustext_ = qs(text);
    statuspending_ = true;
}

void TForm1::chunkdone(bool full) {
    const bool framedrawn = framedrawn_;
    framedrawn_ = false;
    // Bytes that follow the last chunk within a quiet spell are part of a stream.
    const bool streaming = lastchunk_.isValid() && lastchunk_.elapsed() < statusquiet;
    lastchunk_.start();
    if (!statuspending_)
        return;
    // A full chunk means that more bytes wait at the port. While they flood in, the status is
    // shown no more often than frames are repainted, the last one of the flood included.
    if (full) {
        const qint64 elapsed = statusshown_.isValid() ? statusshown_.elapsed() : Pacer->interval();
        if (elapsed >= Pacer->interval())
            showstatus();
        else if (!statustimer_.isActive())
            statustimer_.start(int(Pacer->interval() - elapsed));
        return;
    }
    // A frame drawn in this chunk repaints the window: its status goes with that repaint. The
    // first chunk after a silence, as from a board that waits for its trigger, shows at once.
    if (framedrawn || !streaming) {
        showstatus();
        return;
    }
    // Within a stream the letters between two frames change the status every few
    // milliseconds, and a repaint of their own would show each for no longer than that. Inside
    // a frame the status goes with the frame's repaint; should the frame never end, it shows a
    // quiet spell after the frame was due.
    if (rxstate == 4) {
        statustimer_.start((240 - samplecount) * 1000 / quindle::linebytespersecond + statusquiet);
        return;
    }
    // Between frames it shows a quiet spell after the first of them, unless a frame comes first.
    if (!statustimer_.isActive() || statustimer_.remainingTime() > statusquiet)
        statustimer_.start(statusquiet);
}

void TForm1::showstatus() {
    statustimer_.stop();
    if (!statuspending_)
        return;
    statuspending_ = false;
    statusshown_.start();
    // Showing or hiding a widget under the mouse pointer asks the display server where the
    // pointer is; a lamp that keeps its look is left alone.
    TImage* const leds[] = {preLed, tgrLed, runLed};
    for (int i = 0; i < 3; ++i)
        if (leds[i]->isVisibleTo(this) != lampshown_[i])
            leds[i]->setVisible(lampshown_[i]);
    Label6->setcaption(statustext_);
}

void TForm1::setleveltext(std::string_view text) {
    StaticText3->setcaption(qs(text));
}
void TForm1::setvoltstext(std::string_view text) {
    StaticText12->setcaption(qs(text));
}

std::string TForm1::decimalseparator() const {
    return QLocale().decimalPoint().toStdString();
}

void TForm1::replysent(const std::uint8_t* data, std::int32_t size) {
    // The session recording keeps the replies beside the board's bytes.
    Host->publishsent(data, size);
}

void TForm1::TrackBar1Change(QObject*) {
    vrange = TrackBar1->value();
    if (const quindle::AmplifierRange* range = quindle::amplifierrange(vrange))
        StaticText1->setcaption(QString::fromLatin1(range->label));
}

void TForm1::TrackBar2Change(QObject*) {
    timebase = TrackBar2->value();
    if (const quindle::Timebase* base = quindle::timebaseat(timebase))
        StaticText2->setcaption(QString::fromLatin1(base->label));
}

void TForm1::TrackBar3Change(QObject*) {
    vcur1 = 255 - TrackBar3->value();
}
void TForm1::TrackBar4Change(QObject*) {
    vcur2 = 255 - TrackBar4->value();
}
void TForm1::TrackBar5Change(QObject*) {
    hcur1 = 240 - TrackBar5->value();
}
void TForm1::TrackBar6Change(QObject*) {
    hcur2 = 240 - TrackBar6->value();
}

void TForm1::ScrollBar1Change(QObject*) {
    const quindle::ScrollBarTexts texts = quindle::gainchange(*this, ScrollBar1->value());
    ScrollBar1->setToolTip(qs(texts.hint));
    Label14->setcaption(qs(texts.caption));
}

void TForm1::ScrollBar2Change(QObject*) {
    const quindle::ScrollBarTexts texts = quindle::cursorchange(*this, ScrollBar2->value());
    ScrollBar2->setToolTip(qs(texts.hint));
    Label15->setcaption(qs(texts.caption));
}

void TForm1::SpeedButton1Click(QObject*) {
    whitescreen = !whitescreen;
}

void TForm1::SpeedButton3Click(QObject*) {
    // The glyph follows the state before the flip: T shows while the text is off.
    SpeedButton3->setIcon(showtext ? tonglyph_ : toffglyph_);
    showtext = !showtext;
}

void TForm1::listdevices() {
    QStringList paths;
    for (const std::string& path : quindle::serialdevices(devicefolders))
        paths << QFile::decodeName(path.c_str());
    auto* model = static_cast<QStringListModel*>(devicecompleter_->model());
    if (model->stringList() != paths) {
        model->setStringList(paths);
        fitpopup(*devicecompleter_);
    }
    ComboBox1->settail(comitems, paths);
}

void TForm1::SpeedButton4Click(QObject*) {
    // The text the field shows, as the command line's --port gives it: a COM name in any case
    // opens its number, and anything else is the device's path (a device of the list opens as
    // its path typed would), which the driver opens when it is absolute and refuses otherwise.
    const QString text = ComboBox1->currentText();
    quindle::nameport(*CommPortDriver, QFile::encodeName(text).toStdString());
    CommPortDriver->PortText = text.toStdString();
    CommPortDriver->ComPortSpeed = 19200;
    const bool opened = CommPortDriver->open();
    // Started from the desktop menu nobody reads standard error, so the box's tooltip keeps
    // the last failure's line until an open succeeds.
    portfailure_ = opened ? QString() : QString::fromStdString(CommPortDriver->lasterror());
    showporttip();
    if (opened) {
        linkport_ = ComboBox1->currentText();
        framesport_ = linkport_.toStdString();
        Host->setlinkport(linkport_);
        SpeedButton4->setEnabled(false);
        SpeedButton5->setEnabled(true);
        setWindowTitle(QStringLiteral(" Quindle [") + ComboBox1->currentText() +
                       QStringLiteral("]"));
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Quindle"),
                        QStringLiteral("Reset the PIC now."), QMessageBox::Ok, this);
        box.setObjectName(QStringLiteral("ResetBox"));
        box.exec();
    } else {
        setWindowTitle(
            QStringLiteral("Error: could not connect. Check COM port settings and try again."));
        QApplication::beep();
    }
}

void TForm1::showporttip() {
    QStringList tip;
    if (devicelost())
        tip << quindle::AdditionHost::lostnotice() << QString();
    else if (!portfailure_.isEmpty())
        tip << portfailure_ << QString();
    for (std::uint8_t port = 0; port < 8; ++port)
        tip << QStringLiteral("COM%1: ").arg(port + 1) +
                   QFile::decodeName(quindle::devicepath(port).c_str());
    ComboBox1->setToolTip(tip.join(QLatin1Char('\n')));
}

void TForm1::showdevicelost(bool lost) {
    if (lost == devicelost())
        return;
    Host->setdevicelost(lost);
    showporttip();
}

void TForm1::publishframe() {
    lastframe_.samples = samples;
    lastframe_.vrange = capturevrange();
    lastframe_.timebase = capturetimebase();
    lastframe_.triglevel = triglevel;
    lastframe_.captured = std::chrono::system_clock::now();
    lastframe_.port = framesport_;
    ++lastframe_.number;
    Host->publishframe(lastframe_);
}

void TForm1::publishoptions() {
    Host->setdisplayoptions({whitescreen, showtext, vcur1, vcur2, hcur1, hcur2, vrange, timebase});
}

void TForm1::SpeedButton5Click(QObject*) {
    CommPortDriver->close();
    showdevicelost(false);
    setWindowTitle(QStringLiteral(" Quindle"));
    SpeedButton5->setEnabled(false);
    SpeedButton4->setEnabled(true);
}

std::unique_ptr<QFileDialog> TForm1::makesavedialog() {
    auto dialog = std::make_unique<QFileDialog>(this, QStringLiteral("Save SCREEN as ..."));
    dialog->setObjectName(QStringLiteral("SavePictureDialog1"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(QStringLiteral("Bitmaps (*.bmp)"));
    dialog->setDefaultSuffix(QStringLiteral("bmp"));
    // The file is replaced without a question; the picture preview needs Qt's own dialog.
    dialog->setOptions(QFileDialog::DontConfirmOverwrite | QFileDialog::DontUseNativeDialog);
    // The program's folder where it may be written; an installed program's is the system's.
    dialog->setDirectory(quindle::SaveFolders::run().startfolder(quindle::SaveKind::snapshot,
                                                                 quindle::systemsaveplaces()) +
                         QLatin1Char('/'));
    addpreview(*dialog);
    return dialog;
}

void TForm1::SpeedButton2Click(QObject*) {
    std::unique_ptr<QFileDialog> dialog = makesavedialog();
    const std::optional<QString> filename = execsavedialog(*dialog);
    if (filename)
        savescreen(*filename);
}

void TForm1::savescreen(const QString& filename) const {
    const std::vector<std::uint8_t> bytes = quindle::bmpfilebytes(Image1->picture());
    savebytes(filename, reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
}

void TForm1::savebytes(const QString& filename, const char* data, qint64 size) {
    // The one rule of every saved file: a complete new file replaces the old one, keeping its
    // permission bits; nothing but a regular file or /dev/null is written, and nothing waits.
    // The snapshot keeps its own two texts, a file that cannot be made and a failed write.
    const std::string path = QFile::encodeName(filename).toStdString();
    if (const std::optional<quindle::SaveFailure> failure =
            quindle::savefile(path, data, std::size_t(size)))
        throw std::runtime_error(failure->stage == quindle::SaveFailure::Stage::create
                                     ? "Cannot create file " + filename.toStdString()
                                     : std::string("Stream write error"));
}
