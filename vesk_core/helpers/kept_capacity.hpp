#pragma once
// A buffer reused from one request or answer to the next keeps the capacity its largest
// use gave it: a clear() or a move-from leaves it allocated. Past a small size that would
// tie what an idle connection holds to the size of an earlier call, so the storage goes
// back to the heap instead; below it the buffer is kept, as reusing it saves an allocation
// on every call.
#include <cstddef>
#include <string>

namespace vesk_core::helpers {

// What a reused text buffer may keep between uses: an ordinary answer's head, a chunk line.
inline constexpr std::size_t kKeptBufferBytes = 4 * 1024;

// Empties `text`, giving its storage back when it holds more than `kept` bytes of capacity.
inline void clear_keeping_at_most(std::string& text, std::size_t kept = kKeptBufferBytes) noexcept {
    if (text.capacity() > kept) {
        std::string().swap(text);
    } else {
        text.clear();
    }
}

}  // namespace vesk_core::helpers
