#include "UpdateLog.h"

#include "Web.h"

#include <cstdint>
#include <cstdio>

namespace {

constexpr std::time_t kDay = 24 * 60 * 60;

// FNV-1a over the body: a new line always changes it, so it serves as the entity tag.
// Worked out once per change, not per request.
std::string entityTag(const std::string &body)
{
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char c : body) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    char text[24];
    std::snprintf(text, sizeof text, "\"%016llx\"", static_cast<unsigned long long>(hash));
    return text;
}

} // namespace

UpdateLog::UpdateLog(std::time_t now)
    : m_historyStart(now - 2 * kDay + 3 * 60 * 60)
{
    m_lines = {
        web::localStamp(m_historyStart) + " race cards",
        web::localStamp(now - kDay) + " odds and results",
        web::localStamp(now - kDay + 2 * 60 * 60) + " predictions",
        web::localStamp(now) + " race cards",
    };
    m_current.lastModified = now;
    rebuild(now);
}

void UpdateLog::rebuild(std::time_t now)
{
    auto body = std::make_shared<std::string>();
    size_t size = m_history.size();
    for (const std::string &line : m_lines)
        size += line.size() + 2;
    body->reserve(size);
    *body += m_history;
    for (const std::string &line : m_lines)
        *body += line + "\r\n";
    m_current.etag = entityTag(*body);
    m_current.body = std::move(body);
    // Last-Modified has whole seconds: two updates within one second must still give a
    // later date, or a client asking If-Modified-Since would miss the second one.
    m_current.lastModified = now > m_current.lastModified ? now : m_current.lastModified + 1;
}

UpdateLog::Snapshot UpdateLog::snapshot() const
{
    const std::lock_guard lock(m_mutex);
    return m_current;
}

std::vector<std::string> UpdateLog::lines() const
{
    const std::lock_guard lock(m_mutex);
    return m_lines;
}

std::optional<std::string> UpdateLog::publish(const std::string &stamp, const std::string &note, std::time_t now)
{
    if (stamp.empty() || stamp.size() > kMaxPartLength || note.size() > kMaxPartLength || !web::isPrintableAscii(stamp)
        || !web::isPrintableAscii(note))
        return std::nullopt;
    const std::string line = note.empty() ? stamp : stamp + " " + note;
    const std::lock_guard lock(m_mutex);
    m_lines.push_back(line);
    rebuild(now);
    return line;
}

std::optional<size_t> UpdateLog::grow(size_t bytes, std::time_t now)
{
    if (bytes > kMaxSize)
        return std::nullopt;
    const std::lock_guard lock(m_mutex);
    const size_t current = m_current.body->size();
    if (bytes <= current)
        return current;
    // An update every quarter of an hour before the oldest line. Every history line has
    // the same length, so the count is known first and the lines are written oldest
    // first in one pass.
    constexpr std::time_t step = 15 * 60;
    const size_t lineLength = web::localStamp(m_historyStart).size() + std::string(" history\r\n").size();
    const size_t count = (bytes - current + lineLength - 1) / lineLength;
    const std::time_t oldest = m_historyStart - static_cast<std::time_t>(count) * step;
    std::string history;
    history.reserve(count * lineLength + m_history.size());
    // The local date is looked up once a day, not once a line: a lookup reads the time
    // zone afresh, and a log of 50 MiB has almost two million lines.
    std::string date; // "YYYY/MM/DD "
    std::time_t dayStart = 0;
    std::time_t dayEnd = 0;
    for (size_t i = 0; i < count; ++i) {
        const std::time_t when = oldest + static_cast<std::time_t>(i) * step;
        if (when < dayStart || when >= dayEnd) {
            const std::string stamp = web::localStamp(when);
            date = stamp.substr(0, 11);
            dayStart = when - std::stoi(stamp.substr(11, 2)) * 3600 - std::stoi(stamp.substr(14, 2)) * 60
                - std::stoi(stamp.substr(17, 2));
            dayEnd = dayStart + kDay;
        }
        const auto seconds = static_cast<unsigned>(when - dayStart) % unsigned(kDay);
        char time[32];
        std::snprintf(time, sizeof time, "%02u:%02u:%02u history\r\n", seconds / 3600, seconds / 60 % 60, seconds % 60);
        history += date;
        history += time;
    }
    history += m_history;
    m_history = std::move(history);
    m_historyStart = oldest;
    rebuild(now);
    return m_current.body->size();
}
