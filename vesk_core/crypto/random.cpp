#include "vesk_core/crypto/random.hpp"

#include <openssl/rand.h>

#include <stdexcept>

#include "vesk_core/crypto/encoding.hpp"

namespace vesk_core::crypto {

std::string random_bytes(std::size_t count) {
    std::string bytes(count, '\0');
    if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(count)) != 1) {
        throw std::runtime_error("The random number generator failed");
    }
    return bytes;
}

std::string random_token(std::size_t count) { return base64url_encode(random_bytes(count)); }

std::string random_uuid() {
    std::string bytes = random_bytes(16);
    bytes[6] = char((std::uint8_t(bytes[6]) & 0x0F) | 0x40);
    bytes[8] = char((std::uint8_t(bytes[8]) & 0x3F) | 0x80);
    const std::string hex = hex_encode(bytes);
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
           hex.substr(20);
}

}  // namespace vesk_core::crypto
