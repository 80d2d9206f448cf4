/*
 * Finds the 32-byte secret key at start: from the VESK_SECRET_KEY setting if it is not blank, else
 * from a key file in the data directory, which is generated when absent. load_start_key also
 * reports whether this very call made the file, so that its caller can then either keep the key,
 * which logs a warning to back it up, or discard it, which deletes the file. load_secret_key loads
 * and keeps in one step. derive_key makes further keys from the secret one.
 */
#include "vesk_core/crypto/secret_key.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "vesk_core/crypto/encoding.hpp"
#include "vesk_core/crypto/hash.hpp"
#include "vesk_core/crypto/random.hpp"
#include "vesk_core/crypto/secret_box.hpp"
#include "vesk_core/log/log.hpp"
#include "vesk_core/helpers/private_files.hpp"
#include "vesk_core/helpers/text.hpp"

namespace vesk_core::crypto {

using vesk_core::helpers::trim;

namespace {

std::string read_key_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("Cannot read the secret key file " + path + ": " + std::strerror(errno));
    std::string text;
    char buffer[256];
    ssize_t got = 0;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, std::size_t(got));
    ::close(fd);
    try {
        // Trimming drops the line feed that create_key_file writes after the key.
        return parse_secret_key(trim(text));
    } catch (const std::invalid_argument&) {
        throw std::runtime_error("The secret key file " + path + " does not hold a 32-byte key");
    }
}

// Writes a whole new key under a name of its own beside the key file, then links it to the
// key file's name: no process ever reads half a key, and link(2), which never replaces a file,
// lets two processes starting at once agree on one key: the loser reads the winner's file.
bool create_key_file(const std::string& path) {
    // Spares an ordinary start the draft file. It does not settle a race; the link below does.
    if (::access(path.c_str(), F_OK) == 0) return false;
    const std::string draft = path + "." + hex_encode(random_bytes(8)) + ".new";
    // Mode 0600 leaves the draft to its owner alone from the first moment, and O_EXCL refuses a
    // name that already exists.
    const int fd = ::open(draft.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("Cannot create the secret key file " + path + ": " + std::strerror(errno));
    const std::string text = base64_encode(random_bytes(SecretBox::kKeySize)) + "\n";
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // Synced before the link, so that the key file's name does not come to stand for content that
    // never reached the disk.
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    const int linked = written && synced ? ::link(draft.c_str(), path.c_str()) : -1;
    // Saved before unlink can overwrite it. It has a meaning only if link was really called, hence
    // the tests of `written` and `synced` below.
    const int link_error = errno;
    ::unlink(draft.c_str());
    if (linked == 0) return true;
    // Another process linked its key first; the caller goes on to read that one.
    if (written && synced && link_error == EEXIST) return false;
    throw std::runtime_error("Cannot write the secret key file " + path +
                             (written && synced ? std::string(": ") + std::strerror(link_error) : std::string()));
}

}  // namespace

std::string derive_key(const std::string& secret_key, std::string_view label) {
    if (secret_key.size() != SecretBox::kKeySize) throw std::invalid_argument("the secret key must hold 32 bytes");
    // The same secret and label give the same key again, so a derived key need not be stored;
    // another label gives an unrelated one.
    return hmac_sha256(secret_key, label);
}

std::string parse_secret_key(const std::string& text) {
    // The size test tells the forms apart: 64 hex digits are valid base64 too, but would decode to
    // 48 bytes that way. A 32-byte key takes 44 base64 characters, or 43 without padding.
    for (const auto& decoded : {hex_decode(text), base64_decode(text), base64url_decode(text)}) {
        if (decoded && decoded->size() == SecretBox::kKeySize) return *decoded;
    }
    throw std::invalid_argument("not a 32-byte key in base64 or hex");
}

StartKey load_start_key(const ConfigService& config, const std::string& data_dir) {
    if (const auto setting = config.get_string("VESK_SECRET_KEY"); setting && !trim(*setting).empty()) {
        try {
            return StartKey{parse_secret_key(trim(*setting)), {}};
        } catch (const std::invalid_argument&) {
            throw std::runtime_error("VESK_SECRET_KEY must be 32 bytes written as base64 or hex");
        }
    }
    // Has to come first, as the draft and the key file are both created inside this directory.
    helpers::ensure_private_directory(data_dir);
    const std::string path = (std::filesystem::path(data_dir) / "secret.key").string();
    const bool generated = create_key_file(path);
    // The key is read back from the file even when just generated, so that every process uses what
    // the file holds. The path is passed on only if this call created the file.
    return StartKey{read_key_file(path), generated ? path : std::string()};
}

void keep_generated_key(const StartKey& start) {
    if (start.generated_file.empty()) return;
    log::root().warn(
        "VESK_SECRET_KEY is not set: generated a key into {}. Back it up with the database, or set "
        "VESK_SECRET_KEY; without it the stored credentials cannot be read.",
        start.generated_file);
}

void discard_generated_key(const StartKey& start) noexcept {
    // A key file that was there before this start is never deleted, since its path is not
    // recorded.
    if (!start.generated_file.empty()) ::unlink(start.generated_file.c_str());
}

std::string load_secret_key(const ConfigService& config, const std::string& data_dir) {
    StartKey start = load_start_key(config, data_dir);
    keep_generated_key(start);
    // Returning a member would copy it; the move hands over the string itself.
    return std::move(start.key);
}

}  // namespace vesk_core::crypto
