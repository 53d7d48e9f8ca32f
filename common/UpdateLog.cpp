#include "UpdateLog.h"

#include <algorithm>

namespace UpdateLog {

bool lastLine(const QByteArray &body, bool wholeLog, QByteArray *line)
{
    // A log saved with a byte-order mark has it before its first line, never in it: the
    // stamp would begin with it. Only the log's own start can hold one.
    constexpr char ByteOrderMark[] = "\xEF\xBB\xBF";
    const qsizetype first = wholeLog && body.startsWith(ByteOrderMark) ? qsizetype(sizeof(ByteOrderMark) - 1) : 0;
    const qsizetype nul = body.indexOf('\0', first);
    QByteArray text = body.mid(first, nul < 0 ? -1 : nul - first);
    if (!wholeLog) {
        // A tail begins anywhere: up to its first break it is the end of a line whose
        // start was left out (or only the second half of a CR LF).
        const qsizetype cr = text.indexOf('\r');
        const qsizetype lf = text.indexOf('\n');
        const qsizetype firstBreak = cr < 0 ? lf : (lf < 0 ? cr : std::min(cr, lf));
        if (firstBreak < 0)
            return false;
        qsizetype start = firstBreak + 1;
        if (text.at(firstBreak) == '\r' && start < text.size() && text.at(start) == '\n')
            ++start;
        text = text.mid(start);
    }
    if (text.isEmpty())
        return false;
    if (text.endsWith("\r\n"))
        text.chop(2);
    else if (text.endsWith('\r') || text.endsWith('\n'))
        text.chop(1);
    const qsizetype lastBreak = std::max(text.lastIndexOf('\r'), text.lastIndexOf('\n'));
    *line = text.mid(lastBreak + 1);
    return true;
}

} // namespace UpdateLog
