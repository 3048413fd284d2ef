// An in-memory capture of every log category: one logger per category name
// on a shared ring buffer, every category enabled; undone on destruction.
// Make it before the objects whose log is read (a log facade looks its
// loggers up when it is made).
#pragma once

#include "common/LogCategories.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

namespace twtest {

class LogCapture {
public:
    LogCapture() : m_sink(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(8192))
    {
        m_sink->set_pattern("%n\t%v");
        for (const auto& category : tw::LogCategoryTable) {
            if (category.id != 0) {
                spdlog::register_logger(std::make_shared<spdlog::logger>(std::string(category.name), m_sink));
            }
        }
        tw::LogCategoryMask.assign(0xFFFF);
    }
    ~LogCapture()
    {
        spdlog::drop_all();
        tw::LogCategoryMask.reset();
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> Lines() const { return m_sink->last_formatted(); }
    // Lines holding text (each "category \t id \t direction \t message").
    size_t Count(std::string_view text) const
    {
        size_t n = 0;
        for (const auto& line : Lines()) {
            n += line.find(text) != std::string::npos ? 1 : 0;
        }
        return n;
    }
    bool Has(std::string_view text) const { return Count(text) > 0; }

private:
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> m_sink;
};

} // namespace twtest
