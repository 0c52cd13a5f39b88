// The save dialogs' start folders.
#include "savefolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <fcntl.h>
#include <unistd.h>

namespace quindle {

namespace {

bool isfolder(const QString& path) {
    return !path.isEmpty() && QFileInfo(path).isDir();
}

} // namespace

bool folderwritable(const QString& folder) {
    // The effective user decides, as it does for the file the dialog then creates.
    const QByteArray path = QFile::encodeName(folder);
    return isfolder(folder) &&
           ::faccessat(AT_FDCWD, path.constData(), W_OK | X_OK, AT_EACCESS) == 0;
}

SavePlaces systemsaveplaces() {
    SavePlaces p;
    p.program = QCoreApplication::applicationDirPath();
    p.programwritable = folderwritable(p.program);
    p.pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    p.documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    p.home = QDir::homePath();
    return p;
}

QString SaveFolders::startfolder(SaveKind kind, const SavePlaces& places) const {
    if (kind == SaveKind::snapshot) {
        if (places.programwritable && isfolder(places.program))
            return places.program;
    } else if (const QString& last = last_[std::size_t(kind)]; isfolder(last)) {
        return last;
    }
    const QString& usual = kind == SaveKind::snapshot || kind == SaveKind::picture
                               ? places.pictures
                               : places.documents;
    if (isfolder(usual))
        return usual;
    // Some folder that exists: the home folder, else the root.
    return isfolder(places.home) ? places.home : QDir::rootPath();
}

void SaveFolders::used(SaveKind kind, const QString& filename) {
    // The snapshot keeps to its one start folder, as it always has.
    if (kind == SaveKind::snapshot)
        return;
    last_[std::size_t(kind)] = QFileInfo(filename).absolutePath();
}

SaveFolders& SaveFolders::run() {
    static SaveFolders folders;
    return folders;
}

} // namespace quindle
