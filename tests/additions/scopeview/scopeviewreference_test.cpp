// The scope view's references: where the painter places them, their colours and legend, and
// the view's entries that save, open, show, hide and remove them.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <ostream>

#include "casename.h"
#include "scopeviewwindow.h"

namespace {

using namespace quindle;

// Every sample has the same level, so the trace is a horizontal line and its volts are one
// product: level / 255 times the full range. Level 51 at vrange 3 (20 V) is 4 V. vrange and
// timebase are indices into the settings, not volts or seconds.
FrameRecord flat(std::uint8_t level, std::int32_t vrange, std::int32_t timebase,
                 std::uint64_t number = 1) {
    FrameRecord f;
    f.samples.fill(level);
    f.vrange = vrange;
    f.timebase = timebase;
    f.triglevel = 10;
    f.number = number;
    return f;
}

// The layers keep only a pointer to such a list, so a caller must hold the result in a variable
// that lives as long as the painting.
std::vector<ReferenceEntry> entries(Reference r, bool shown = true, int colour = 0) {
    return {ReferenceEntry{std::move(r), shown, colour}};
}

struct PointCase {
    const char* name;
    std::int32_t vrange, timebase;
    double seconds, volts;
    // Fractions are allowed, and so are places off the plot: -5 V at 5 V full range is level -5 /
    // 5 * 255 = -255.
    double column, level; // where they lie on the frame's axes, by hand
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// PointCase; without it a failure would show the struct's raw bytes.
void PrintTo(const PointCase& c, std::ostream* out) {
    *out << c.name;
}

class ScopeViewReferencePoint : public testing::TestWithParam<PointCase> {};

// Converts volts and seconds through the frame's own settings and expects the point the trace's
// mapping gives for the hand-worked column and level. The plot starts at (10, 20) rather than the
// origin, so a dropped offset would show. The samples are all 0 because only the settings matter
// here.
TEST_P(ScopeViewReferencePoint, LiesWhereItsVoltsAndTimeRead) {
    const PointCase& c = GetParam();
    const QRectF plot(10, 20, 480, 255);
    const QPointF got =
        scopeviewreferencepoint(plot, flat(0, c.vrange, c.timebase), c.seconds, c.volts);
    const QPointF want = scopeviewpoint(plot, c.column, c.level);
    EXPECT_NEAR(got.x(), want.x(), 1e-6);
    EXPECT_NEAR(got.y(), want.y(), 1e-6);
}

// 12 ms is column 120 at 100 us and 60 at 200 us; 2.5 V is level 127.5 at 5 V and 31.875 at
// 20 V; 1.248 ms is column 120 at 10.4 us; volts beyond the range lie beyond the plot.
INSTANTIATE_TEST_SUITE_P(Settings, ScopeViewReferencePoint,
                         testing::Values(PointCase{"5 V at 100 us", 1, 3, 0.012, 2.5, 120, 127.5},
                                         PointCase{"20 V at 200 us", 3, 4, 0.012, 2.5, 60, 31.875},
                                         PointCase{"half a volt at 10 us", 0, 0, 0.001248, 0.25,
                                                   120, 127.5},
                                         PointCase{"10 V at 1 ms", 2, 6, 0.24, 10, 240, 255},
                                         PointCase{"below the range", 1, 3, 0, -5, 0, -255},
                                         PointCase{"after the span", 1, 3, 0.048, 1, 480, 51}),
                         quindle::testsupport::PrintedName());

// Relative luminance and contrast as the web's accessibility guidelines count them.
double luminance(const QColor& c) {
    // Undoes the sRGB transfer curve for a channel from 0 to 1: linear near black, a power above
    // the threshold.
    const auto lin = [](double v) {
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    // The weights sum to 1, so black gives 0 and white gives 1.
    return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
}
// The lighter colour goes on top, so the order of the arguments does not matter. The 0.05 keeps
// black from dividing by zero: black against white is 1.05 / 0.05 = 21.
double contrast(const QColor& a, const QColor& b) {
    const double x = luminance(a), y = luminance(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// A ratio of 3 against black needs a luminance of at least 0.1, and against white at most 0.3, so
// each reference colour has to fall in that middle band to be readable with either background.
TEST(ScopeViewReferenceColours, ReadOnBothSchemesAndDifferFromTheTrace) {
    std::vector<QRgb> seen;
    for (int i = 0; i < referencecolours; ++i) {
        const QColor c = scopeviewreferencecolour(i);
        EXPECT_GE(contrast(c, Qt::black), 3.0) << i;
        EXPECT_GE(contrast(c, Qt::white), 3.0) << i;
        // rgb() and qRgb() both give an opaque alpha, so these comparisons come down to red, green
        // and blue.
        for (QRgb other : {qRgb(0, 255, 0), qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(0, 0, 255)})
            EXPECT_NE(c.rgb(), other) << i;
        EXPECT_EQ(std::count(seen.begin(), seen.end(), c.rgb()), 0) << i;
        seen.push_back(c.rgb());
    }
    // An index past the last colour starts again from the first.
    EXPECT_EQ(scopeviewreferencecolour(referencecolours).rgb(), scopeviewreferencecolour(0).rgb());
}

// Nearer the colour than the background, as antialiasing leaves a 1.5 pixel line at its
// centre.
int distance(QRgb a, QRgb b) {
    // Sum of the channel differences, from 0 for equal colours to 765 for black against white.
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
           std::abs(qBlue(a) - qBlue(b));
}
// Stricter than merely nearer: the distance to the colour must be under half the distance to the
// background, which a blended pixel meets only when more than about two thirds of it is the
// colour. A pure background pixel fails, as its limit is 0.
bool near(QRgb got, const QColor& want, bool white) {
    return distance(got, want.rgb()) <
           distance(got, white ? qRgb(255, 255, 255) : qRgb(0, 0, 0)) / 2;
}

TEST(ScopeViewReferencePicture, ShowsAReferenceOfOtherSettingsAtItsVolts) {
    // 4 V saved at 20 V / 200 us (level 51) over a 5 V / 100 us frame, where 4 V is level 204.
    const Reference r = referencefromtrace(flat(51, 3, 4), "ref 1");
    // Level 20 keeps the trace itself clear of the rows for levels 204 and 51 that are sampled
    // below.
    const FrameRecord trace = flat(20, 1, 3);
    const QSize size(800, 560);
    const QRectF plot = scopeviewlayout(QSizeF(size)).plot;
    for (bool white : {false, true}) {
        ScopeViewOptions o;
        o.whitescreen = white;
        o.showtext = false;
        // The two lists differ only in the shown flag, so any difference between the pictures
        // comes from drawing the reference.
        const std::vector<ReferenceEntry> shown = entries(r), hidden = entries(r, false);
        ScopeViewLayers with, without;
        with.references = &shown;
        without.references = &hidden;
        const QImage a = scopeviewimage(trace, o, size, 1, with);
        const QImage b = scopeviewimage(trace, o, size, 1, without);
        EXPECT_NE(a, b) << white;
        EXPECT_EQ(b, scopeviewimage(trace, o, size)) << "a hidden reference draws nothing";
        const QColor colour = scopeviewreferencecolour(0);
        // A reference spanning 47.8 ms runs across the whole 23.9 ms plot.
        for (double column : {60.0, 120.0, 200.0}) {
            const QPoint at = scopeviewpoint(plot, column, 204).toPoint();
            bool found = false;
            // toPoint() rounds to a whole pixel, so the line's centre may fall one row above or
            // below it.
            for (int dy = -1; dy <= 1; ++dy)
                found = found || near(a.pixel(at.x(), at.y() + dy), colour, white);
            EXPECT_TRUE(found) << white << " " << column;
            // Not at its own level 51 as a copy of the levels would draw it.
            const QPoint wrong = scopeviewpoint(plot, column, 51).toPoint();
            // Compared with the picture without the reference, not with a plain background colour,
            // so whatever else is drawn at that pixel does not matter.
            EXPECT_EQ(a.pixel(wrong), b.pixel(wrong)) << white << " " << column;
        }
    }
}

// The names come in list order, leave out the hidden reference, keep the one that lies off the
// plot, and do not depend on showtext.
TEST(ScopeViewReferencePicture, NamesTheShownReferencesInALegend) {
    const FrameRecord trace = flat(120, 1, 3);
    std::vector<ReferenceEntry> list = entries(referencefromtrace(flat(51, 1, 3), "ref 1"));
    list.push_back({referencefromtrace(flat(70, 1, 3), "hidden one"), false, 1});
    Reference far;
    far.name = "far away";
    far.points = {{10, 1}, {11, 1}}; // seconds after the plot ends
    list.push_back({far, true, 2});
    ScopeViewLayers layers;
    layers.references = &list;
    for (bool overlay : {true, false}) {
        ScopeViewOptions o;
        o.showtext = overlay;
        const ScopeViewTexts t = scopeviewtexts(trace, o, layers);
        EXPECT_EQ(t.references, (std::vector<std::string>{"ref 1", "far away"})) << overlay;
        EXPECT_TRUE(scopeviewtexts(trace, o).references.empty());
    }
    // A reference wholly outside the plot still shows its name, in the plot's bottom left.
    std::vector<ReferenceEntry> only{list[2]};
    ScopeViewLayers farlayers;
    farlayers.references = &only;
    ScopeViewOptions o;
    const QSize size(800, 560);
    const QImage a = scopeviewimage(trace, o, size, 1, farlayers);
    const QImage b = scopeviewimage(trace, o, size);
    const QRectF plot = scopeviewlayout(QSizeF(size)).plot;
    // Grows into the bounding box of the differing pixels. A null rectangle united with another
    // gives the other, so the first difference starts the box.
    QRect changed;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                changed |= QRect(x, y, 1, 1);
    // Stops here if nothing changed, since the position checks below mean nothing for an empty
    // box.
    ASSERT_FALSE(changed.isEmpty());
    EXPECT_TRUE(plot.contains(changed));
    // The box's right edge is left of the centre and its top is below it, so the whole legend lies
    // in the bottom left quarter.
    EXPECT_LT(changed.right(), plot.center().x());
    EXPECT_GT(changed.top(), plot.center().y());
    // The paint returns what it drew.
    QImage image(size, QImage::Format_RGB32);
    // Only the returned texts are checked, so the image is left unfilled. The painter is declared
    // after the image and is therefore destroyed before it.
    QPainter painter(&image);
    EXPECT_EQ(paintscopeview(painter, QSizeF(size), trace, o, farlayers).references,
              std::vector<std::string>{"far away"});
    // Painting through a backdrop must report the same names as painting directly.
    ScopeViewBackdrop backdrop;
    EXPECT_EQ(backdrop.paint(painter, QSizeF(size), trace, o, farlayers).references,
              std::vector<std::string>{"far away"});
}

// Matches the whole text, so "held" does not find "Remove held". Returns null when there is no
// such entry, which the tests also use to show that one has gone.
QAction* entry(QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

// Reads what a screen reader would be told about the widget.
QString description(QWidget* w) {
    return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Description);
}

// One long run through a reference's life; each step relies on the list left by the one before it.
TEST(ScopeViewReferenceEntries, SaveTheTraceShownShowHideAndRemove) {
    ScopeViewWindow view;
    view.resize(800, 560);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_EQ(view.SaveReferenceAction->text(), QStringLiteral("Save as reference\u2026"));
    EXPECT_TRUE(view.DisplayMenu->actions().contains(view.SaveReferenceAction));
    EXPECT_TRUE(view.DisplayMenu->actions().contains(view.OpenReferenceAction));
    EXPECT_TRUE(view.DisplayMenu->actions().contains(view.ReferencesMenu->menuAction()));
    QStringList proposed;
    // The callback captures this by reference, so assigning to it later changes the reply to the
    // next question. An empty optional stands for a cancelled one.
    std::optional<QString> answer = QStringLiteral("held");
    view.askreferencename = [&](const QString& p) {
        proposed << p;
        return answer;
    };
    // Nothing to save before the first frame.
    view.SaveReferenceAction->trigger();
    // With no frame the name is not even asked for.
    EXPECT_TRUE(proposed.isEmpty());
    EXPECT_EQ(view.references().size(), 0u);

    // A held frame is what shows, not the one that arrived after it.
    view.takeframe(flat(51, 3, 4, 1));
    // The second frame differs in level, range, timebase and number. Saving it by mistake would
    // give 200 / 255 * 5 = 3.92 V at point 10 instead of 4 V, and half the time.
    view.stop();
    view.takeframe(flat(200, 1, 3, 2));
    view.SaveReferenceAction->trigger();
    EXPECT_EQ(proposed, QStringList{QStringLiteral("ref 1")});
    ASSERT_EQ(view.references().size(), 1u);
    // Refers into the view's own list, so it is read before the list changes again.
    const Reference& saved = view.references().entries()[0].reference;
    EXPECT_EQ(saved.name, "held");
    ASSERT_TRUE(saved.frame.has_value());
    EXPECT_EQ(saved.frame->number, 1u);
    ASSERT_EQ(saved.points.size(), 240u);
    // Point 10 is 51 / 255 * 20 = 4 V, at ten steps of 200 us, which is 2 ms.
    EXPECT_NEAR(saved.points[10].volts, 4.0, 1e-12);
    EXPECT_NEAR(saved.points[10].time, 10 * 200e-6, 1e-12);

    // Cancelled or blank, nothing is added.
    answer = std::nullopt;
    view.SaveReferenceAction->trigger();
    answer = QStringLiteral("  ");
    view.SaveReferenceAction->trigger();
    EXPECT_EQ(view.references().size(), 1u);
    // The proposal follows the one reference held, whatever its name; the two refused attempts do
    // not use up a number.
    EXPECT_EQ(proposed.last(), QStringLiteral("ref 2"));

    // The picture names it, to assistive technology too.
    QAccessibleInterface* canvas = QAccessible::queryAccessibleInterface(view.Canvas());
    // The texts change only as events run, so the test waits for them rather than reading them at
    // once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.texts().references.size() == 1; }));
    EXPECT_EQ(view.texts().references[0], "held");
    EXPECT_TRUE(canvas->text(QAccessible::Description).contains(QStringLiteral("reference held")))
        << description(view.Canvas()).toStdString();

    // The list: checked while shown, and an entry to remove it.
    QAction* check = entry(view.ReferencesMenu, QStringLiteral("held"));
    ASSERT_NE(check, nullptr);
    EXPECT_TRUE(check->isCheckable());
    EXPECT_TRUE(check->isChecked());
    const QImage withreference = view.picture();
    check->trigger();
    EXPECT_FALSE(view.references().entries()[0].shown);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.texts().references.empty(); }));
    EXPECT_NE(view.picture(), withreference);
    // Looked up afresh, because a change to the list can replace the menu's entries and leave the
    // earlier pointer out of date.
    check = entry(view.ReferencesMenu, QStringLiteral("held"));
    ASSERT_NE(check, nullptr);
    EXPECT_FALSE(check->isChecked());
    check->trigger();
    EXPECT_TRUE(view.references().entries()[0].shown);
    QAction* remove = entry(view.ReferencesMenu, QStringLiteral("Remove held"));
    ASSERT_NE(remove, nullptr);
    remove->trigger();
    EXPECT_EQ(view.references().size(), 0u);
    EXPECT_EQ(entry(view.ReferencesMenu, QStringLiteral("held")), nullptr);
    // An empty list leaves a single disabled entry in place of an empty menu.
    ASSERT_EQ(view.ReferencesMenu->actions().size(), 1);
    EXPECT_FALSE(view.ReferencesMenu->actions()[0]->isEnabled());
    // The entries taken out go once the events run.
    QCoreApplication::processEvents();
}

TEST(ScopeViewReferenceEntries, OpenACsvFileOrSayWhyNot) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ScopeViewWindow view;
    QStringList errors;
    view.reporterror = [&](const QString& m) { errors << m; };
    std::optional<QString> chosen;
    QStringList filters;
    // Stands in for running the dialog, so nothing blocks; it notes how the dialog was set up and
    // returns the path in chosen, or nothing for a cancel.
    view.execopendialog = [&](QFileDialog& d) {
        filters = d.nameFilters();
        EXPECT_EQ(d.acceptMode(), QFileDialog::AcceptOpen);
        return chosen;
    };
    // Cancelled: nothing.
    view.OpenReferenceAction->trigger();
    EXPECT_EQ(view.references().size(), 0u);
    EXPECT_TRUE(filters.contains(QStringLiteral("CSV files (*.csv)")));

