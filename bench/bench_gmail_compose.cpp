// Mail composition: 1,000 messages (bodies 0.1 to 50 KB, ASCII and not; zero to three
// attachments of 1 KB to 2 MB, sizes log-uniform, some names non-ASCII) composed,
// serialised and base64url-encoded as Gmail's "raw" carries them. Reports bytes per
// second of composed mail. gmail_compose.sh runs it beside mailparser parsing the same
// bytes and nodemailer's MailComposer composing the same content.
//
// With VESK_GMAIL_CORPUS_DIR set, the program first writes each composed message there
// (<n>.eml) and manifest.json (what gmail_compose_anchors.mjs rebuilds the content from).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "vesk_core/crypto/encoding.hpp"
#include "vesk_core/helpers/json_types.hpp"
#include "vesk_server_plugins/google_mail/utils/email.hpp"

namespace {

using vesk_core::Json;
namespace mail = vesk_server_plugins::google_mail::utils;

// The same generator as gmail_compose_anchors.mjs (xorshift32), so both sides build one
// corpus.
struct Xorshift {
    // Must start non-zero: shifts and XORs of zero give zero for ever.
    std::uint32_t state;
    std::uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    // Dividing by 2^32 gives a value below 1, since the largest state is 4294967295; the upper
    // ends of the ranges scaled from it are therefore never reached.
    double unit() { return next() / 4294967296.0; }
};

// Contents depend only on seed and size, so the manifest can store those two instead of the bytes.
// The i >> 8 term shifts each block of 256: with seed 1, byte 0 is 31 and byte 256 is 32.
std::string pattern_bytes(std::uint32_t seed, std::size_t size) {
    std::string out(size, '\0');
    for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>((seed * 31 + i * 7 + (i >> 8)) & 255);
    return out;
}

// Appends whole paragraphs until the size in bytes is reached, so a multi-byte character is never
// cut and the result may run over: 100 bytes of ASCII asked for gives two units of 66, or 132.
std::string body_text(std::size_t size, bool ascii) {
    static const std::string kAscii = "<p>The quarterly figures are attached; see the summary below.</p>\n";
    static const std::string kWide = "<p>Grüße aus Köln – die Zahlen für das Quartal, 東京オフィス.</p>\n";
    const std::string& unit = ascii ? kAscii : kWide;
    std::string out;
    while (out.size() < size) out += unit;
    return out;
}

struct Corpus {
    std::vector<mail::EmailMessageFields> messages;
    Json manifest = Json::array();
    // Sum of the serialised messages before base64url, the basis of the reported rate.
    std::size_t composed_bytes = 0;
};

// Built once, on the first call, and shared afterwards. The order of the random draws is part of
// the corpus: body size, attachment count, then size and seed for each attachment. An added or
// moved draw changes everything after it.
const Corpus& corpus() {
    static const Corpus built = [] {
        Corpus c;
        Xorshift random{2463534242u};
        for (int n = 0; n < 1000; ++n) {
            mail::EmailMessageFields fields;
            fields.mail_to = "ada@example.com, bob@example.org";
            fields.mail_from = "me@example.com";
            const bool ascii = n % 2 == 0;
            fields.mail_subject = ascii ? "Report " + std::to_string(n) : "Bericht Nr. " + std::to_string(n) + " – Grüße";
            // Gives 100 to 51199 bytes; a draw of 0.5 gives 25650.
            const auto body_size = static_cast<std::size_t>(100 + random.unit() * (50 * 1024 - 100));
            fields.mail_body = body_text(body_size, ascii);
            Json files = Json::array();
            const int count = static_cast<int>(random.next() % 4);
            for (int f = 0; f < count; ++f) {
                // The exponent is what is uniform, so each doubling from 1 KB to 2 MB is equally
                // likely: a draw of 0 gives 1024 and 0.5 gives 46340.
                const auto size = static_cast<std::size_t>(1024 * std::pow(2048.0, random.unit()));
                const std::uint32_t seed = random.next();
                // The seed also picks the name, so no extra draw is needed: seed 9 is divisible by
                // 3 and odd, giving the "Données-" prefix and ".pdf".
                const std::string name = (seed % 3 == 0 ? "Données-" : "data-") + std::to_string(n) + "-" +
                                         std::to_string(f) + (seed % 2 ? ".pdf" : ".bin");
                fields.mail_attachments.emplace_back(pattern_bytes(seed, size), name, size,
                                                     std::vector<std::pair<std::string, std::string>>{});
                files.push_back(Json{{"name", name}, {"size", size}, {"seed", seed}});
            }
            // The entry copies from fields, so it has to come before the move below. bodySize is
            // the size asked for, not the length body_text returned.
            c.manifest.push_back(Json{{"to", fields.mail_to},
                                      {"from", fields.mail_from},
                                      {"subject", *fields.mail_subject},
                                      {"ascii", ascii},
                                      {"bodySize", body_size},
                                      {"attachments", files}});
            c.messages.push_back(std::move(fields));
        }
        const char* dir = std::getenv("VESK_GMAIL_CORPUS_DIR");
        // This pass composes every message once even when no folder is set, because composed_bytes
        // is needed for the rate.
        for (std::size_t i = 0; i < c.messages.size(); ++i) {
            const std::string bytes = mail::set_email_message(c.messages[i]);
            c.composed_bytes += bytes.size();
            // Binary mode keeps the line ends exactly as composed.
            if (dir) std::ofstream(std::string(dir) + "/" + std::to_string(i) + ".eml", std::ios::binary) << bytes;
        }
        if (dir) std::ofstream(std::string(dir) + "/manifest.json") << c.manifest.dump();
        return c;
    }();
    return built;
}

void BM_ComposeSerialiseEncode(benchmark::State& state) {
    // Fetched before the loop, so building the corpus and writing its files stay out of the time.
    const Corpus& c = corpus();
    std::size_t bytes = 0;
    for (auto _ : state) {
        for (const auto& fields : c.messages) {
            const std::string raw = vesk_core::crypto::base64url_encode_padded(mail::set_email_message(fields));
            benchmark::DoNotOptimize(raw.data());
        }
        // Counts the mail before encoding; the base64url text is about a third longer.
        bytes += c.composed_bytes;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.counters["messages"] = static_cast<double>(c.messages.size());
}
// One iteration is a pass over all 1,000 messages, so the count is fixed at three.
BENCHMARK(BM_ComposeSerialiseEncode)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
