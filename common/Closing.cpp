/*
 * Holds the closing flag and the waits that EndsLoop registers; begin() sets the flag and quits
 * each registered loop, and end() only clears the flag.
 */
#include "Closing.h"

#include <QEventLoop>
#include <QList>

namespace {

bool g_underWay = false;
QList<QEventLoop *> g_loops; // the waits under way, innermost last

} // namespace

bool Closing::isUnderWay()
{
    return g_underWay;
}

Closing::EndsLoop::EndsLoop(QEventLoop &loop)
    : m_loop(loop)
{
    g_loops.append(&loop);
}

Closing::EndsLoop::~EndsLoop()
{
    g_loops.removeOne(&m_loop);
}

void Closing::begin()
{
    // Repeated calls before end() quit nothing more.
    if (g_underWay)
        return;
    g_underWay = true;
    for (QEventLoop *loop : std::as_const(g_loops))
        loop->quit();
}

void Closing::end()
{
    g_underWay = false;
}
