#include "vesk_core/crypto/random.hpp"

#include <openssl/rand.h>

#include <stdexcept>

#include "vesk_core/crypto/encoding.hpp"
#include "vesk_core/memory/memory.hpp"

namespace vesk_core::crypto {

bool fill_random(unsigned char* out, std::size_t count) noexcept {
    // OpenSSL makes its generator's state for each thread on the thread's first draw, and
    // keeps it for the thread's life: outside the heavy-work arena, should a heavy call draw first.
    thread_local bool thread_state_made = false;
    if (thread_state_made) return RAND_bytes(out, static_cast<int>(count)) == 1;
    const memory::OutsideHeavyWork kept_for_the_thread;
    thread_state_made = true;
    return RAND_bytes(out, static_cast<int>(count)) == 1;
}

std::string random_bytes(std::size_t count) {
    std::string bytes(count, '\0');
    if (count > 0 && !fill_random(reinterpret_cast<unsigned char*>(bytes.data()), count)) {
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
