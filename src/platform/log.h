#pragma once
// The engine log: debug and four levels above it, printed to stderr (debug only when asked); tests capture it to check the game's fixed texts.
#include <fmt/format.h>

#include <string>
#include <string_view>
#include <vector>

enum class LogLevel { Debug, Info, Warning, Error, Exception };

struct LogEntry {
    LogLevel level;
    std::string text;
};

namespace Log {
void Write(LogLevel level, std::string_view text);
inline void Debug(std::string_view text) { Write(LogLevel::Debug, text); }
inline void Info(std::string_view text) { Write(LogLevel::Info, text); }
inline void Warning(std::string_view text) { Write(LogLevel::Warning, text); }
inline void Error(std::string_view text) { Write(LogLevel::Error, text); }
inline void Exception(std::string_view text) { Write(LogLevel::Exception, text); }

// Whether a line at `level` would be printed or captured; the formatting forms skip the work when not.
bool Wanted(LogLevel level);
template <class... A> void Debug(fmt::format_string<A...> f, A&&... a) {
    if (Wanted(LogLevel::Debug)) Write(LogLevel::Debug, fmt::format(f, std::forward<A>(a)...));
}
template <class... A> void Info(fmt::format_string<A...> f, A&&... a) { Write(LogLevel::Info, fmt::format(f, std::forward<A>(a)...)); }
template <class... A> void Warning(fmt::format_string<A...> f, A&&... a) { Write(LogLevel::Warning, fmt::format(f, std::forward<A>(a)...)); }
template <class... A> void Error(fmt::format_string<A...> f, A&&... a) { Write(LogLevel::Error, fmt::format(f, std::forward<A>(a)...)); }
template <class... A> void Exception(fmt::format_string<A...> f, A&&... a) { Write(LogLevel::Exception, fmt::format(f, std::forward<A>(a)...)); }

// Lines below this level are not printed (they are still captured). Default: information.
void SetPrintLevel(LogLevel level);
}  // namespace Log

// Captures every log line written while it lives (nested captures each see every line).
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<LogEntry>& Entries() const { return _entries; }
    // Lines at `level` whose text contains `fragment`.
    int Count(LogLevel level, std::string_view fragment = {}) const;
    bool Contains(LogLevel level, std::string_view fragment) const { return Count(level, fragment) > 0; }
    void Clear() { _entries.clear(); }

private:
    friend void Log::Write(LogLevel, std::string_view);
    std::vector<LogEntry> _entries;
};
