// Copy screen, the PNG and the CSV export as the window's menu reaches them.
#include "additionswindow.h"

namespace {

using quindle::testsupport::AdditionsWindow;
using quindle::testsupport::readall;
using quindle::testsupport::wrongpixels;
using ::testsupport::spinuntil;

TEST_F(AdditionsWindow, TheClipboardHoldsTheScreenPicture) {
    for (const int from : {0, 100}) {
        drawframe(ramp(from));
        form->SpeedButton1->click(); // the next frame in the other colour scheme
        additions->exports->CopyScreenAction->trigger();
        const QImage image = QGuiApplication::clipboard()->image();
        EXPECT_EQ(image.size(), QSize(240, 256));
        EXPECT_EQ(wrongpixels(image, form->Image1->picture()), 0) << from;
    }
}

TEST_F(AdditionsWindow, ThePngDecodesToTheScreenAndIsWrittenLikeTheSnapshot) {
    drawframe(ramp(40));
    const QString path = dir.filePath(QStringLiteral("screen.png"));
    answer(path);
    additions->exports->SavePngAction->trigger();
    EXPECT_TRUE(errors.isEmpty());
    ASSERT_EQ(filters.size(), 1);
    EXPECT_EQ(filters[0], QStringLiteral("PNG pictures (*.png)"));
    EXPECT_EQ(suffixes[0], QStringLiteral("png"));
    EXPECT_EQ(folders[0], pictures());
    EXPECT_FALSE(overwriteasks[0]);
    const QByteArray first = readall(path);
    EXPECT_EQ(first.left(4), QByteArray("\x89PNG", 4));
    EXPECT_EQ(wrongpixels(QImage::fromData(first, "PNG"), form->Image1->picture()), 0);

    // Replaced without a question by the next frame's screen.
    drawframe(ramp(140));
    additions->exports->SavePngAction->trigger();
    const QByteArray second = readall(path);
    EXPECT_NE(second, first);
    EXPECT_EQ(wrongpixels(QImage::fromData(second, "PNG"), form->Image1->picture()), 0);

    // Cancelled: nothing written. A folder that is not there: the snapshot's error, and the
    // window goes on.
    answer(std::nullopt);
    additions->exports->SavePngAction->trigger();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("screen.png")});
    const QString nowhere = dir.filePath(QStringLiteral("missing/screen.png"));
    answer(nowhere);
    additions->exports->SavePngAction->trigger();
    EXPECT_EQ(errors, QStringList{QStringLiteral("Cannot create file ") + nowhere});
}

