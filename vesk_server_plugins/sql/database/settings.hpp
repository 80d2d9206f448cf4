#pragma once
// The settings of the SQL plug-in's database layer, in seconds but the pool size and the
// answer limit:
//   VESK_SQL_CONNECT_TIMEOUT    10        how long opening a connection may take
//   VESK_SQL_STATEMENT_TIMEOUT  60        how long one query may run
//   VESK_SQL_POOL_SIZE          16        open connections kept per database URL
//   VESK_SQL_POOL_IDLE_TIMEOUT  60        an unused pooled connection is closed after this
//   VESK_SQL_MAX_RESULT_BYTES   67108864  bytes of compact JSON text the rows of one
//                                         result may take (64 MiB); past it the query is
//                                         refused and the rest of the result discarded;
//                                         a row the database sends past it is refused as
//                                         it begins to arrive
#include <chrono>
#include <cstddef>

#include "vesk_core/host_fwd.hpp"

namespace vesk_server_plugins::sql::database {

inline constexpr std::size_t kDefaultMaxResultBytes = std::size_t{64} << 20;
inline constexpr const char* kMaxResultBytesSetting = "VESK_SQL_MAX_RESULT_BYTES";

struct SqlSettings {
    std::chrono::seconds connect_timeout{10};
    std::chrono::seconds statement_timeout{60};
    std::size_t pool_size = 16;
    std::chrono::seconds pool_idle_timeout{60};
    std::size_t max_result_bytes = kDefaultMaxResultBytes;

    // How much longer than the statement time-out the client waits for an answer before
    // it gives the connection up: the server's own time-out should speak first.
    std::chrono::seconds client_grace{5};

    // Throws std::runtime_error naming the key for a value that is not a whole number
    // of at least 1.
    static SqlSettings from_config(const vesk_core::ConfigService& config);
};

}  // namespace vesk_server_plugins::sql::database
