#include "vesk_core/log/line_sink.hpp"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <string_view>

#include <spdlog/details/os.h>
#include <spdlog/pattern_formatter.h>

#include "vesk_core/memory/memory.hpp"

namespace vesk_core::log {
namespace {

// The codes a colour console gives each level.
constexpr std::array<std::string_view, spdlog::level::n_levels> kLevelColors{
    "\033[37m",           // trace: white
    "\033[36m",           // debug: cyan
    "\033[32m",           // info: green
    "\033[33m\033[1m",    // warning: bold yellow
    "\033[31m\033[1m",    // error: bold red
    "\033[1m\033[41m",    // critical: bold on red
    "\033[m",             // off
};
constexpr std::string_view kColorReset = "\033[m";

// Formatter versions are compared across sinks: a sink made where a freed one lived must
// not match the copies threads kept of the freed one's formatter.
std::uint64_t next_version() {
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

struct ThreadFormatter {
    std::uint64_t version = 0;
    std::unique_ptr<spdlog::formatter> formatter;
};

ThreadFormatter& thread_copy() {
    thread_local ThreadFormatter copy;
    return copy;
}

}  // namespace

LineSink::LineSink(int fd, bool colors)
    : fd_(fd), colors_(colors), formatter_(std::make_unique<spdlog::pattern_formatter>()), version_(next_version()) {}

std::shared_ptr<LineSink> LineSink::standard_error() {
    const bool colors = spdlog::details::os::in_terminal(stderr) && spdlog::details::os::is_color_terminal();
    return std::make_shared<LineSink>(STDERR_FILENO, colors);
}

void LineSink::set_pattern(const std::string& pattern) {
    set_formatter(std::make_unique<spdlog::pattern_formatter>(pattern));
}

void LineSink::set_formatter(std::unique_ptr<spdlog::formatter> formatter) {
    std::lock_guard lock(formatter_mutex_);
    formatter_ = std::move(formatter);
    version_.store(next_version(), std::memory_order_release);
}

spdlog::formatter& LineSink::thread_formatter() {
    ThreadFormatter& copy = thread_copy();
    if (copy.version != version_.load(std::memory_order_acquire)) {
        std::lock_guard lock(formatter_mutex_);
        const memory::OutsideHeavyWork kept_for_the_thread;
        copy.formatter = formatter_->clone();
        copy.version = version_.load(std::memory_order_relaxed);
    }
    return *copy.formatter;
}

void LineSink::log(const spdlog::details::log_msg& message) {
    message.color_range_start = 0;
    message.color_range_end = 0;
    spdlog::memory_buf_t formatted;
    thread_formatter().format(message, formatted);
    if (!colors_ || message.color_range_end <= message.color_range_start) {
        write_line(formatted.data(), formatted.size());
        return;
    }
    const std::string_view text(formatted.data(), formatted.size());
    const std::string_view color = kLevelColors[static_cast<std::size_t>(message.level)];
    std::string line;
    line.reserve(text.size() + color.size() + kColorReset.size());
    line.append(text.substr(0, message.color_range_start))
        .append(color)
        .append(text.substr(message.color_range_start, message.color_range_end - message.color_range_start))
        .append(kColorReset)
        .append(text.substr(message.color_range_end));
    write_line(line.data(), line.size());
}

void LineSink::write_line(const char* data, std::size_t size) {
    const auto write_all = [&] {
        while (size > 0) {
            const auto n = ::write(fd_, data, size);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;  // nowhere to log to: the line is dropped, as stdio would
            data += n;
            size -= static_cast<std::size_t>(n);
        }
    };
    if (size <= PIPE_BUF) {
        std::shared_lock lock(long_lines_);
        write_all();
    } else {
        std::unique_lock lock(long_lines_);
        write_all();
    }
}

}  // namespace vesk_core::log
