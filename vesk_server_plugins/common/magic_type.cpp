#include "vesk_server_plugins/common/magic_type.hpp"

#include <magic.h>

#include <memory>
#include <stdexcept>
#include <type_traits>

#include "vesk_core/threading/descriptor_limit.hpp"

namespace vesk_server_plugins::common {
namespace {

struct MagicCloser {
    void operator()(magic_t handle) const noexcept { magic_close(handle); }
};
using MagicHandle = std::unique_ptr<std::remove_pointer_t<magic_t>, MagicCloser>;

// A handle is not safe to share between threads; one per thread, loaded on first use.
magic_t thread_magic() {
    thread_local MagicHandle handle = [] {
        MagicHandle opened(magic_open(MAGIC_MIME_TYPE));
        if (!opened) throw std::runtime_error("libmagic could not be opened");
        if (magic_load(opened.get(), nullptr) != 0) {
            // libmagic says only that it could not read its database file.
            if (vesk_core::threading::at_descriptor_limit()) {
                vesk_core::threading::refuse_at_descriptor_limit("libmagic's database");
            }
            const char* error = magic_error(opened.get());
            throw std::runtime_error(std::string("libmagic could not load its database: ") +
                                     (error != nullptr ? error : "unknown error"));
        }
        return opened;
    }();
    return handle.get();
}

}  // namespace

std::string detect_mime_type(std::string_view bytes) {
    const magic_t handle = thread_magic();
    const char* type = magic_buffer(handle, bytes.data(), bytes.size());
    if (type == nullptr) {
        const char* error = magic_error(handle);
        throw std::runtime_error(std::string("libmagic could not type the content: ") +
                                 (error != nullptr ? error : "unknown error"));
    }
    return type;
}

}  // namespace vesk_server_plugins::common
