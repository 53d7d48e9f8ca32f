#pragma once

#include "settings/ClientSettings.h"

#include <QList>
#include <QRect>
#include <QSize>

// Where the main window opens, from the bounds stored at its last close. Stored bounds
// that fit the desktop are used exactly as they stand, so that a close writes back what
// it read; bounds no screen can show (a width of 2^31-1, a negative height, a position
// on a screen that is gone) give way to the default size centred on the primary screen.
namespace WindowPlacement {

// designSize: the window's size before the stored one applies (absent Top and Left centre
// that size on the primary screen, as the window always has); primary: the primary
// screen's geometry; available: every screen's available area.
QRect place(const WindowBounds &stored, QSize designSize, QSize defaultSize, const QRect &primary,
            const QList<QRect> &available);

} // namespace WindowPlacement
