/*
 * Finds the tree in three passes: it maps every readable process in /proc to its parent, grows the
 * set of process ids from the root until a full pass adds nobody, then adds up the rollup lines of
 * each process in the set. A process that ends between these passes is skipped wherever its file
 * can no longer be opened.
 */
#pragma once
// The proportional set size of this process and all its descendants (the web engine's
// helpers), summed from /proc/<pid>/smaps_rollup, as bench/run reads a program's tree.
#include <QDir>
#include <QFile>
#include <QMap>
#include <QSet>
#include <QStringList>

#include <unistd.h>

struct TreeMemory
{
    qint64 pssKiB = 0;
    qint64 anonKiB = 0; // Pss_Anon + Pss_Shmem
    qint64 fileKiB = 0; // Pss_File
    qint64 ownAnonKiB = 0; // Pss_Anon + Pss_Shmem of the root process alone
    int processes = 0;

    static TreeMemory read(qint64 root = getpid())
    {
        // Parent of every process, from the field after the command's name in /proc/<pid>/stat.
        QMap<qint64, qint64> parentOf;
        const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString &entry : entries) {
            bool number = false;
            const qint64 pid = entry.toLongLong(&number);
            if (!number)
                continue;
            QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            const QByteArray text = stat.readAll();
            // The command name in parentheses may hold spaces or parentheses, so the last ')'
            // marks its end. For "123 (a b) S 1 ..." the text after ") " is "S 1 ...", which makes
            // fields.at(1) the parent, 1.
            const qsizetype close = text.lastIndexOf(')');
            if (close < 0)
                continue;
            const QList<QByteArray> fields = text.mid(close + 2).split(' ');
            if (fields.size() > 1)
                parentOf.insert(pid, fields.at(1).toLongLong());
        }
        QSet<qint64> tree {root};
        // Repeats because the map runs in ascending pid order, so a child can come before its
        // parent joins. With root 100, child 90 and grandchild 50, the first pass adds 90, the
        // second adds 50 and the third adds none and ends the loop.
        for (bool added = true; added;) {
            added = false;
            for (auto it = parentOf.cbegin(); it != parentOf.cend(); ++it) {
                if (!tree.contains(it.key()) && tree.contains(it.value())) {
                    tree.insert(it.key());
                    added = true;
                }
            }
        }
        TreeMemory memory;
        for (const qint64 pid : std::as_const(tree)) {
            QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
            if (!rollup.open(QIODevice::ReadOnly))
                continue;
            // Counts only the processes whose rollup could be opened, so processes and the sums
            // cover the same set.
            ++memory.processes;
            for (const QByteArray &line : rollup.readAll().split('\n')) {
                // simplified() collapses the padding, so "Pss:      1234 kB" splits into "Pss:",
                // "1234" and "kB".
                const QList<QByteArray> parts = line.simplified().split(' ');
                if (parts.size() < 2)
                    continue;
                const qint64 kib = parts.at(1).toLongLong();
                if (parts.at(0) == "Pss:")
                    memory.pssKiB += kib;
                else if (parts.at(0) == "Pss_Anon:" || parts.at(0) == "Pss_Shmem:") {
                    memory.anonKiB += kib;
                    if (pid == root)
                        memory.ownAnonKiB += kib;
                } else if (parts.at(0) == "Pss_File:")
                    memory.fileKiB += kib;
            }
        }
        return memory;
    }
};
