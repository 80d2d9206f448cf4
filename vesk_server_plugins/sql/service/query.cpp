#include "vesk_server_plugins/sql/service/query.hpp"

#include <exception>

#include "vesk_core/exception.hpp"
#include "vesk_core/redaction/known_secrets.hpp"
#include "vesk_core/redaction/outside_text.hpp"
#include "vesk_core/retry_advice.hpp"
#include "vesk_server_plugins/sql/database/errors.hpp"
#include "vesk_server_plugins/sql/database/statement.hpp"
#include "vesk_server_plugins/sql/service/url.hpp"

namespace vesk_server_plugins::sql::service {
namespace {

using vesk_core::Json;

// A message the database wrote may echo what a statement named; the password it logged
// in with, decoded or as stored, never leaves in it. It is cut to the relayed length only
// after that, so no cut leaves the beginning of a password behind.
std::string relayed_database_text(std::string text, const std::string& password) {
    if (!password.empty()) {
        for (const std::string& form : {password, SqlUrlService::encode_credentials(password)}) {
            for (auto at = text.find(form); at != std::string::npos; at = text.find(form, at + kMaskedSecret.size())) {
                text.replace(at, form.size(), kMaskedSecret);
            }
        }
        // Any other form it may be quoted in (JSON-escaped, base64, cut short).
        text = vesk_core::redaction::KnownSecrets().add(password).hidden_in(text);
    }
    return vesk_core::redaction::relayed_outside_text(text);
}

}  // namespace

database::QueryResult run_sql(database::ConnectionPools& pools, const std::string& db_url_string,
                              const std::string& query, const std::optional<Json>& variables) {
    if (db_url_string.empty() || query.empty()) {
        throw vesk_core::ValueError("Database URL and query must be provided");
    }
    database::QueryResult result;
    std::string password;
    try {
        const auto resolved = pools.resolved(db_url_string, [](const std::string& given) {
            database::ConnectionPools::ResolvedUrl out;
            out.url = SqlUrlService::build_safe_url(given);
            out.target = database::parse_connection_target(out.url);
            return out;
        });
        const database::ConnectionTarget& target = resolved->target;
        password = target.password;
        const database::ParsedStatement statement = database::parse_statement(query, target.dialect);
        const Json* values = variables && variables->is_object() && !variables->empty() ? &*variables : nullptr;
        auto lease = pools.acquire(resolved->url, target);
        result = lease->run(statement, values);
    } catch (const vesk_core::ServerBusy&) {
        throw;  // the process had no room for the result: 503, not the query's fault
    } catch (const vesk_core::OutsideAnswerError&) {
        throw;  // the call's own budget stopped it
    } catch (const database::PoolBusy& error) {
        // Busy, not broken: 503 and when to try again, as the server answers when it has no
        // room; the text says so too (an MCP caller never sees Retry-After), and names the
        // setting for an operator whose database takes more connections.
        const auto retry = static_cast<unsigned>(pools.settings().connect_timeout.count());
        std::throw_with_nested(vesk_core::ServerBusy("Database error: " + std::string(error.what()) + "; " +
                                                         vesk_core::try_again_in(retry) +
                                                         ", or raise VESK_SQL_POOL_SIZE if the database allows more "
                                                         "connections",
                                                     retry));
    } catch (const database::ResultTooLarge& error) {
        std::throw_with_nested(vesk_core::ValueError(error.what()));
    } catch (const database::StatementError& error) {
        std::throw_with_nested(vesk_core::ValueError("Database error: " + relayed_database_text(error.what(), password)));
    } catch (const database::DatabaseError& error) {
        std::throw_with_nested(
            database::DatabaseError("Database error: " + relayed_database_text(error.what(), password)));
    } catch (const std::exception& error) {
        std::throw_with_nested(
            vesk_core::ValueError("Query execution error: " + relayed_database_text(error.what(), password)));
    }
    return result;
}

Json query_sql(database::ConnectionPools& pools, const std::string& db_url_string, const std::string& query,
               const std::optional<Json>& variables, std::size_t* rows_text_bytes) {
    database::QueryResult result = run_sql(pools, db_url_string, query, variables);
    if (rows_text_bytes != nullptr) *rows_text_bytes = result.rows_text.size();
    if (result.returns_rows) return Json::parse(result.rows_text);
    return Json{{"affected_rows", result.affected_rows}};
}

}  // namespace vesk_server_plugins::sql::service
