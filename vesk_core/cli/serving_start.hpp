#pragma once
// What a process that serves sets up for its whole life from the server's settings, the same
// for `vesk serve` and `vesk worker`: both run the plug-ins' calls and tasks, so both keep the
// allocator as a server keeps it and give the outbound pool its limits. The server budget
// needs nothing here: ServerSettings::from_config makes it, one per process.
#include <cstddef>

#include "vesk_core/http/server_settings.hpp"

namespace vesk_core::cli {

// Once, before the first call or task runs, and after the signal mask is set: jemalloc's
// background purge thread starts here and must never take a signal. `threads_at_once`: the
// threads that allocate at once (the running workers and the I/O threads of a server, a
// worker's concurrency), which bound glibc's arenas where jemalloc does not run.
void apply_serving_settings(const http::ServerSettings& settings, std::size_t threads_at_once);

}  // namespace vesk_core::cli
