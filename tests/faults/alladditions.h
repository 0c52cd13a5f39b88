// Every addition turned on in the window under test, as a user turns them on, when the run asks
// for it with QUINDLE_FAULTS_ADDITIONS=all.
#pragma once

#include <QAction>
#include <QActionGroup>
#include <QByteArray>
#include <QFileDialog>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "additions.h"
#include "averager.h"
#include "host.h"
#include "measurementswindow.h"
#include "persistence.h"
#include "scopeviewwindow.h"
#include "unit1.h"

namespace faults {

// Whether this run of the fault tests has every addition on: the same test program runs with
// them off and on, and the main window must behave alike in both.
inline bool alladditionswanted() {
    const QByteArray v = qgetenv("QUINDLE_FAULTS_ADDITIONS");
    if (v.isEmpty())
        return false;
    // A misspelt value must not pass for a run with the additions off.
    EXPECT_EQ(v, "all") << "QUINDLE_FAULTS_ADDITIONS is \"all\" or unset";
    return v == "all";
}

// The scope view and the Measurements window open, averaging a mean of 16 with its envelope,
// fading persistence, and the measurement log and the session recording writing into a folder
// of this object's own.
class AllAdditions {
public:
    explicit AllAdditions(TForm1& form) : additions_(form) { turnon(form); }

    quindle::ScopeViewWindow* view = nullptr;
    quindle::MeasurementsWindow* measurements = nullptr;
    QString logpath, sessionpath;

    // The line the running session recording adds to the main window's tooltip.
    QString recordingtip() const {
        return QStringLiteral("Recording the session to ") + sessionpath;
    }

    const quindle::testsupport::Additions& additions() const { return additions_; }

private:
    static void choose(QActionGroup* group, const QVariant& data) {
        for (QAction* a : group->actions())
            if (a->data() == data)
                a->trigger();
    }

    void turnon(TForm1& form) {
        ASSERT_TRUE(additions_.found());
        ASSERT_TRUE(folder_.isValid());
        auto* host = form.findChild<quindle::AdditionHost*>();
        ASSERT_NE(host, nullptr);

        additions_.scopeview->ScopeViewAction->trigger();
        view = form.findChild<quindle::ScopeViewWindow*>(QStringLiteral("ScopeView"));
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(view->isVisible());
        additions_.measure->MeasurementsAction->trigger();
        measurements = additions_.measure->Measurements;
        ASSERT_NE(measurements, nullptr);
        ASSERT_TRUE(measurements->isVisible());

        // The view's display menu, entry by entry.
        choose(view->AverageCountGroup, 16u);
        choose(view->AverageModeGroup, int(quindle::AverageMode::mean));
        view->EnvelopeAction->trigger();
        choose(view->PersistenceGroup, int(quindle::PersistenceMode::fading));
        ASSERT_EQ(host->averager().settings(),
                  (quindle::AverageSettings{quindle::AverageMode::mean, 16}));
        ASSERT_TRUE(view->envelope());
        ASSERT_EQ(view->persistence().mode(), quindle::PersistenceMode::fading);

        // The save dialogs are answered as the additions' tests answer them, through the
        // window's dialog; the window's own answer is back for the test afterwards.
        logpath = folder_.filePath(QStringLiteral("measurements.csv"));
        sessionpath = folder_.filePath(QStringLiteral("session.raw"));
        const auto dialog = form.execsavedialog;
        std::optional<QString> answer;
        form.execsavedialog = [&answer](QFileDialog&) { return answer; };
        answer = logpath;
        additions_.measure->RecordMeasurementsAction->trigger();
        answer = sessionpath;
        additions_.recording->RecordSessionAction->trigger();
        form.execsavedialog = dialog;
        ASSERT_TRUE(additions_.measure->log().running());
        ASSERT_TRUE(additions_.recording->session().running());
        ASSERT_EQ(form.toolTip(), recordingtip());
    }

    quindle::testsupport::Additions additions_;
    QTemporaryDir folder_;
};

} // namespace faults
