// The whole window's visible state and scope fields, captured to compare before and after a fault.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "bitmap.h"

class TForm1;

namespace faults {

// Every child control's text, value, enabled state, visibility, hint and glyph, the caption,
// the pictures, the scope state and the windows that are open, each under its own name
// ("caption", "SpeedButton4.enabled", "runLed.visible", "samplecount", "Image1.picture").
struct WindowState {
    std::map<std::string, std::string> values;
    std::map<std::string, quindle::Bitmap> pictures;
};

WindowState capture(const TForm1& form);

// The names whose values differ between the two, sorted.
std::vector<std::string> changes(const WindowState& before, const WindowState& after);

// One value by name; "<none>" when it was not captured.
std::string value(const WindowState& state, const std::string& name);

} // namespace faults
