#include "vesk_server_plugins/acidev/linked_id.hpp"

#include "vesk_core/crypto/random.hpp"

namespace vesk_server_plugins::acidev {

std::string random_suffix() {
    std::string out;
    while (out.size() < 4) {
        // 26 * 9 = 234: bytes above it are drawn again, so each letter is equally likely.
        for (const unsigned char byte : vesk_core::crypto::random_bytes(8)) {
            if (byte < 234 && out.size() < 4) out.push_back(static_cast<char>('A' + byte % 26));
        }
    }
    return out;
}

std::string construct_user_linked_id(const std::string& user_identifier, const std::string& user_id) {
    return user_identifier + "-" + user_id.substr(0, 8);
}

std::string user_identifier_of(const std::string& user_linked_id) {
    const auto cut = user_linked_id.rfind('-');
    return cut == std::string::npos ? user_linked_id : user_linked_id.substr(0, cut);
}

}  // namespace vesk_server_plugins::acidev
