/*
 * Checks the crypto helpers with known values, round trips and damaged input. Encodings carry keys
 * and sealed text, so they are tested first and then used to build the later cases. Malformed text
 * is reported in two ways: the decoders return an empty optional, while opening a sealed value or
 * reading a key throws.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "vesk_core/crypto/encoding.hpp"
#include "vesk_core/crypto/hash.hpp"
#include "vesk_core/crypto/random.hpp"
#include "vesk_core/crypto/secret_box.hpp"
#include "vesk_core/crypto/secret_key.hpp"
#include "support/temp_dir.hpp"

namespace vesk_core::crypto {
namespace {

TEST(Encoding, RoundTripsAndRejectsMalformedText) {
    // Each row holds the bytes, their padded standard form and their unpadded URL form. In the
    // last, FB FF splits into the 6-bit values 62, 63 and 60, and the first two are the ones the
    // alphabets write differently: +/ against -_.
    const std::tuple<std::string, std::string, std::string> cases[] = {
        {"", "", ""}, {"f", "Zg==", "Zg"}, {"fo", "Zm8=", "Zm8"}, {"foo", "Zm9v", "Zm9v"},
        {"\xFB\xFF", "+/8=", "-_8"},
    };
    for (const auto& [bytes, standard, url] : cases) {
        EXPECT_EQ(base64_encode(bytes), standard);
        EXPECT_EQ(base64url_encode(bytes), url);
        EXPECT_EQ(base64_decode(standard), bytes);
        EXPECT_EQ(base64url_decode(url), bytes);
        EXPECT_EQ(hex_decode(hex_encode(bytes)), bytes);
    }
    // In order: no padding, too little, too much, leftover bits that are not zero, a foreign
    // character, and the URL alphabet. "Zh==" would give the same byte as "Zg==", so accepting it
    // would let one value have two spellings.
    for (const char* bad : {"Zg", "Zg=", "Z===", "Zh==", "Zm9v!", "-_8="}) {
        EXPECT_FALSE(base64_decode(bad)) << bad;
    }
    // An odd number of digits, then characters that are not hex; upper and lower case are both
    // read.
    for (const char* bad : {"abc", "zz", "0g"}) EXPECT_FALSE(hex_decode(bad)) << bad;
    EXPECT_EQ(hex_decode("0aFF"), std::string("\x0a\xff"));
}

TEST(Random, TokensAndUuidsHaveTheirForms) {
    const std::string token = random_token(32);
    EXPECT_EQ(token.size(), 43u);
    EXPECT_EQ(token.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos);
    EXPECT_NE(random_token(32), token);
    const std::string uuid = random_uuid();
    ASSERT_EQ(uuid.size(), 36u);
    // Position 14 holds the version, 4 for a random UUID. Position 19 holds the variant, whose top
    // bits 10 leave only 8, 9, a or b.
    EXPECT_EQ(uuid[14], '4');
    EXPECT_NE(std::string("89ab").find(uuid[19]), std::string::npos);
    for (const std::size_t dash : {8u, 13u, 18u, 23u}) EXPECT_EQ(uuid[dash], '-');
}

TEST(Hash, Sha256AndConstantTimeCompare) {
    EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_TRUE(constant_time_equals("same", "same"));
    EXPECT_FALSE(constant_time_equals("same", "Same"));
    EXPECT_FALSE(constant_time_equals("same", "same!"));
    EXPECT_TRUE(constant_time_equals("", ""));
}

TEST(SecretBox, SealsWithAFreshNonceAndOpensOnlyWithKeyAndPlace) {
    const SecretBox box(std::string(32, 'k'));
    const std::string secret = R"({"access_token": "ya29.secret"})";
    const std::string sealed = box.seal(secret, "integration:1");
    EXPECT_EQ(sealed.rfind("v1:", 0), 0u);
    EXPECT_EQ(sealed.find("ya29"), std::string::npos);
    // Sealing the same text twice differs because of the fresh nonce, so sealed values cannot be
    // compared to tell whether their secrets match.
    EXPECT_NE(box.seal(secret, "integration:1"), sealed);
    EXPECT_EQ(box.open(sealed, "integration:1"), secret);
    EXPECT_EQ(box.open(box.seal("", "x"), "x"), "");

    const SecretBox other(std::string(32, 'j'));
    EXPECT_THROW(other.open(sealed, "integration:1"), DecryptError);
    // The place is authenticated with the text, so a value sealed for one integration does not
    // open as another's, even with the right key.
    EXPECT_THROW(box.open(sealed, "integration:2"), DecryptError);

    // Drops the three characters of "v1:" and flips one bit in the decoded bytes, so the text is
    // still valid base64 and only authentication can refuse it.
    std::string raw = *base64_decode(sealed.substr(3));
    raw[raw.size() / 2] ^= 1;
    EXPECT_THROW(box.open("v1:" + base64_encode(raw), "integration:1"), DecryptError);
    // An unknown version, a body of just three bytes, a body that is not base64, and plain text
    // with no prefix.
    for (const std::string& bad : {std::string("v2:") + sealed.substr(3), std::string("v1:AAAA"), std::string("v1:%%"),
                                  secret}) {
        EXPECT_THROW(box.open(bad, "integration:1"), DecryptError) << bad;
    }
    EXPECT_THROW(SecretBox(std::string(31, 'k')), std::invalid_argument);
}

TEST(SecretKey, ParsesBase64AndHexOfExactly32Bytes) {
    const std::string key = random_bytes(32);
    EXPECT_EQ(parse_secret_key(hex_encode(key)), key);
    EXPECT_EQ(parse_secret_key(base64_encode(key)), key);
    EXPECT_EQ(parse_secret_key(base64url_encode(key)), key);
    EXPECT_THROW(parse_secret_key(base64_encode(random_bytes(31))), std::invalid_argument);
    EXPECT_THROW(parse_secret_key("not a key"), std::invalid_argument);
}

TEST(SecretKey, GeneratesAPrivateKeyFileOnceAndPrefersTheSetting) {
    vesk_test::TempDir dir;
    ConfigService config;
    const std::string data_dir = (dir.path() / "data").string();
    // The data folder does not exist yet: this call makes it and the key file, and the next one
    // must read that key back.
    const std::string first = load_secret_key(config, data_dir);
    EXPECT_EQ(first.size(), 32u);
    EXPECT_EQ(load_secret_key(config, data_dir), first);
    struct stat info {};
    ASSERT_EQ(::stat((dir.path() / "data" / "secret.key").c_str(), &info), 0);
    // The mask drops the file type bits; 0600 lets only the owner read or write the key.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    const std::string configured = random_bytes(32);
    config.set_override("VESK_SECRET_KEY", hex_encode(configured));
    // The setting wins although a key file is already there.
    EXPECT_EQ(load_secret_key(config, data_dir), configured);

    config.set_override("VESK_SECRET_KEY", "c2hvcnQ=");
    try {
        load_secret_key(config, data_dir);
        FAIL() << "a short key was accepted";
    } catch (const std::runtime_error& error) {
        // The error names the setting to correct but does not repeat its value, which may be most
        // of a real key.
        EXPECT_NE(std::string(error.what()).find("VESK_SECRET_KEY"), std::string::npos);
        EXPECT_EQ(std::string(error.what()).find("c2hvcnQ"), std::string::npos);
    }

    // A damaged key file is an error and not a cue to generate a new key, which could not open
    // what the old one had sealed.
    vesk_test::TempDir damaged;
    std::ofstream(damaged.path() / "secret.key") << "garbage\n";
    EXPECT_THROW(load_secret_key(ConfigService(), damaged.str()), std::runtime_error);
}

}  // namespace
}  // namespace vesk_core::crypto

TEST(SecretKey, DerivesOneKeyPerLabel) {
    // RFC 4231, test case 2.
    EXPECT_EQ(vesk_core::crypto::hex_encode(vesk_core::crypto::hmac_sha256("Jefe", "what do ya want for nothing?")),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    // The same key and label must give the same result on each start, or data protected under it
    // would be lost. Different labels give different keys, so one master key can serve several
    // purposes.
    const std::string key(32, '\x07');
    const auto first = vesk_core::crypto::derive_key(key, "purpose one");
    EXPECT_EQ(first.size(), 32u);
    EXPECT_EQ(first, vesk_core::crypto::derive_key(key, "purpose one"));
    EXPECT_NE(first, vesk_core::crypto::derive_key(key, "purpose two"));
    EXPECT_NE(first, key);
    EXPECT_THROW(vesk_core::crypto::derive_key("short", "purpose one"), std::invalid_argument);
}
