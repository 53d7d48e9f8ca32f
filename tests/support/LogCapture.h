#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QtGlobal>

// Every message the program logs while one is in scope, as "category: message", for a
// test to look for what must be there and what must never be (a password, a PIN). The
// messages still reach the test's output. Messages may come from any thread (the web
// engine logs from its own).
class LogCapture
{
public:
    LogCapture()
    {
        {
            const QMutexLocker lock(&s_mutex);
            s_lines.clear();
        }
        s_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() { qInstallMessageHandler(s_previous); }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QStringList lines() const
    {
        const QMutexLocker lock(&s_mutex);
        return s_lines;
    }
    QStringList containing(const QString &text) const { return lines().filter(text); }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        {
            const QMutexLocker lock(&s_mutex);
            s_lines << QString::fromLatin1(context.category ? context.category : "default") + QStringLiteral(": ")
                    + message;
        }
        if (s_previous)
            s_previous(type, context, message);
    }

    static inline QMutex s_mutex;
    static inline QStringList s_lines;
    static inline QtMessageHandler s_previous = nullptr;
};
