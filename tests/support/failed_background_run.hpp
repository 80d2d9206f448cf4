#pragma once
// The check both background counts share: a run that failed in the background left no
// marker and logged its failure once, and the next call starts a run of its own.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "support/child_processes.hpp"
#include "vesk_core/helpers/json_types.hpp"

namespace vesk_test {

struct BackgroundRun {
    std::function<vesk_core::Json()> ask;                 // one call, its answer's data
    std::function<std::optional<std::string>()> marker;  // the run's cache entry
    vesk_core::Json processing;                          // what a call answers while a run goes on
    std::string failure_line;                            // how the runner logs a failure
};

// After the failed run `ask` started (its log in `log_text`), the next call starts another,
// whose stored result is then read again by `ask`.
inline void expect_failed_run_ended(const BackgroundRun& run, const std::function<std::string()>& log_text,
                                    const std::function<void()>& before_next = {}) {
    const auto settled = [&] {
        return wait_until([&] { return run.marker() != std::optional<std::string>("processing"); },
                          std::chrono::seconds(10));
    };
    ASSERT_TRUE(settled()) << "the failed run left its marker";
    EXPECT_EQ(run.marker(), std::nullopt);
    const std::string text = log_text();
    const auto first = text.find(run.failure_line);
    EXPECT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find(run.failure_line, first + 1), std::string::npos) << text;
    if (before_next) before_next();
    EXPECT_EQ(run.ask(), run.processing) << "the next call started no run";
    ASSERT_TRUE(settled());
    ASSERT_TRUE(run.marker().has_value()) << "the new run stored nothing";
}

}  // namespace vesk_test
