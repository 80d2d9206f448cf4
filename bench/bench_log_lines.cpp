// The two info lines a tool call logs, from 1, 2 and 16 threads at once, written to a pipe
// whose reader drains it (as a service manager's log collector does). Four ways, beside the
// mask alone on the same lines (BM_LineMaskAlone):
//  - the host's module logger, which masks every line (vesk_core/log/log.hpp), inside a
//    call that holds secrets: the credentials its outside requests carried and 30
//    configured ones, as a serving process's call does;
//  - the same logger inside a call that holds none, where the mask reads nothing;
//  - the sink every logger shares alone, with no mask before it;
//  - spdlog's colour console sink, which holds one mutex across the formatting and the write.
// The host's logger writes to standard error, so the program's standard error is the pipe
// from the first of its benchmarks on.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include <spdlog/logger.h>
#include <spdlog/sinks/ansicolor_sink.h>

#include "vesk_core/log/line_sink.hpp"
#include "vesk_core/log/log.hpp"
#include "vesk_core/redaction/configured_secrets.hpp"
#include "vesk_core/redaction/known_secrets.hpp"
#include "vesk_core/redaction/secrets_of_call.hpp"
#include "vesk_core/redaction/without_secrets.hpp"
#include "vesk_core/threading/call_budget.hpp"

namespace {

constexpr const char* kPattern = "%Y-%m-%d %H:%M:%S.%e %^%l%$ [%n] %v";
constexpr int kConfiguredSecrets = 30;
constexpr std::string_view kNotedToken = "ghp_benchUserToken0123456789abcdefABCD";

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
        if (::dup2(fds_[1], STDERR_FILENO) < 0) throw std::runtime_error("dup2 failed");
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

// Keys as an operator configures them: random letters and digits of 32 to 47 characters,
// so they begin with as many different bytes as real ones do.
std::shared_ptr<const vesk_core::redaction::KnownSecrets> configured_secrets() {
    static const auto secrets = [] {
        constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        std::mt19937 random(94);
        std::uniform_int_distribution<std::size_t> letter(0, kAlphabet.size() - 1);
        auto made = std::make_shared<vesk_core::redaction::KnownSecrets>();
        for (int i = 0; i < kConfiguredSecrets; ++i) {
            std::string secret(32 + i % 16, ' ');
            for (char& c : secret) c = kAlphabet[letter(random)];
            made->add(secret);
        }
        return std::shared_ptr<const vesk_core::redaction::KnownSecrets>(std::move(made));
    }();
    return secrets;
}

// A call as a GitHub or OAuth road makes one: a bearer token, an API key, a client's Basic
// credentials and a refresh token sent, beside the configured secrets, which are the
// process's (installed here, as a command does at its start).
std::shared_ptr<vesk_core::threading::CallBudget> call_holding_secrets() {
    vesk_core::redaction::install_configured_secrets(configured_secrets());
    auto call = std::make_shared<vesk_core::threading::CallBudget>();
    auto& secrets = vesk_core::redaction::secrets_of(*call);
    secrets.note(kNotedToken);
    secrets.note("hub-key/with+marks=0123456789");
    secrets.note_basic("app-client-id", "GOCSPX-client-secret-0123456789");
    secrets.note("1//0refresh-token+value~0123456789");
    return call;
}

// A call of a process that has no secret configured and that sent no credential.
std::shared_ptr<vesk_core::threading::CallBudget> call_without_secrets() {
    vesk_core::redaction::install_configured_secrets(nullptr);
    return std::make_shared<vesk_core::threading::CallBudget>();
}

void log_tool_call(spdlog::logger& logger, benchmark::State& state) {
    for (auto _ : state) {
        logger.info("Executing handler {} with params: {}", "sql_query", "['request']");
        logger.info("Response from handler {}: {}", "sql_query", "{'content': [...], 'isError': False}");
    }
    state.SetItemsProcessed(state.iterations() * 2);
}

// The mask alone, on the same two lines as the logger hands them over: what the door's
// search adds to a line, without the formatting and the write.
void BM_LineMaskAlone(benchmark::State& state) {
    const vesk_core::threading::CallBudgetScope call(
        state.range(0) != 0 ? call_holding_secrets() : call_without_secrets());
    const std::string executing = "Executing handler sql_query with params: ['request']";
    const std::string response = "Response from handler sql_query: {'content': [...], 'isError': False}";
    for (auto _ : state) {
        benchmark::DoNotOptimize(vesk_core::redaction::secrets_hidden(executing));
        benchmark::DoNotOptimize(vesk_core::redaction::secrets_hidden(response));
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_LineMaskAlone)->ArgName("secrets")->Arg(1)->Arg(0);

spdlog::logger& host_logger() {
    DrainedPipe::get();
    static const auto logger = vesk_core::log::get("sql.query");
    return *logger;
}

void BM_LogLinesMaskedCallWithSecrets(benchmark::State& state) {
    spdlog::logger& logger = host_logger();
    const vesk_core::threading::CallBudgetScope call(call_holding_secrets());
    // A figure of the mask is one only while the mask is on.
    if (!vesk_core::redaction::secrets_hidden(std::string("token ") + std::string(kNotedToken))) {
        state.SkipWithError("the call's secrets are not hidden");
        return;
    }
    log_tool_call(logger, state);
}
BENCHMARK(BM_LogLinesMaskedCallWithSecrets)->Threads(1)->Threads(2)->Threads(16)->UseRealTime();

void BM_LogLinesMaskedCallWithoutSecrets(benchmark::State& state) {
    spdlog::logger& logger = host_logger();
    const vesk_core::threading::CallBudgetScope call(call_without_secrets());
    log_tool_call(logger, state);
}
BENCHMARK(BM_LogLinesMaskedCallWithoutSecrets)->Threads(1)->Threads(2)->Threads(16)->UseRealTime();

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
