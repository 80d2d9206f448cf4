// The secrets door (vesk_core/redaction/) on the texts it sees: a 1,000-character error text
// with 30 configured secrets known, quoting none of them and quoting all of them; a text of
// the same length full of escapes (%XX, \uXXXX, HTML references) but holding no secret; and a
// call's first log lines, whose search forms the token the call sent.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vesk_core/redaction/call_secrets.hpp"
#include "vesk_core/redaction/known_secrets.hpp"

namespace {

using vesk_core::redaction::CallSecrets;
using vesk_core::redaction::KnownSecrets;

constexpr std::size_t kTextChars = 1000;
constexpr int kConfiguredSecrets = 30;

// Operators' values of the usual shapes: tokens with a prefix, passwords with marks, keys of
// hex and of base64, a few short ones.
std::vector<std::string> configured_values() {
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const char* prefixes[] = {"ghp_", "sk-live-", "xoxb-", "", "AKIA", "pw!", "ya29.", ""};
    const std::size_t lengths[] = {36, 28, 40, 8, 16, 14, 48, 10};
    std::uint32_t state = 12345;
    std::vector<std::string> values;
    for (int i = 0; i < kConfiguredSecrets; ++i) {
        std::string value = prefixes[i % 8];
        while (value.size() < lengths[i % 8]) {
            state = state * 1664525u + 1013904223u;
            value.push_back(alphabet[(state >> 8) % alphabet.size()]);
        }
        values.push_back(std::move(value));
    }
    return values;
}

std::shared_ptr<const KnownSecrets> configured() {
    auto secrets = std::make_shared<KnownSecrets>();
    for (const auto& value : configured_values()) secrets->add(value);
    return secrets;
}

std::string filled_to_length(std::string text, const std::string& filler) {
    while (text.size() < kTextChars) text += filler;
    text.resize(kTextChars);
    return text;
}

// What a service answers when it refuses a call: JSON with a message, a documentation
// address and some detail, no escape in it.
std::string ordinary_text() {
    return filled_to_length(
        R"({"message":"Validation Failed","errors":[{"resource":"Issue","code":"missing_field","field":"title"}],)"
        R"("documentation_url":"https://docs.github.com/rest/issues/issues#create-an-issue","status":"422"} )",
        "The request could not be processed because a required field was missing; see the documentation. ");
}

std::string quoting_every_secret() {
    std::string text = "The service echoed what it was sent:";
    for (const auto& value : configured_values()) text += " key=" + value;
    return filled_to_length(text, " and nothing else");
}

std::string full_of_escapes() {
    return filled_to_length("", "%2Fpath%3Fq%3D1 \\u00e9t\\u00E9 \\ud83d\\ude00 &amp; &#233; &#x2F; &quot;x&quot; ");
}

void hide_each_time(benchmark::State& state, const std::string& text) {
    const CallSecrets secrets(configured());
    for (auto _ : state) {
        auto hidden = secrets.hide(text);
        benchmark::DoNotOptimize(hidden);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_DoorOrdinaryText(benchmark::State& state) { hide_each_time(state, ordinary_text()); }
BENCHMARK(BM_DoorOrdinaryText);

void BM_DoorQuotingThirtySecrets(benchmark::State& state) { hide_each_time(state, quoting_every_secret()); }
BENCHMARK(BM_DoorQuotingThirtySecrets);

void BM_DoorEscapesWithoutSecret(benchmark::State& state) { hide_each_time(state, full_of_escapes()); }
BENCHMARK(BM_DoorEscapesWithoutSecret);

// A tool call of its own: it sends a token, then logs its two lines (each passes the door),
// the first of which forms the token.
void BM_DoorCallsFirstLines(benchmark::State& state) {
    const auto known = configured();
    for (auto _ : state) {
        CallSecrets secrets(known);
        secrets.note("ghp_plantedUserToken0123456789abcdef");
        auto first = secrets.hide("Executing handler github_list_issues with params: ['request']");
        auto second = secrets.hide("Response from handler github_list_issues: {'content': [...], 'isError': False}");
        benchmark::DoNotOptimize(first);
        benchmark::DoNotOptimize(second);
    }
}
BENCHMARK(BM_DoorCallsFirstLines);

}  // namespace

BENCHMARK_MAIN();
