// Captures the window's state generically, so that a change nobody thought of still shows.
#include "windowstate.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <algorithm>
#include <cstdio>

#include "ufftunit.h"
#include "unit1.h"

namespace faults {

namespace {

std::string str(const QString& s) {
    return s.toStdString();
}

std::string flag(bool b) {
    return b ? "true" : "false";
}

// Exact text of extended-precision values: equal values give equal texts.
std::string exact(const ufftunit::fftarray& values) {
    // Hexadecimal floating point writes the stored bits without decimal rounding, so a change in
    // the last bit of one value alters the text. As text a NaN also matches itself, which it would
    // not do as a number.
    std::string text;
    char buffer[64];
    for (long double v : values) {
        std::snprintf(buffer, sizeof buffer, "%La,", v);
        text += buffer;
    }
    return text;
}

// Two lowercase digits per sample, high half first: 0xA5 becomes "a5", and sample n stands at
// offset 2n of the 480 characters.
std::string bytes(const std::array<std::uint8_t, 240>& samples) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (std::uint8_t b : samples) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

// findChildren descends through all levels, so the parent test in the loop is what keeps the
// result to direct children. Each cast below adds the entries that only that kind of control has.
void controls(const TForm1& form, WindowState& state) {
    for (const QWidget* w : form.findChildren<QWidget*>()) {
        // Only the window's own named controls: the parts inside a combo box or a scroll
        // area have no names of their own, and boxes and dialogs count as other windows.
        if (w->objectName().isEmpty() || w->parentWidget() != &form || w->isWindow())
            continue;
        const std::string name = str(w->objectName());
        auto& v = state.values;
        // Asked relative to the form, so hiding or closing the form leaves these entries as they
        // were and only "window.visible" changes. Plain isVisible would turn false for every
        // control at once.
        v[name + ".visible"] = flag(w->isVisibleTo(&form));
        v[name + ".enabled"] = flag(w->isEnabled());
        v[name + ".hint"] = str(w->toolTip());
        // Reads as "x,y widthxheight", such as "10,20 75x25", with the position relative to the
        // form.
        v[name + ".geometry"] = std::to_string(w->x()) + "," + std::to_string(w->y()) + " " +
                                std::to_string(w->width()) + "x" + std::to_string(w->height());
        if (const auto* label = qobject_cast<const QLabel*>(w))
            v[name + ".text"] = str(label->text());
        if (const auto* slider = qobject_cast<const QAbstractSlider*>(w))
            v[name + ".position"] = std::to_string(slider->value());
        if (const auto* combo = qobject_cast<const QComboBox*>(w)) {
            v[name + ".index"] = std::to_string(combo->currentIndex());
            v[name + ".text"] = str(combo->currentText());
        }
        // The key identifies the icon's contents within this run only, so it serves to compare two
        // captures but not as a fixed expected value.
        if (const auto* button = qobject_cast<const QAbstractButton*>(w))
            v[name + ".glyph"] = std::to_string(button->icon().cacheKey());
        if (const auto* memo = qobject_cast<const QPlainTextEdit*>(w))
            v[name + ".text"] = str(memo->toPlainText());
        if (const auto* image = qobject_cast<const TImage*>(w))
            state.pictures[name + ".picture"] = image->picture();
    }
}

void scopefields(const TForm1& f, WindowState& state) {
    auto& v = state.values;
    v["whitescreen"] = flag(f.whitescreen);
    v["showtext"] = flag(f.showtext);
    v["triglevel"] = std::to_string(f.triglevel);
    v["timebase"] = std::to_string(f.timebase);
    v["vrange"] = std::to_string(f.vrange);
    v["rxstate"] = std::to_string(f.rxstate);
    v["fftgain"] = std::to_string(f.fftgain);
    v["fftcursor"] = std::to_string(f.fftcursor);
    v["vcur1"] = std::to_string(f.vcur1);
    v["vcur2"] = std::to_string(f.vcur2);
    v["hcur1"] = std::to_string(f.hcur1);
    v["hcur2"] = std::to_string(f.hcur2);
    v["samples"] = bytes(f.samples);
    v["samplecount"] = std::to_string(f.samplecount);
    v["fftre"] = exact(f.fftre);
    v["fftim"] = exact(f.fftim);
    // The factor is a global of the transform unit rather than a field of the form, but it affects
    // what is drawn and so is captured with the rest.
    char norm[64];
    std::snprintf(norm, sizeof norm, "%La", ufftunit::fftnorm);
    v["fftnorm"] = norm;
    // Presence has its own entry because a null bitmap leaves no picture to store; losing the
    // bitmap shows up under both names.
    v["screenbmp.present"] = flag(f.screenbmp != nullptr);
    if (f.screenbmp)
        state.pictures["screenbmp"] = *f.screenbmp;
}

} // namespace

WindowState capture(const TForm1& form) {
    WindowState state;
    state.values["caption"] = str(form.windowTitle());
    state.values["window.visible"] = flag(form.isVisible());
    state.values["window.hint"] = str(form.toolTip());
    // Each visible top-level window other than the form adds "class name;", so the text is empty
    // when none is open.
    std::string others;
    for (const QWidget* w : QApplication::topLevelWidgets())
        if (w != &form && w->isVisible())
            others += std::string(w->metaObject()->className()) + " " + str(w->objectName()) + ";";
    state.values["other windows"] = others;
    controls(form, state);
    scopefields(form, state);
    return state;
}

// The first loop finds names that differ or are gone, the second only names that are new, so no
// name is listed twice from one map. From {a=1, b=2} to {b=3, c=4} gives a, b, c.
std::vector<std::string> changes(const WindowState& before, const WindowState& after) {
    std::vector<std::string> names;
    auto compare = [&names](const auto& a, const auto& b) {
        for (const auto& [name, v] : a) {
            auto other = b.find(name);
            if (other == b.end() || !(other->second == v))
                names.push_back(name);
        }
        for (const auto& [name, v] : b)
            if (a.find(name) == a.end())
                names.push_back(name);
    };
    compare(before.values, after.values);
    compare(before.pictures, after.pictures);
    // Each map is already in order, but the pictures' names were appended behind the values'.
    // Sorting compares bytes, so capitals come first: "Image1.picture" before "caption".
    std::sort(names.begin(), names.end());
    return names;
}

std::string value(const WindowState& state, const std::string& name) {
    auto it = state.values.find(name);
    return it == state.values.end() ? "<none>" : it->second;
}

} // namespace faults
