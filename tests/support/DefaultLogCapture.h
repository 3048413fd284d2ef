// The process's default log kept in memory while the object lives, for
// tests of code that logs through spdlog's default logger.
#pragma once

#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <string>

namespace twtest {

// Swaps spdlog's default logger for one that writes to a ring buffer, and puts the saved one back
// on destruction, so nested captures must end in reverse order. Only the last 256 messages are
// kept.
class DefaultLogCapture {
public:
    DefaultLogCapture()
        : m_sink(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(256)), m_saved(spdlog::default_logger())
    {
        // The new logger starts at spdlog's default level, info, so debug and trace messages are
        // not captured.
        spdlog::set_default_logger(std::make_shared<spdlog::logger>("capture", m_sink));
    }
    ~DefaultLogCapture() { spdlog::set_default_logger(m_saved); }
    DefaultLogCapture(const DefaultLogCapture&) = delete;
    DefaultLogCapture& operator=(const DefaultLogCapture&) = delete;

    size_t Count(const std::string& text) const
    {
        size_t n = 0;
        for (const std::string& line : m_sink->last_formatted()) {
            // Adds one per matching message, however often the text occurs in it.
            n += line.find(text) != std::string::npos ? 1 : 0;
        }
        return n;
    }
    std::string Text() const
    {
        std::string text;
        for (const std::string& line : m_sink->last_formatted()) {
            // Each formatted message already ends in a newline.
            text += line;
        }
        return text;
    }

private:
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> m_sink;
    std::shared_ptr<spdlog::logger> m_saved;
};

} // namespace twtest
