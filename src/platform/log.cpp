/*
 * Hands each line to the live captures first, then to a coloured stderr logger if its level
 * reaches the print level. Captures add themselves to a shared list when built and leave it when
 * destroyed, so the list owns nothing.
 */
#include "platform/log.h"

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <algorithm>

namespace {
std::vector<LogCapture*>& Captures() {
    static std::vector<LogCapture*> captures;
    return captures;
}
LogLevel g_printLevel = LogLevel::Info;

spdlog::logger& Printer() {
    static std::shared_ptr<spdlog::logger> logger = [] {
        auto l = spdlog::stderr_color_st("ragwalk");
        l->set_pattern("%^[%l]%$ %v");
        // Lets every level through, leaving g_printLevel as the only filter; spdlog's default
        // level would drop debug lines.
        l->set_level(spdlog::level::trace);
        return l;
    }();
    return *logger;
}
}  // namespace

namespace Log {
void Write(LogLevel level, std::string_view text) {
    for (LogCapture* c : Captures()) c->_entries.push_back({level, std::string(text)});
    if (level < g_printLevel) return;
    switch (level) {
        // Text is passed as an argument, not as the format, so braces in a JSON line print
        // unchanged.
        case LogLevel::Debug: Printer().debug("{}", text); break;
        case LogLevel::Info: Printer().info("{}", text); break;
        case LogLevel::Warning: Printer().warn("{}", text); break;
        case LogLevel::Error: Printer().error("{}", text); break;
        case LogLevel::Exception: Printer().critical("{}", text); break;
    }
}
void SetPrintLevel(LogLevel level) { g_printLevel = level; }
// A live capture wants every level, or debug lines below the print level would never be formatted
// for it.
bool Wanted(LogLevel level) { return level >= g_printLevel || !Captures().empty(); }
}  // namespace Log

LogCapture::LogCapture() { Captures().push_back(this); }
LogCapture::~LogCapture() {
    auto& c = Captures();
    c.erase(std::remove(c.begin(), c.end(), this), c.end());
}

// An empty fragment is found in any text, so it counts all lines at the level.
int LogCapture::Count(LogLevel level, std::string_view fragment) const {
    return static_cast<int>(std::count_if(_entries.begin(), _entries.end(), [&](const LogEntry& e) {
        return e.level == level && e.text.find(fragment) != std::string::npos;
    }));
}
