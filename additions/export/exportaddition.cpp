// Copy of the screen, its PNG and the frame's CSV, as the screen's menu and shortcuts reach them.
#include "exportaddition.h"

#include <QAction>
#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QKeySequence>
#include <stdexcept>

#include "csvfile.h"
#include "pngfile.h"
#include "qimage.h"

namespace quindle {

ExportAddition::ExportAddition(AdditionHost& host, QMenu& menu)
    : QObject(&host.window()), host_(host) {
    setObjectName(QStringLiteral("ExportAddition"));
    CopyScreenAction =
        host_.addaction(menu, QStringLiteral("Copy screen"), "CopyScreenAction",
                        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C), [this] { copyscreen(); });
    SavePngAction =
        host_.addaction(menu, QStringLiteral("Save screen as PNG\u2026"), "SavePngAction",
                        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), [this] { savepng(); });
    ExportCsvAction =
        host_.addaction(menu, QStringLiteral("Export frame as CSV\u2026"), "ExportCsvAction",
                        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E), [this] { exportcsv(); });
    // Nothing to export before the first frame.
    for (QAction* a : {CopyScreenAction, SavePngAction, ExportCsvAction})
        a->setEnabled(host_.hasframe());
    if (!host_.hasframe())
        connect(
            &host_, &AdditionHost::framedrawn, this,
            [this] {
                for (QAction* a : {CopyScreenAction, SavePngAction, ExportCsvAction})
                    a->setEnabled(true);
            },
            Qt::SingleShotConnection);
}

void ExportAddition::copyscreen() {
    // The frame browsed in the scope view when it browses, else the window's screen.
    QGuiApplication::clipboard()->setImage(toqimage(host_.focusscreen()));
}

void ExportAddition::savepng() {
    auto d = host_.savedialog(QStringLiteral("Save SCREEN as ..."),
                              QStringLiteral("PNG pictures (*.png)"), QStringLiteral("png"),
                              "SavePngDialog", SaveKind::picture);
    const std::optional<QString> filename = host_.execsavedialog(*d);
    if (!filename)
        return;
    // The screen as published when the dialog closes, as the BMP snapshot takes it; the frame
    // browsed when the scope view browses.
    const QByteArray bytes = pngfilebytes(host_.focusscreen());
    if (bytes.isEmpty())
        throw std::runtime_error("Cannot write to " + filename->toStdString() +
                                 ": the picture cannot be encoded");
    AdditionHost::savebytes(*filename, bytes.constData(), std::size_t(bytes.size()));
    SaveFolders::run().used(SaveKind::picture, *filename);
}

void ExportAddition::exportcsv() {
    // The frame of the moment the entry was chosen, not one drawn while the dialog shows: the
    // frame browsed, the average, or the newest frame.
    const Trace trace = host_.focus();
    const std::string note = host_.focusnote();
    auto d = host_.savedialog(QStringLiteral("Export frame as CSV ..."),
                              QStringLiteral("CSV files (*.csv)"), QStringLiteral("csv"),
                              "ExportCsvDialog", SaveKind::csv);
    const std::optional<QString> filename = host_.execsavedialog(*d);
    if (!filename)
        return;
    const std::string text = framecsv(trace, AdditionHost::programtext().toStdString(), note);
    AdditionHost::savebytes(*filename, text.data(), text.size());
    SaveFolders::run().used(SaveKind::csv, *filename);
}

} // namespace quindle
