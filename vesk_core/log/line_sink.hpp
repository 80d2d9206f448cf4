#pragma once
// The sink every logger shares: each record is formatted on the thread that logs it and
// written to the descriptor with one write(2), so handlers that log at once do not queue
// behind one mutex held across the system call. Lines up to PIPE_BUF bytes go out whole
// without any lock (the kernel keeps such writes apart on pipes, files and terminals); a
// longer line is written alone, while no short one is being written.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

#include <spdlog/sinks/sink.h>

namespace vesk_core::log {

class LineSink final : public spdlog::sinks::sink {
public:
    // `colors`: the level wrapped in the terminal's colour codes, as a colour console shows it.
    LineSink(int fd, bool colors);

    // Standard error, coloured when it is a colour terminal.
    static std::shared_ptr<LineSink> standard_error();

    void log(const spdlog::details::log_msg& message) override;
    void flush() override {}  // nothing is held back
    void set_pattern(const std::string& pattern) override;
    void set_formatter(std::unique_ptr<spdlog::formatter> formatter) override;

private:
    // A formatter keeps per-call state (the cached time), so each thread formats with its
    // own copy of the current one, made again when the pattern changes.
    spdlog::formatter& thread_formatter();
    void write_line(const char* data, std::size_t size);

    const int fd_;
    const bool colors_;
    std::mutex formatter_mutex_;
    std::unique_ptr<spdlog::formatter> formatter_;  // under formatter_mutex_
    std::atomic<std::uint64_t> version_;            // of formatter_, unique in the process
    std::shared_mutex long_lines_;                  // shared by short writes, owned by a long one
};

}  // namespace vesk_core::log
