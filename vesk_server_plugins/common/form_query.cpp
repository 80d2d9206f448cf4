#include "vesk_server_plugins/common/form_query.hpp"

#include "vesk_core/http_client/http_client.hpp"

namespace vesk_server_plugins::common {

std::string form_query(const std::vector<std::pair<std::string, std::string>>& fields) {
    // The encoder writes a blank as "%20", which a form writes as "+".
    const std::string encoded = vesk_core::http_client::form_encode(fields);
    std::string out;
    out.reserve(encoded.size());
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        if (encoded.compare(i, 3, "%20") == 0) {
            out.push_back('+');
            i += 2;
        } else {
            out.push_back(encoded[i]);
        }
    }
    return out;
}

}  // namespace vesk_server_plugins::common
