#pragma once
// Release entities: a repository's release with its assets, its author and its
// reactions, validated as a whole ("+1"/"-1" are the reaction counts' keys).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_server_plugins/handler/model/model.hpp"

namespace vesk_server_plugins::github::entities {

#define VESK_GITHUB_F(TYPE, MEMBER) handler::model::field(&TYPE::MEMBER, #MEMBER)

struct ReleaseReaction {
    std::string url;
    std::int64_t total_count = 0, plus_one = 0, minus_one = 0, laugh = 0, confused = 0, heart = 0, hooray = 0,
                 eyes = 0, rocket = 0;
    static constexpr const char* model_description = "Release reaction.";
    static constexpr auto fields = handler::model::fields(
        VESK_GITHUB_F(ReleaseReaction, url), VESK_GITHUB_F(ReleaseReaction, total_count),
        VESK_GITHUB_F(ReleaseReaction, plus_one).alias("+1"), VESK_GITHUB_F(ReleaseReaction, minus_one).alias("-1"),
        VESK_GITHUB_F(ReleaseReaction, laugh), VESK_GITHUB_F(ReleaseReaction, confused),
        VESK_GITHUB_F(ReleaseReaction, heart), VESK_GITHUB_F(ReleaseReaction, hooray),
        VESK_GITHUB_F(ReleaseReaction, eyes), VESK_GITHUB_F(ReleaseReaction, rocket));
    static ReleaseReaction from_dict(const vesk_core::Json& data);
};

struct ReleaseAssetUploader {
    std::string login;
    std::int64_t id = 0;
    std::string node_id, avatar_url, gravatar_id, url, html_url, followers_url, following_url, gists_url, starred_url,
        subscriptions_url, organizations_url, repos_url, events_url, received_events_url, type;
    bool site_admin = false;
    static constexpr const char* model_description = "Release asset uploader.";
    static constexpr auto fields = handler::model::fields(
        VESK_GITHUB_F(ReleaseAssetUploader, login), VESK_GITHUB_F(ReleaseAssetUploader, id),
        VESK_GITHUB_F(ReleaseAssetUploader, node_id), VESK_GITHUB_F(ReleaseAssetUploader, avatar_url),
        VESK_GITHUB_F(ReleaseAssetUploader, gravatar_id), VESK_GITHUB_F(ReleaseAssetUploader, url),
        VESK_GITHUB_F(ReleaseAssetUploader, html_url), VESK_GITHUB_F(ReleaseAssetUploader, followers_url),
        VESK_GITHUB_F(ReleaseAssetUploader, following_url), VESK_GITHUB_F(ReleaseAssetUploader, gists_url),
        VESK_GITHUB_F(ReleaseAssetUploader, starred_url), VESK_GITHUB_F(ReleaseAssetUploader, subscriptions_url),
        VESK_GITHUB_F(ReleaseAssetUploader, organizations_url), VESK_GITHUB_F(ReleaseAssetUploader, repos_url),
        VESK_GITHUB_F(ReleaseAssetUploader, events_url), VESK_GITHUB_F(ReleaseAssetUploader, received_events_url),
        VESK_GITHUB_F(ReleaseAssetUploader, type), VESK_GITHUB_F(ReleaseAssetUploader, site_admin));
    static ReleaseAssetUploader from_dict(const vesk_core::Json& data);
};

struct ReleaseAsset {
    std::string url, browser_download_url;
    std::int64_t id = 0;
    std::string node_id, name;
    std::optional<std::string> label;
    std::string state, content_type;
    std::int64_t size = 0, download_count = 0;
    handler::model::DateTime created_at, updated_at;
    std::optional<ReleaseAssetUploader> uploader;
    static constexpr const char* model_description = "Release asset.";
    static constexpr auto fields = handler::model::fields(
        VESK_GITHUB_F(ReleaseAsset, url), VESK_GITHUB_F(ReleaseAsset, browser_download_url),
        VESK_GITHUB_F(ReleaseAsset, id), VESK_GITHUB_F(ReleaseAsset, node_id), VESK_GITHUB_F(ReleaseAsset, name),
        VESK_GITHUB_F(ReleaseAsset, label).required(), VESK_GITHUB_F(ReleaseAsset, state),
        VESK_GITHUB_F(ReleaseAsset, content_type), VESK_GITHUB_F(ReleaseAsset, size),
        VESK_GITHUB_F(ReleaseAsset, download_count), VESK_GITHUB_F(ReleaseAsset, created_at),
        VESK_GITHUB_F(ReleaseAsset, updated_at), VESK_GITHUB_F(ReleaseAsset, uploader).required());
    static ReleaseAsset from_dict(const vesk_core::Json& data);
};

struct Release {
    std::string url, html_url, assets_url, upload_url;
    std::optional<std::string> tarball_url, zipball_url;
    std::int64_t id = 0;
    std::string node_id, tag_name, target_commitish;
    std::optional<std::string> name, body;
    bool draft = false, prerelease = false;
    handler::model::DateTime created_at;
    std::optional<handler::model::DateTime> published_at;
    ReleaseAssetUploader author;
    std::vector<ReleaseAsset> assets;
    std::optional<std::string> body_html, body_text;
    std::optional<std::int64_t> mentions_count;
    std::optional<std::string> discussion_url;
    std::optional<ReleaseReaction> reactions;
    static constexpr const char* model_description = "Release Model.";
    static constexpr auto fields = handler::model::fields(
        VESK_GITHUB_F(Release, url), VESK_GITHUB_F(Release, html_url), VESK_GITHUB_F(Release, assets_url),
        VESK_GITHUB_F(Release, upload_url), VESK_GITHUB_F(Release, tarball_url).required(),
        VESK_GITHUB_F(Release, zipball_url).required(), VESK_GITHUB_F(Release, id), VESK_GITHUB_F(Release, node_id),
        VESK_GITHUB_F(Release, tag_name), VESK_GITHUB_F(Release, target_commitish),
        VESK_GITHUB_F(Release, name).required(), VESK_GITHUB_F(Release, body).required(),
        VESK_GITHUB_F(Release, draft), VESK_GITHUB_F(Release, prerelease), VESK_GITHUB_F(Release, created_at),
        VESK_GITHUB_F(Release, published_at).required(), VESK_GITHUB_F(Release, author),
        VESK_GITHUB_F(Release, assets), VESK_GITHUB_F(Release, body_html), VESK_GITHUB_F(Release, body_text),
        VESK_GITHUB_F(Release, mentions_count), VESK_GITHUB_F(Release, discussion_url),
        VESK_GITHUB_F(Release, reactions));
    // The whole map validated (dates with "Z" read as UTC); GithubAnswerError (502)
    // naming the member that fails.
    static Release from_dict(const vesk_core::Json& data);
};

#undef VESK_GITHUB_F

}  // namespace vesk_server_plugins::github::entities
