// Measurements, exports and recording, as the screen's context menu and shortcuts reach them.
#include "unit1.h"

void TForm1::addmeasurementextras() {}
