#include "vesk_server_plugins/github/helper/contributions/matching.hpp"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <locale>
#include <map>
#include <set>
#include <unordered_map>

#include "vesk_core/exception.hpp"
#include "vesk_core/log/log.hpp"
#include "vesk_core/log/log_text.hpp"
#include "vesk_server_plugins/github/constant.hpp"
#include "vesk_server_plugins/github/helper/contributions/records.hpp"
#include "vesk_server_plugins/github/http/github_error.hpp"

namespace vesk_server_plugins::github::helper::contributions {

using vesk_core::Json;

namespace {

// UTF-8 to code points; a byte that starts no valid sequence stands for itself.
std::u32string code_points(const std::string& text) {
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        int length = byte < 0x80 ? 1 : (byte >> 5) == 0x6 ? 2 : (byte >> 4) == 0xE ? 3 : (byte >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > text.size()) {
            out.push_back(byte);
            ++i;
            continue;
        }
        char32_t point = length == 1 ? byte : byte & (0x7F >> length);
        bool valid = true;
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next >> 6) != 0x2) valid = false;
            point = (point << 6) | (next & 0x3F);
        }
        if (!valid) {
            out.push_back(byte);
            ++i;
            continue;
        }
        out.push_back(point);
        i += length;
    }
    return out;
}

// Unicode lower case per code point, from the C library's UTF-8 tables.
std::u32string lower(const std::u32string& text) {
    static const std::locale utf8 = [] {
        try {
            return std::locale("C.UTF-8");
        } catch (const std::exception&) {
            return std::locale::classic();
        }
    }();
    const auto& ctype = std::use_facet<std::ctype<wchar_t>>(utf8);
    std::u32string out;
    out.reserve(text.size());
    for (const char32_t c : text) out.push_back(static_cast<char32_t>(ctype.tolower(static_cast<wchar_t>(c))));
    return out;
}

struct Block {
    std::size_t i = 0;
    std::size_t j = 0;
    std::size_t size = 0;
};

class Matcher {
public:
    Matcher(const std::u32string& a, const std::u32string& b) : a_(a), b_(b) {
        for (std::size_t j = 0; j < b_.size(); ++j) b2j_[b_[j]].push_back(j);
        if (b_.size() >= 200) {
            const std::size_t limit = b_.size() / 100 + 1;
            for (auto it = b2j_.begin(); it != b2j_.end();) {
                it = it->second.size() > limit ? b2j_.erase(it) : std::next(it);
            }
        }
    }

    std::size_t matched(std::size_t alo, std::size_t ahi, std::size_t blo, std::size_t bhi) const {
        if (alo >= ahi || blo >= bhi) return 0;
        const Block block = longest(alo, ahi, blo, bhi);
        if (block.size == 0) return 0;
        return block.size + matched(alo, block.i, blo, block.j) +
               matched(block.i + block.size, ahi, block.j + block.size, bhi);
    }

private:
    Block longest(std::size_t alo, std::size_t ahi, std::size_t blo, std::size_t bhi) const {
        Block best{alo, blo, 0};
        std::unordered_map<std::size_t, std::size_t> lengths;
        static const std::vector<std::size_t> nothing;
        for (std::size_t i = alo; i < ahi; ++i) {
            std::unordered_map<std::size_t, std::size_t> next;
            const auto found = b2j_.find(a_[i]);
            for (const std::size_t j : found == b2j_.end() ? nothing : found->second) {
                if (j < blo) continue;
                if (j >= bhi) break;
                const auto previous = j > 0 ? lengths.find(j - 1) : lengths.end();
                const std::size_t k = (previous == lengths.end() ? 0 : previous->second) + 1;
                next[j] = k;
                if (k > best.size) best = Block{i + 1 - k, j + 1 - k, k};
            }
            lengths = std::move(next);
        }
        // Widen over equal characters, the popular ones included.
        while (best.i > alo && best.j > blo && a_[best.i - 1] == b_[best.j - 1]) {
            --best.i;
            --best.j;
            ++best.size;
        }
        while (best.i + best.size < ahi && best.j + best.size < bhi && a_[best.i + best.size] == b_[best.j + best.size]) {
            ++best.size;
        }
        return best;
    }

    const std::u32string& a_;
    const std::u32string& b_;
    std::map<char32_t, std::vector<std::size_t>> b2j_;
};

std::string two_decimals(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

std::optional<std::string> try_direct_user_lookup(const GithubRestClient& client, const std::string& username) {
    auto& log = vesk_core::log::root();
    try {
        const Json user = client.get_user(username);
        return github_text(user, "user", "login");
    } catch (const http::GithubApiError& error) {
        if (error.github_status() == HTTP_NOT_FOUND) {
            log.info("User '{}' not found via direct lookup, trying organization lookup", username);
        } else {
            log.error("Unexpected error in direct user lookup: {}", vesk_core::log::log_text_of(error));
        }
        return std::nullopt;
    }
}

std::optional<std::string> try_organization_lookup(const GithubRestClient& client, const std::string& username) {
    auto& log = vesk_core::log::root();
    try {
        const auto best_matches = find_similar_usernames(client.organization_members(constant::DEFAULT_OWNER), username);
        if (best_matches.empty()) {
            log.warn("No potential matches found for: {}", username);
            return std::nullopt;
        }
        auto matched = evaluate_name_matches(client, best_matches, username);
        if ((!matched || matched->empty()) && best_matches.front().similarity >= SIMILARITY_USERNAME_THRESHOLD) {
            const auto& best = best_matches.front();
            log.info("Using best username match: '{}' \u2192 '{}' (similarity: {})", username, best.login,
                     two_decimals(best.similarity));
            matched = best.login;
        }
        return matched;
    } catch (const vesk_core::OutsideAnswerError&) {
        throw;
    } catch (const std::exception& error) {
        log.error("Error looking up organization: {}", vesk_core::log::log_text_of(error));
        return std::nullopt;
    }
}

}  // namespace

