// Where the save dialogs start: the program's folder, the user's pictures or documents, or the
// folder last used for the same kind of file in this run.
#pragma once

#include <QString>
#include <array>

namespace quindle {

// The kinds of file the dialogs save; each remembers its own last folder.
enum class SaveKind {
    snapshot,  // the BMP snapshot of the screen
    picture,   // the screen as PNG, the scope view as PNG or SVG
    csv,       // a frame exported as CSV
    recording, // the session recording and the frame log
};

// The folders a dialog may start in, as the system gives them.
struct SavePlaces {
    QString program;      // the program's folder
    bool programwritable; // a file can be made in the program's folder
    QString pictures;     // the user's pictures folder; empty where the system names none
    QString documents;    // the user's documents folder; empty where the system names none
    QString home;         // the user's home folder
};

// The places of this user and this program.
SavePlaces systemsaveplaces();

// True when this user may make a file in the folder.
bool folderwritable(const QString& folder);

// The folder last used for each kind of file; kept in memory only, so every run starts afresh.
class SaveFolders {
public:
    // The folder a dialog for this kind starts in. The snapshot starts in the program's folder
    // where it may be written (a build folder) and in the pictures folder otherwise (an
    // installed program's folder is the system's). The other kinds start where that kind was
    // last saved, else in the pictures folder (pictures) or the documents folder (CSV and
    // recordings). A folder that does not exist (any more) is passed over; home is the last
    // resort.
    QString startfolder(SaveKind kind, const SavePlaces& places) const;
    // Remembers the folder of a file just chosen for this kind.
    void used(SaveKind kind, const QString& filename);
    void forget() { last_ = {}; }

    // The one memory of the running program, shared by all its dialogs.
    static SaveFolders& run();

private:
    std::array<QString, 4> last_;
};

} // namespace quindle
