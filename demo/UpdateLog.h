#pragma once

#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The data-update log the service publishes at /pelorin/sql/sql_log.txt: single-byte
// lines ending in CR LF, each a 19-character stamp "YYYY/MM/DD hh:mm:ss" and a short
// note. The notifier only ever reads its last line. A real log grows all day, every
// day; grow() gives the demo's one that length (older history before its lines), so
// that the cost of reading it can be measured.
class UpdateLog
{
public:
    struct Snapshot
    {
        std::shared_ptr<const std::string> body; // shared, never copied per request
        std::string etag; // strong validator, quoted
        std::time_t lastModified; // whole seconds
    };

    // Seeds the log with the updates of the last two days, the latest one now.
    explicit UpdateLog(std::time_t now);

    Snapshot snapshot() const;
    // The log's own lines, seeded and published; the history grow() puts before them is
    // not among them.
    std::vector<std::string> lines() const;

    // Appends "stamp note" (just the stamp when the note is empty) and returns the line.
    // Both parts must be printable ASCII without line breaks; the stamp is not
    // otherwise checked, so odd last lines can be tried on purpose.
    std::optional<std::string> publish(const std::string &stamp, const std::string &note, std::time_t now);

    // Puts older history before the log until it is at least `bytes` long; the last
    // line stays as it is. False when `bytes` is over kMaxSize. Returns the new size.
    std::optional<size_t> grow(size_t bytes, std::time_t now);

    static constexpr size_t kMaxPartLength = 80;
    static constexpr size_t kMaxSize = size_t(256) * 1024 * 1024;

private:
    void rebuild(std::time_t now); // with m_mutex held

    mutable std::mutex m_mutex;
    std::string m_history; // whole lines, oldest first
    std::time_t m_historyStart; // the time of the oldest line
    std::vector<std::string> m_lines;
    Snapshot m_current;
};