double similarity_ratio(const std::string& first, const std::string& second) {
    const std::u32string a = lower(code_points(first));
    const std::u32string b = lower(code_points(second));
    const std::size_t total = a.size() + b.size();
    if (total == 0) return 1.0;
    const Matcher matcher(a, b);
    return 2.0 * static_cast<double>(matcher.matched(0, a.size(), 0, b.size())) / static_cast<double>(total);
}

std::vector<Candidate> find_similar_usernames(const std::vector<Json>& members, const std::string& username) {
    std::vector<Candidate> best;
    std::size_t processed = 0;
    for (const auto& member : members) {
        ++processed;
        const std::string login = member.is_object() && member.contains("login") && member["login"].is_string()
                                      ? member["login"].get<std::string>()
                                      : std::string();
        if (login.empty()) continue;
        const double similarity = similarity_ratio(username, login);
        if (similarity < SIMILARITY_LOW_THRESHOLD) continue;
        best.push_back(Candidate{login, similarity});
        std::stable_sort(best.begin(), best.end(),
                         [](const Candidate& x, const Candidate& y) { return x.similarity > y.similarity; });
        if (best.size() > MAX_MATCHES) best.pop_back();
    }
    vesk_core::log::root().info("Processed {} total members", processed);
    return best;
}

std::optional<std::string> evaluate_name_matches(const GithubRestClient& client, const std::vector<Candidate>& best_matches,
                                                 const std::string& username) {
    auto& log = vesk_core::log::root();
    for (const auto& candidate : best_matches) {
        try {
            const Json user = client.get_user(candidate.login);
            const std::string name = user.contains("name") && user["name"].is_string() ? user["name"].get<std::string>() : "";
            if (name.empty()) continue;
            const double similarity = similarity_ratio(username, name);
            log.info("Comparing '{}' with '{}' (user: {}): similarity = {}", username, name, candidate.login,
                     two_decimals(similarity));
            if (similarity >= SIMILARITY_HIGH_THRESHOLD) {
                log.info("High confidence match: '{}' \u2192 '{}' (actual name: '{}', similarity: {})", username,
                         candidate.login, name, two_decimals(similarity));
                return candidate.login;
            }
        } catch (const std::exception&) {
            // One unreadable profile must not end the search.
        }
    }
    return std::nullopt;
}

std::optional<std::string> lookup_user(const GithubRestClient& client, const std::string& username) {
    auto& log = vesk_core::log::root();
    std::optional<std::string> matched;
    try {
        matched = try_direct_user_lookup(client, username);
        if (!matched || matched->empty()) matched = try_organization_lookup(client, username);
    } catch (const vesk_core::OutsideAnswerError&) {
        throw;  // GitHub's answer, not the user, is at fault: no "not found"
    } catch (const std::exception& error) {
        log.error("Error looking up user {}: {}", username, vesk_core::log::log_text_of(error));
    }
    if (!matched || matched->empty()) {
        log.warn("No suitable match found for: {}", username);
        return std::nullopt;
    }
    return matched;
}

std::vector<std::string> get_active_repositories(const GithubRestClient& client, const std::vector<Json>& repos,
                                                 const std::string& github_username,
                                                 const handler::model::DateTime& since,
                                                 const handler::model::DateTime& until) {
    auto& log = vesk_core::log::root();
    std::vector<std::string> names;
    for (const auto& repo : repos) {
        const std::string& full_name = github_text(repo, "repository", "full_name");
        try {
            bool active = client.commit_total(full_name, github_username, since, until) > 0;
            if (!active) {
                const std::string query = "repo:" + full_name + " author:" + github_username + " is:pr created:" +
                                          calendar_date(since) + ".." + calendar_date(until);
                active = client.search_total(query) > 0;
            }
            if (active && std::find(names.begin(), names.end(), full_name) == names.end()) names.push_back(full_name);
        } catch (const vesk_core::OutsideAnswerError&) {
            throw;
        } catch (const std::exception& error) {
            log.warn("Error checking activity in {}: {}", full_name, vesk_core::log::log_text_of(error));
        }
    }
    std::string listed;
    for (const auto& name : names) listed += (listed.empty() ? "'" : ", '") + name + "'";
    log.info("Active repositories for {}: [{}]", github_username, listed);
    return names;
}

}  // namespace vesk_server_plugins::github::helper::contributions
