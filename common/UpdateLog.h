#pragma once

#include <QByteArray>

// The service's data-update log (sql_log.txt): lines of text in the code page, the
// newest last, each beginning with its update stamp.
namespace UpdateLog {

// The log's last line in a body that is either the whole log or its tail (which may
// begin inside a line); false when it holds no whole line. The text ends at its first
// NUL; lines end in CR LF, CR or LF, and a break at the very end starts no further line.
// A UTF-8 byte-order mark at the start of the whole log is not part of its first line.
bool lastLine(const QByteArray &body, bool wholeLog, QByteArray *line);

} // namespace UpdateLog