    const QString good = dir.filePath(QStringLiteral("sweep.csv"));
    QFile f(good);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The comment line and the header are not data, so two points remain.
    f.write("# made by hand\ntime_s,volts\n0,0\n0.01,2\n");
    // Closing flushes the text to disk before the view opens the file by its path.
    f.close();
    chosen = good;
    view.OpenReferenceAction->trigger();
    ASSERT_EQ(view.references().size(), 1u);
    // The reference is named after the file, without folder or suffix.
    EXPECT_EQ(view.references().entries()[0].reference.name, "sweep");
    EXPECT_EQ(view.references().entries()[0].reference.points.size(), 2u);
    EXPECT_NE(entry(view.ReferencesMenu, QStringLiteral("sweep")), nullptr);
    EXPECT_TRUE(errors.isEmpty());

    const QString bad = dir.filePath(QStringLiteral("bad.csv"));
    QFile g(bad);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    g.write("time_s,volts\n0,0\n0.01,x\n");
    g.close();
    chosen = bad;
    view.OpenReferenceAction->trigger();
    // The file is refused whole: its valid first row adds nothing, and the earlier reference
    // stays.
    EXPECT_EQ(view.references().size(), 1u);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0], bad + QStringLiteral(", line 3: \"x\" is not a number"));
}

TEST(ScopeViewReferenceEntries, DrawTheListTheyAreGiven) {
    // Declared before the view, so it outlives the view that points to it.
    ReferenceList shared;
    ScopeViewWindow view;
    view.resize(800, 560);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.takeframe(flat(100, 1, 3));
    view.setreferences(&shared);
    // Added after the list was handed over, so the view has to follow later changes, not just take
    // in what was there at the start.
    shared.add(referencefromtrace(flat(30, 1, 3), "shared"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.texts().references.size() == 1; }));
    // Compares addresses: the view uses the caller's list itself, not a copy.
    EXPECT_EQ(&view.references(), &shared);
    EXPECT_NE(entry(view.ReferencesMenu, QStringLiteral("shared")), nullptr);
    // Given back its own list, it draws none.
    view.setreferences(nullptr);
    EXPECT_EQ(view.references().size(), 0u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.texts().references.empty(); }));
}

} // namespace
