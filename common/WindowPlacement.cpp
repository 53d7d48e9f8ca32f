#include "WindowPlacement.h"

#include <algorithm>

namespace WindowPlacement {

namespace {

// Whether a window at these bounds can be seen and handled: a real size no larger than
// the whole desktop, and some part of it on a screen's available area. Computed in 64
// bits: stored values are any 32-bit numbers.
bool fits(qint64 left, qint64 top, qint64 width, qint64 height, const QList<QRect> &available)
{
    if (width <= 0 || height <= 0 || available.isEmpty())
        return false;
    QRect desktop;
    for (const QRect &area : available)
        desktop |= area;
    if (width > desktop.width() || height > desktop.height())
        return false;
    return std::any_of(available.begin(), available.end(), [&](const QRect &area) {
        return left < qint64(area.left()) + area.width() && left + width > area.left()
            && top < qint64(area.top()) + area.height() && top + height > area.top();
    });
}

} // namespace

QRect place(const WindowBounds &stored, QSize designSize, QSize defaultSize, const QRect &primary,
            const QList<QRect> &available)
{
    const qint64 left = stored.left.value_or(primary.left() + primary.width() / 2 - designSize.width() / 2);
    const qint64 top = stored.top.value_or(primary.top() + primary.height() / 2 - designSize.height() / 2);
    if (fits(left, top, stored.width, stored.height, available))
        return QRect(int(left), int(top), stored.width, stored.height);

    // The default size, centred on the primary screen's available area.
    const auto onPrimary
        = std::find_if(available.begin(), available.end(), [&](const QRect &area) { return area.intersects(primary); });
    const QRect home = onPrimary != available.end() ? *onPrimary : available.isEmpty() ? primary : available.first();
    const QSize size = defaultSize.boundedTo(home.size());
    return QRect(home.left() + (home.width() - size.width()) / 2, home.top() + (home.height() - size.height()) / 2,
                 size.width(), size.height());
}

} // namespace WindowPlacement
