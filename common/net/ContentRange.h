#pragma once

#include <QByteArray>

// The numbers a reply's headers announce its extent with: Content-Length, and the
// Content-Range of a part (206), by which a reply cut short and the tail of a resource
// are told.

// Digits only, as a number; false for anything else.
bool wholeNumber(const QByteArray &text, qint64 *value);

struct ByteRange
{
    qint64 first = -1;
    qint64 last = -1;
    qint64 complete = -1; // the whole resource's length, -1 when unknown ("*")

    bool isValid() const { return first >= 0; }
    // The part runs to the resource's last byte.
    bool endsTheResource() const { return isValid() && complete >= 0 && last == complete - 1; }
};

// "bytes 100-199/200" gives 100, 199 and 200 ("bytes 100-199/*": 100, 199 and -1); all -1
// when the header is not of that form or names no bytes that could be there.
ByteRange parseContentRange(const QByteArray &contentRange);
