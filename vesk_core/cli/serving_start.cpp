#include "vesk_core/cli/serving_start.hpp"

#include "vesk_core/http_client/outbound_options.hpp"
#include "vesk_core/memory/memory.hpp"

namespace vesk_core::cli {

void apply_serving_settings(const http::ServerSettings& settings, std::size_t threads_at_once) {
    // The allocator: freed pages kept for reuse, and handed back while the process is still.
    memory::keep_freed_memory_for_reuse(threads_at_once);

    // The outbound pool: its settings are applied here, and only here.
    http_client::use_outbound_options(settings.outbound);
}

}  // namespace vesk_core::cli
