#pragma once

#include <QString>

// The longest file name the file systems take, in bytes of UTF-8 as Linux counts them
// (NTFS counts 255 UTF-16 units, never fewer characters).
constexpr qsizetype MaxFileNameBytes = 255;

// The name a server suggests for a download, made one plain file name for the Downloads
// folder: what follows its last separator (/ or \), without control characters, without
// the marks that reorder or hide text ("gpj.desktop" behind a right-to-left override reads
// as "potksed.jpg"), without leading dots (no hidden file, no "..") or trailing dots and
// spaces, cut to MaxFileNameBytes keeping its extension. "ダウンロード" when nothing is
// left. The server's name is data: it never picks the folder.
QString plainFileName(const QString &suggested);

// `name` cut to at most maxBytes of UTF-8, keeping a short extension and never cutting a
// character (a letter with its combining marks, a surrogate pair) in half.
QString fittedFileName(const QString &name, qsizetype maxBytes);
