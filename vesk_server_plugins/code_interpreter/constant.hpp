#pragma once
// Constants shared by the code interpreter's request, operation, sandbox and watcher.
#include <chrono>
#include <cstddef>
#include <string_view>

namespace vesk_server_plugins::code_interpreter {

inline constexpr std::string_view DATA_FILE_NAME = "data.csv";
// Where the upload puts an attachment named DATA_FILE_NAME ("/files/" + its name): the
// two change together.
inline constexpr std::string_view DATA_FILE_PATH = "/files/data.csv";
// The request's default `timeout`, in seconds.
inline constexpr long long DEFAULT_TIMEOUT = 30;
inline constexpr std::string_view DEFAULT_LANGUAGE = "python";
// The settle pause before a watcher's events are read.
inline constexpr std::chrono::duration<double> FILE_WATCHER_POLL_INTERVAL_SECONDS{0.5};
// New files taken from one run's watch events: far above what a run writes into its
// output directories, and the bound on the downloads (one each) that a sandbox's events
// can start.
inline constexpr std::size_t MAX_CREATED_FILES = 1000;

}  // namespace vesk_server_plugins::code_interpreter