// Where each save dialog starts: the snapshot in the program's folder (a build folder, which
// may be written), the others where their kind of file was last saved in this run, else in
// the pictures folder (pictures, the scope view's too) or the documents folder (CSV and the
// recordings), else at home when that folder is missing.
TEST_F(AdditionsWindow, EachKindOfFileStartsWhereItWasLastSavedElseInPicturesOrDocuments) {
    drawframe(ramp(10));
    form->findChild<QAction*>(QStringLiteral("ScopeViewAction"))->trigger();
    auto* view = form->findChild<quindle::ScopeViewWindow*>(QStringLiteral("ScopeView"));
    ASSERT_NE(view, nullptr);
    QStringList viewfolders;
    std::optional<QString> viewanswer;
    view->execsavedialog = [&](QFileDialog& d) {
        viewfolders << d.directory().absolutePath();
        return viewanswer;
    };
    struct Dialog {
        const char* name;
        std::function<void()> show;
    };
    const auto recording = [this](QAction* a) {
        return [this, a] {
            a->trigger();
            if (a->isChecked())
                a->trigger(); // started: stopped again
        };
    };
    const std::vector<Dialog> dialogs = {
        {"snapshot", [this] { form->SpeedButton2->click(); }},
        {"png", [this] { additions->exports->SavePngAction->trigger(); }},
        {"csv", [this] { additions->exports->ExportCsvAction->trigger(); }},
        {"session", recording(additions->recording->RecordSessionAction)},
        {"frames", recording(additions->recording->RecordFramesAction)},
        {"view", [view] { view->SaveButton->click(); }},
    };
    // Where each dialog starts when it is shown and cancelled.
    const auto starts = [&] {
        std::map<std::string, QString> seen;
        for (const Dialog& d : dialogs) {
            answer(std::nullopt);
            viewanswer.reset();
            folders.clear();
            viewfolders.clear();
            d.show();
            const QStringList& f = std::string(d.name) == "view" ? viewfolders : folders;
            seen[d.name] = f.size() == 1 ? f[0] : QStringLiteral("(%1 dialogs)").arg(f.size());
        }
        return seen;
    };
    const QString program = QDir(QCoreApplication::applicationDirPath()).absolutePath();
    using Starts = std::map<std::string, QString>;
    EXPECT_EQ(starts(), (Starts{{"snapshot", program},
                                {"png", pictures()},
                                {"csv", documents()},
                                {"session", documents()},
                                {"frames", documents()},
                                {"view", pictures()}}));

    // Saved once each in folders of their own: the scope view's picture and the screen's PNG
    // are one kind, the session and the frame log another.
    struct Save {
        const char* dialog;
        const char* file;
    };
    for (const Save& save : {Save{"png", "png/screen.png"}, Save{"csv", "csv/frame.csv"},
                             Save{"session", "rec/session.raw"}, Save{"snapshot", "bmp/s.bmp"}}) {
        const QString path = dir.filePath(QString::fromLatin1(save.file));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        answer(path);
        for (const Dialog& d : dialogs)
            if (std::string(d.name) == save.dialog)
                d.show();
        ASSERT_TRUE(QFile::exists(path)) << save.file;
    }
    ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    const auto in = [this](const char* folder) {
        return QDir(dir.filePath(QString::fromLatin1(folder))).absolutePath();
    };
    EXPECT_EQ(starts(), (Starts{{"snapshot", program},
                                {"png", in("png")},
                                {"csv", in("csv")},
                                {"session", in("rec")},
                                {"frames", in("rec")},
                                {"view", in("png")}}));
    // The scope view's save is remembered for the screen's PNG as well.
    viewanswer = dir.filePath(QStringLiteral("view/scope.svg"));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("view"))));
    view->SaveButton->click();
    ASSERT_TRUE(QFile::exists(*viewanswer));
    EXPECT_EQ(starts()["png"], in("view"));

    // The folders gone, and no pictures or documents folder: home.
    for (const char* folder : {"png", "csv", "rec", "view"})
        ASSERT_TRUE(QDir(in(folder)).removeRecursively());
    ASSERT_TRUE(QDir(pictures()).removeRecursively());
    ASSERT_TRUE(QDir(documents()).removeRecursively());
    const QString at = QDir(home.path()).absolutePath();
    EXPECT_EQ(starts(), (Starts{{"snapshot", program},
                                {"png", at},
                                {"csv", at},
                                {"session", at},
                                {"frames", at},
                                {"view", at}}));
}

// One case per range and sample time: the exported file names the frame's settings and its
// rows read back as the frame, in the frame's own units.
TEST_F(AdditionsWindow, TheCsvExportReadsBackAsTheFrameAtEveryRangeAndSampleTime) {
    openlink();
    ASSERT_EQ(form->linkport(), QStringLiteral("COM2"));
    int n = 0;
    for (int r = 0; r < 4; ++r)
        for (int t = 0; t < 7; ++t) {
            SCOPED_TRACE(testing::Message() << "range " << r << " timebase " << t);
            const std::uint8_t level = std::uint8_t(30 + 7 * n);
            captureat(r, t, level, ramp(3 * n++));
            // The track bars move on: the frame keeps the settings it was captured with.
            form->TrackBar1->setValue((r + 1) % 4);
            form->TrackBar2->setValue((t + 3) % 7);
            const QString path = dir.filePath(QStringLiteral("frame%1%2.csv").arg(r).arg(t));
            answer(path);
            additions->exports->ExportCsvAction->trigger();
            ASSERT_TRUE(errors.isEmpty()) << errors.join(' ').toStdString();
            EXPECT_EQ(filters.back(), QStringLiteral("CSV files (*.csv)"));
            const csvtest::Parsed p = csvtest::parse(readall(path).toStdString());
            ASSERT_EQ(p.comments.size(), 7u);
            EXPECT_EQ(p.names, (std::vector<std::string>{"index", "time_s", "level", "volts"}));
            EXPECT_EQ(p.comments[0], "Quindle " QUINDLE_VERSION);
            EXPECT_EQ(p.comments[1].rfind("captured 20", 0), 0u) << p.comments[1];
            EXPECT_EQ(p.comments[2], "port COM2");
            EXPECT_EQ(p.comments[3], std::string("range ") + quindle::amplifierranges[r].label);
            EXPECT_EQ(p.comments[4].rfind(
                          std::string("sample time ") + quindle::timebases[t].label + " (", 0),
                      0u);
            EXPECT_EQ(p.comments[5].rfind("trigger level " + std::to_string(level) + " (", 0), 0u);
            EXPECT_EQ(p.comments[6], "frame " + std::to_string(form->lastframe().number));
            ASSERT_EQ(p.rows.size(), 240u);
            int wrong = 0;
            for (int i = 0; i < 240; ++i) {
                const auto& row = p.rows[std::size_t(i)];
                wrong += row[0] != i || row[2] != form->samples[std::size_t(i)];
                wrong += row[1] != csvtest::exacttime(i, t);
                wrong += row[3] != quindle::levelvolts(form->samples[std::size_t(i)], r);
            }
            EXPECT_EQ(wrong, 0);
        }
}

