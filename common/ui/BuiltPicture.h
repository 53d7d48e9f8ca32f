#pragma once

#include <QImage>
#include <QSize>
#include <QString>

// A picture the build rendered from the artwork (see pelorin_render_svg and
// pelorin_render_picture): raw premultiplied ARGB pixels, stored uncompressed among the
// program's resources. The image uses the pixels where the program holds them, read-only,
// without a copy. Null when the build has no picture by that name, or one not stored as the
// build stores it (which is logged); the caller then draws the picture itself.
QImage builtPicture(const QString &resource, const QSize &pixels);
