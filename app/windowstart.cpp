// The window started as its command line asks.
#include "windowstart.h"

#include <QFile>
#include <QPointer>
#include <QTimer>

#include "portname.h"
#include "unit1.h"

namespace quindle {

void startwindow(TForm1& form, const WindowOptions& options) {
    if (options.port) {
        // A COM name selects its item, which the box then shows in its own spelling, as a name
        // chosen from its list; any other name stands in the field as it was given.
        const std::optional<std::uint8_t> number =
            comnumber(QFile::encodeName(*options.port).toStdString());
        if (number)
            form.ComboBox1->setCurrentIndex(*number);
        else
            form.ComboBox1->setEditText(*options.port);
    }
    if (options.connect)
        QTimer::singleShot(0, &form, [button = QPointer<QAbstractButton>(form.SpeedButton4)] {
            if (button)
                button->click();
        });
}

} // namespace quindle