// While the scope view browses, Copy, the PNG and the CSV act on the frame it shows, drawn as
// the window drew it; while averaging, the CSV holds the mean levels.
TEST_F(AdditionsWindow, TheExportsActOnTheFrameTheViewBrowsesAndOnTheAverage) {
    auto* host = form->findChild<quindle::AdditionHost*>();
    ASSERT_NE(host, nullptr);
    drawframe(ramp(10));
    const quindle::Bitmap firstscreen = form->Image1->picture();
    const std::uint64_t first = form->lastframe().number;
    drawframe(ramp(60));
    drawframe(ramp(110));
    additions->scopeview->openview();
    auto* view = form->findChild<quindle::ScopeViewWindow*>(QStringLiteral("ScopeView"));
    ASSERT_NE(view, nullptr);
    view->step(-2);
    ASSERT_EQ(host->browsed(), first);

    additions->exports->CopyScreenAction->trigger();
    const QImage copied = QGuiApplication::clipboard()->image();
    EXPECT_EQ(wrongpixels(copied, firstscreen), 0);
    EXPECT_GT(wrongpixels(copied, form->Image1->picture()), 0) << "not the window's screen";
    const QString png = dir.filePath(QStringLiteral("recalled.png"));
    answer(png);
    additions->exports->SavePngAction->trigger();
    EXPECT_EQ(wrongpixels(QImage::fromData(readall(png), "PNG"), firstscreen), 0);

    const QString recalled = dir.filePath(QStringLiteral("recalled.csv"));
    answer(recalled);
    additions->exports->ExportCsvAction->trigger();
    ASSERT_TRUE(errors.isEmpty()) << errors.join(' ').toStdString();
    csvtest::Parsed p = csvtest::parse(readall(recalled).toStdString());
    ASSERT_EQ(p.rows.size(), 240u);
    EXPECT_EQ(p.comments.back(), "recalled frame " + std::to_string(first) + " of the history");
    EXPECT_EQ(p.rows[5][2], 15.0);

    // Back to the newest frames, averaged over the last four: the mean of ramps from 10 and
    // 11 is a ramp from 10.5, in fractional levels and their volts.
    view->newest();
    EXPECT_FALSE(host->browsing());
    host->setaveraging({quindle::AverageMode::mean, 4});
    drawframe(ramp(10));
    drawframe(ramp(11));
    const QString mean = dir.filePath(QStringLiteral("mean.csv"));
    answer(mean);
    additions->exports->ExportCsvAction->trigger();
    p = csvtest::parse(readall(mean).toStdString());
    ASSERT_EQ(p.rows.size(), 240u);
    EXPECT_NE(std::find(p.comments.begin(), p.comments.end(), "averaged 2 frames"),
              p.comments.end());
    EXPECT_EQ(p.comments.back(), "mean of 2 frames");
    int wrong = 0;
    for (int i = 0; i < 240; ++i) {
        wrong += p.rows[std::size_t(i)][2] != 10.5 + i;
        wrong +=
            p.rows[std::size_t(i)][3] != quindle::levelvolts(10.5 + i, form->lastframe().vrange);
    }
    EXPECT_EQ(wrong, 0);
    // Copy stays the window's screen while the newest frames are shown.
    additions->exports->CopyScreenAction->trigger();
    EXPECT_EQ(wrongpixels(QGuiApplication::clipboard()->image(), form->Image1->picture()), 0);
}

} // namespace
