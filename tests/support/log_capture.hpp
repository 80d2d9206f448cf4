#pragma once
// What some loggers write while a LogCapture lives (the root logger by default), for
// tests that look at log lines.
#include <spdlog/sinks/ostream_sink.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "vesk_core/log/log.hpp"

namespace vesk_test {

class LogCapture {
public:
    explicit LogCapture(std::vector<std::shared_ptr<spdlog::logger>> loggers = {root_logger()})
        : loggers_(std::move(loggers)), sink_(std::make_shared<spdlog::sinks::ostream_sink_mt>(text_)) {
        for (const auto& logger : loggers_) logger->sinks().push_back(sink_);
    }
    ~LogCapture() {
        for (const auto& logger : loggers_) {
            auto& sinks = logger->sinks();
            sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
        }
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::string text() const { return text_.str(); }
    // The longest line written so far, in bytes.
    std::size_t longest_line() const {
        std::istringstream lines(text());
        std::size_t longest = 0;
        for (std::string line; std::getline(lines, line);) longest = std::max(longest, line.size());
        return longest;
    }

private:
    static std::shared_ptr<spdlog::logger> root_logger() {
        vesk_core::log::root();  // made on first use
        return spdlog::default_logger();
    }

    std::vector<std::shared_ptr<spdlog::logger>> loggers_;
    std::ostringstream text_;
    std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_;
};

}  // namespace vesk_test
