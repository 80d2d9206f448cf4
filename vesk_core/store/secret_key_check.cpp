#include "vesk_core/store/secret_key_check.hpp"

#include "vesk_core/crypto/secret_box.hpp"
#include "vesk_core/log/log.hpp"
#include "vesk_core/store/database.hpp"
#include "vesk_core/store/sql_integration_service.hpp"

namespace vesk_core::store {
namespace {

constexpr const char* kPlace = "secret-key-check";

bool opens(const crypto::SecretBox& box, const std::string& sealed, const std::string& place) {
    try {
        box.open(sealed, place);
        return true;
    } catch (const crypto::DecryptError&) {
        return false;
    }
}

// A store from before the check may already hold credentials: the key must open one of
// them before it is written down as the store's key, or a wrong key would lock out the
// right one for good.
bool opens_stored_credentials(Database& database, const crypto::SecretBox& box) {
    const auto id = database.query_text("SELECT id FROM integrations ORDER BY created_at, id LIMIT 1");
    if (!id) return true;
    const auto sealed = database.query_text("SELECT auth_string FROM integrations WHERE id = :id", {*id});
    return sealed && opens(box, *sealed, credential_place(*id));
}

}  // namespace

void check_secret_key(Database& database, const crypto::SecretBox& box, const std::string& refusal) {
    auto sealed = database.query_text("SELECT sealed FROM secret_key_check WHERE id = 1");
    if (!sealed) {
        if (!opens_stored_credentials(database, box)) throw SecretKeyRefused(refusal);
        // Of two first starts, the first insert stays; the other start checks against it.
        database.execute("INSERT INTO secret_key_check (id, sealed) VALUES (1, :sealed) ON CONFLICT (id) DO NOTHING",
                         {box.seal("vesk secret key check", kPlace)});
        sealed = database.query_text("SELECT sealed FROM secret_key_check WHERE id = 1");
        log::get("vesk_core.store")->info("Stored the secret key check value");
    }
    if (!sealed || !opens(box, *sealed, kPlace)) throw SecretKeyRefused(refusal);
}

}  // namespace vesk_core::store
