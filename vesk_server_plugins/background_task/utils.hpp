#pragma once
// The worker check before any hand-over to the task queue: on true the caller queues its
// tasks, on false it runs them inside the request.
#include <chrono>

namespace vesk_core::tasks { class TaskApp; }

namespace vesk_server_plugins::background_task {

inline constexpr std::chrono::milliseconds kWorkerPingTimeout{3000};

// Pings the workers of the process's current task application. Never throws: a ping
// that fails, no application, or no reply gives false (logged). The ping is bounded by
// `timeout`, so the caller is never held longer.
bool is_worker_available(std::chrono::milliseconds timeout = kWorkerPingTimeout) noexcept;
bool is_worker_available(vesk_core::tasks::TaskApp& app,
                         std::chrono::milliseconds timeout = kWorkerPingTimeout) noexcept;

}  // namespace vesk_server_plugins::background_task
