#pragma once

#include <QList>
#include <QString>

#include <memory>
#include <utility>

class QSettings;

// Where the member's settings live, and the one safe way to write them.
namespace SettingsFile {

// The per-user settings key: the registry key on Windows, the native file elsewhere.
std::unique_ptr<QSettings> openKey();

// Writes `values` (name, text) into `section` of the settings key and keeps every other
// value and section as it is, the other program's too when it writes at the same moment.
// The key is never left damaged: here the whole file is written anew beside the real one
// (a link followed to it), flushed to disk, read back and checked, and only then put in
// its place in one step, private to its user (0600; a folder made for it 0700, and a file
// others could read closed to them by the replacement). False, with the reason in the
// log, when anything fails: then the key is exactly as it was.
bool writeSection(const QString &section, const QList<std::pair<QString, QString>> &values);

} // namespace SettingsFile
