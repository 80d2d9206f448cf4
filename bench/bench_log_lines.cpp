// The two info lines a tool call logs, from 1, 2 and 16 threads at once, written to a pipe
// whose reader drains it (as a service manager's log collector does): through the sink
// every logger shares, and through spdlog's colour console sink, which holds one mutex
// across the formatting and the write.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include <spdlog/logger.h>
#include <spdlog/sinks/ansicolor_sink.h>

#include "vesk_core/log/line_sink.hpp"

namespace {

constexpr const char* kPattern = "%Y-%m-%d %H:%M:%S.%e %^%l%$ [%n] %v";

// Made once per program run, shared by the benchmarks' threads.
class DrainedPipe {
public:
    static DrainedPipe& get() {
        static DrainedPipe pipe;
        return pipe;
    }
    int write_end() const { return fds_[1]; }
    FILE* write_file() const { return file_; }

private:
    DrainedPipe() {
        if (::pipe(fds_) != 0) throw std::runtime_error("pipe failed");
        file_ = ::fdopen(::dup(fds_[1]), "w");
        ::setvbuf(file_, nullptr, _IONBF, 0);  // as standard error is
        std::thread([fd = fds_[0]] {
            char buffer[65536];
            while (::read(fd, buffer, sizeof buffer) > 0) {
            }
        }).detach();
    }
    int fds_[2] = {-1, -1};
    FILE* file_ = nullptr;
};

void log_tool_call(spdlog::logger& logger, benchmark::State& state) {
    for (auto _ : state) {
        logger.info("Executing handler {} with params: {}", "sql_query", "['request']");
        logger.info("Response from handler {}: {}", "sql_query", "{'content': [...], 'isError': False}");
    }
    state.SetItemsProcessed(state.iterations() * 2);
}

void BM_LogLinesSharedSink(benchmark::State& state) {
    static const auto logger = [] {
        auto made = std::make_shared<spdlog::logger>(
            "sql.query", std::make_shared<vesk_core::log::LineSink>(DrainedPipe::get().write_end(), false));
        made->set_pattern(kPattern);
        return made;
    }();
    log_tool_call(*logger, state);
}
BENCHMARK(BM_LogLinesSharedSink)->Threads(1)->Threads(2)->Threads(16)->UseRealTime();

void BM_LogLinesConsoleSink(benchmark::State& state) {
    static const auto logger = [] {
        auto made = std::make_shared<spdlog::logger>(
            "sql.query", std::make_shared<spdlog::sinks::ansicolor_sink<spdlog::details::console_mutex>>(
                             DrainedPipe::get().write_file(), spdlog::color_mode::automatic));
        made->set_pattern(kPattern);
        return made;
    }();
    log_tool_call(*logger, state);
}
BENCHMARK(BM_LogLinesConsoleSink)->Threads(1)->Threads(2)->Threads(16)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
