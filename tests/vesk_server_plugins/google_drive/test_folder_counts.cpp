// The folder file-type count: the request's roads, the task's walk with its cache
// entries, the callback task and the sealed credential hand-off, on the in-process
// task engine (no worker answers) against the fake Drive.
#include <gtest/gtest.h>

#include "drive_counts_fixture.hpp"
#include "fakes/callback_receiver.hpp"
#include "vesk_core/cache/memory_cache_backend.hpp"
#include "vesk_core/exception.hpp"
#include "vesk_core/tasks/task_app.hpp"
#include "vesk_server_plugins/google_drive/helper/summarize_folder_files.hpp"
#include "vesk_server_plugins/google_drive/tasks/summarize_folder_files_by_type_task.hpp"
#include "vesk_server_plugins/google_drive/utils/auth_hand_off.hpp"

namespace drive_counts_test {

namespace helper = vesk_server_plugins::google_drive::helper;
namespace drive_tasks = vesk_server_plugins::google_drive::tasks;
namespace drive_utils = vesk_server_plugins::google_drive::utils;
using vesk_server_plugins::google_drive::requests::GetFolderTotalFileByTypeSummaryRequest;
using namespace std::chrono_literals;

std::string folder_key(const std::string& folder_id) {
    return std::string("google_drive_summarize_folder_total_files_ada@example.com_") + folder_id;
}

// The constructor sets up the local task app on the cache the fixture holds at that moment. A test
// that puts another cache in place has to call use_local_task_app() again, as the last but two
// does.
class FolderCount : public DriveCounts {
protected:
    FolderCount() { use_local_task_app(); }

    // Enters by the request side, which seals the credential, runs or joins a count and answers.
    // Leaving out the URLs keeps callback_urls unset, which is not the same as passing an empty
    // list.
    Json request(const std::string& folder_id, std::optional<std::vector<std::string>> urls = std::nullopt) {
        GetFolderTotalFileByTypeSummaryRequest body;
        body.folder_id = folder_id;
        body.callback_urls = std::move(urls);
        return helper::summarize_folder_total_files_by_type(body, *credentials_, cache_);
    }
    // The task as a worker runs it, after the request side handed the credential over.
    Json run_count_task(const std::string& folder_id, bool hand_over = true) {
        // Passing false leaves the hand-off entry as the test arranged it: absent, planted by
        // hand, or saved earlier with a token that has since expired.
        if (hand_over) drive_utils::save_auth_hand_off(*cache_, *config_, kAda, *credentials_);
        // apply() runs the task here and gives back its result; an exception thrown by the task
        // reaches the test. The arguments go by position: folder first, then account.
        return app_->apply(vesk_core::tasks::signature(std::string(drive_tasks::SUMMARIZE_FOLDER_FILES_BY_TYPE_TASK),
                                                       Json::array({folder_id, kAda})));
    }
    Json run_callback_task(const std::string& folder_id, const std::vector<std::string>& urls) {
        // The order differs from the count task's: here the account comes first, then the folder,
        // then the URLs.
        return app_->apply(vesk_core::tasks::signature(std::string(drive_tasks::RETURN_FOLDER_SUMMARY_TASK),
                                                       Json::array({kAda, folder_id, urls})));
    }
    // Tells three states apart: no entry gives nullopt, the bare marker gives the string
    // "processing", and anything else is parsed. The marker is not valid JSON, so it has to be
    // caught before the parse, which would throw on it.
    std::optional<Json> stored(const std::string& folder_id) const {
        const auto value = cache_->get(folder_key(folder_id));
        if (!value) return std::nullopt;
        return *value == "processing" ? Json("processing") : Json::parse(*value);
    }
    // The waiting callers' URLs lie in an entry of their own beside the summary, as the text of a
    // JSON array. Absent means that nobody waits.
    std::optional<std::string> callback_list(const std::string& folder_id) const {
        return cache_->get("CALLBACK_URLS:" + folder_key(folder_id));
    }

    vesk_test::CallbackReceiver receiver_;
};

TEST_F(FolderCount, WithoutAWorkerTheRequestCountsTheTreeAndDeliversTheResult) {
    folder("top", "root");
    file("application/vnd.google-apps.document", "top");
    folder("sub", "top");
    file("application/pdf", "sub");
    file("text/plain", "sub");
    folder("empty", "sub");
    file("application/vnd.google-apps.spreadsheet", "top");
    file("application/vnd.google-apps.shortcut", "top");
    // The query asks for files that are not trashed, so this PDF must not show up; if it did,
    // documents would be 4.
    file("application/pdf", "top", Json{{"trashed", true}});

    const Json answer = request("top", std::vector<std::string>{receiver_.url("/done")});
    // Documents are the Google document in "top" plus the PDF and the plain text in "sub", so 1 +
    // 2 = 3. The shortcut falls under others, and the folders themselves are not counted.
    const Json expected{{"folder_id", "top"}, {"summary", {{"documents", 3}, {"spreadsheets", 1}, {"others", 1}}}};
    EXPECT_EQ(answer, expected) << answer.dump();
    // An ASSERT, because the next line indexes the first delivery and must not run when none came.
    ASSERT_TRUE(receiver_.wait_for(1, 5s, "/done"));
    EXPECT_EQ(Json::parse(receiver_.received("/done")[0].body), expected);

    // Every folder walked keeps its own summary; an empty one is stored as such.
    EXPECT_EQ(stored("sub"), (Json{{"documents", 2}}));
    // An empty object differs from a missing entry, for which stored() would give nullopt.
    EXPECT_EQ(stored("empty"), Json::object());
    EXPECT_FALSE(callback_list("top")) << "the request's URLs were served, not saved";

    const auto sent = drive_requests();
    // One listing for each of "top", "sub" and "empty". The trashed file and the plain files cause
    // no call.
    ASSERT_EQ(sent.size(), 3u);
    using Query = std::vector<std::pair<std::string, std::string>>;
    // The whole query is compared as a list of pairs, so the order of the parameters counts as
    // well as their values.
    EXPECT_EQ(sent[0].query, (Query{{"q", "trashed = false and 'top' in parents"},
                                    {"spaces", "drive"},
                                    {"pageSize", "100"},
                                    {"fields", "nextPageToken, kind, incompleteSearch, files(id, mimeType)"}}));
    EXPECT_EQ(sent[1].query_param("q"), "trashed = false and 'sub' in parents");
    EXPECT_EQ(sent[2].query_param("q"), "trashed = false and 'empty' in parents");

    // Asked again within the hour: from the cache, no Drive call.
    google_.clear_requests();
    // The requests were cleared just before, so an empty list afterwards shows that this answer
    // came from the stored summary.
    EXPECT_EQ(request("top"), expected);
    EXPECT_TRUE(drive_requests().empty());
}

TEST_F(FolderCount, StoredSubFolderSummariesAreReusedAndEmptyOnesListedAgain) {
    folder("top", "root");
    folder("known", "top");
    folder("hollow", "top");
    file("application/pdf", "known");  // not listed: the stored summary stands for the hour
    cache_->set(folder_key("known"), R"({"spreadsheets": 7})", 3600);
    cache_->set(folder_key("hollow"), "{}", 3600);
    file("text/csv", "hollow");

    // The 7 stored for "known" and the one CSV in "hollow" make 8. Had "known" been listed, its
    // PDF would have added a documents entry and the 7 would be missing.
    EXPECT_EQ(run_count_task("top"), (Json{{"folder_id", "top"}, {"summary", {{"spreadsheets", 8}}}}));
    const auto sent = drive_requests();
    // The listings are "top" and "hollow". A stored "{}" does not spare a sub-folder its listing,
    // while a summary with counts does.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].query_param("q"), "trashed = false and 'hollow' in parents");
}

TEST_F(FolderCount, FolderIdsWithQuotesAndBackslashesListThatFolderOnly) {
    // The id itself is it's\here, with one quote and one backslash; the second backslash belongs
    // to the C++ literal.
    const std::string odd = "it's\\here";
    folder(odd, "root");
    // A decoy: if the quote were not escaped, the id in the query would end after "it" and point
    // at this folder, whose PDF would then appear in the summary.
    folder("it", "root");
    file("text/csv", odd);
    file("application/pdf", "it");
    EXPECT_EQ(run_count_task(odd)["summary"], (Json{{"spreadsheets", 1}}));
    // In the query the quote becomes \' and the backslash becomes \\, so Drive reads one quoted
    // id. The literal here doubles each backslash once more.
    EXPECT_EQ(drive_requests().at(0).query_param("q"), "trashed = false and 'it\\'s\\\\here' in parents");
}

TEST_F(FolderCount, ARunningCountCollectsTheCallersUrls) {
    // Only the marker is planted and no count is running, so the answers below depend on this
    // entry alone.
    cache_->set(folder_key("busy"), "processing", 3600);
    const Json processing{{"is_processing", true}, {"folder_id", "busy"}, {"summary", Json::object()}};
    EXPECT_EQ(request("busy"), processing);
    // A caller without URLs gets the same answer but leaves no list behind.
    EXPECT_FALSE(callback_list("busy"));
    EXPECT_EQ(request("busy", std::vector<std::string>{receiver_.url("/a"), receiver_.url("/b")}), processing);
    // "/b" is sent a second time on purpose: the merged list keeps it once and in its first place,
    // giving a, b, c.
    EXPECT_EQ(request("busy", std::vector<std::string>{receiver_.url("/b"), receiver_.url("/c")}), processing);
    EXPECT_EQ(Json::parse(*callback_list("busy")),
              (Json{receiver_.url("/a"), receiver_.url("/b"), receiver_.url("/c")}));
    EXPECT_TRUE(drive_requests().empty());

    // When the walk of that folder ends, its list goes to one callback task.
    folder("busy", "root");
    file("application/pdf", "busy");
    // The task counts its own folder in spite of the marker on it. The marker turns away requests,
    // not the task that was started for them.
    run_count_task("busy");
    // The list is taken out of the cache when it is handed to the callback task, so a later count
    // would not deliver to these callers again.
    EXPECT_FALSE(callback_list("busy"));
    for (const char* path : {"/a", "/b", "/c"}) {
        ASSERT_TRUE(receiver_.wait_for(1, 5s, path)) << path;
        EXPECT_EQ(Json::parse(receiver_.received(path)[0].body),
                  (Json{{"folder_id", "busy"}, {"summary", {{"documents", 1}}}}));
    }
}

TEST_F(FolderCount, AFailureRemovesTheEntriesOfItsPathAndFailsTheRequest) {
    folder("top", "root");
    folder("done", "top");
    file("application/pdf", "done");
    folder("mid", "top");
    folder("deep", "mid");
    // Listings: top, done, mid, then deep fails.
    drive().fail_after(3, 503, R"({"error": {"code": 503, "message": "Backend Error"}})");
    try {
        request("top", std::vector<std::string>{receiver_.url("/never")});
        FAIL() << "the request should fail";
    } catch (const vesk_core::VeskException& error) {
        // Drive's 503 reaches the caller as 502, the status for a failure of the outside service.
        EXPECT_EQ(error.status_code(), 502);
    }
    // These three were unfinished, each waiting for the one below it. A marker left behind would
    // make later requests wait for a count that has already ended.
    for (const char* id : {"top", "mid", "deep"}) EXPECT_FALSE(stored(id)) << id;
    // "done" was complete before the failure, so its summary stays and can serve the next count.
    EXPECT_EQ(stored("done"), (Json{{"documents", 1}}));
    // That nothing arrives can be checked only after giving a stray delivery time to come in.
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(receiver_.received().empty());
}

TEST_F(FolderCount, TheHandOffHoldsOnlyCipherTextBoundToItsAccount) {
    folder("top", "root");
    // The request seals the credential on its way even though no worker is there to open it.
    request("top");
    const auto sealed = cache_->get("google_drive::auth:ada@example.com");
    ASSERT_TRUE(sealed);
    // Both tokens are searched for in the stored text; finding either would mean the entry holds
    // it in the clear.
    EXPECT_EQ(sealed->find(tokens_.access_token), std::string::npos);
    EXPECT_EQ(sealed->find(tokens_.refresh_token), std::string::npos);
    const Json opened = Json::parse(drive_utils::load_auth_hand_off(*cache_, *config_, kAda));
    EXPECT_EQ(opened["token"], tokens_.access_token);
    EXPECT_EQ(opened["refresh_token"], tokens_.refresh_token);
    // The opened credential brings back both tokens but leaves out the client secret, so that
    // secret does not travel through the cache.
    EXPECT_EQ(opened.dump().find(vesk_test::FakeGoogleServer::kClientSecret), std::string::npos);

    // Copied under another account's key, or opened with another server's key, it stays shut.
    cache_->set("google_drive::auth:grace@example.com", *sealed, 60);
    EXPECT_THROW(drive_utils::load_auth_hand_off(*cache_, *config_, "grace@example.com"),
                 drive_utils::CredentialHandOffError);
    DataFolder other;
    vesk_core::ConfigService other_server;
    // Another data folder makes this a server with another key, although cache, entry and account
    // are the same.
    other_server.set_override("VESK_DATA_DIR", other.path);
    EXPECT_THROW(drive_utils::load_auth_hand_off(*cache_, other_server, kAda), drive_utils::CredentialHandOffError);
}

TEST_F(FolderCount, AMissingOrForeignHandOffFailsTheWalkAndClearsItsMarkers) {
    folder("top", "root");
    folder("sub", "top");
    EXPECT_THROW(run_count_task("top", false), drive_utils::CredentialHandOffError);
    EXPECT_FALSE(stored("top"));

    // The planted entry stays in place because the next run is told not to hand a credential over,
    // which would overwrite it.
    cache_->set("google_drive::auth:ada@example.com", "v1:bm90IGEgc2VhbGVkIHZhbHVl", 60);
    EXPECT_THROW(run_count_task("top", false), drive_utils::CredentialHandOffError);
    EXPECT_FALSE(stored("top"));
    // Covers both runs: the walk fails on the credential before it asks Drive for anything.
    EXPECT_TRUE(drive_requests().empty());
}

TEST_F(FolderCount, TheCallbackTaskPostsOnlyAStoredSummary) {
    const std::vector<std::string> urls{receiver_.url("/cb")};
    // With no entry the task returns an error result rather than throwing, and posts nothing.
    EXPECT_EQ(run_callback_task("gone", urls),
              (Json{{"folder_id", "gone"}, {"error", "No cached result found"}, {"status", "error"}}));

    // A new count of the folder began after the delivery was queued: its callers wait for it.
    cache_->set(folder_key("again"), "processing", 3600);
    // Finding the marker, the task puts its URLs on the folder's waiting list, so the running
    // count will deliver to them.
    run_callback_task("again", urls);
    EXPECT_EQ(Json::parse(*callback_list("again")), Json(urls));

    cache_->set(folder_key("ready"), R"({"documents": 2})", 3600);
    EXPECT_EQ(run_callback_task("ready", urls), (Json{{"folder_id", "ready"}, {"summary", {{"documents", 2}}}}));
    ASSERT_TRUE(receiver_.wait_for(1, 5s, "/cb"));
    std::this_thread::sleep_for(200ms);
    // The three runs share one URL, so a single post shows that the first two delivered nothing.
    // The pause before it gives a wrong extra post time to arrive.
    ASSERT_EQ(receiver_.received("/cb").size(), 1u);
    EXPECT_EQ(Json::parse(receiver_.received("/cb")[0].body), (Json{{"folder_id", "ready"}, {"summary", {{"documents", 2}}}}));
}

TEST_F(FolderCount, TheWaitForAnotherCountsSubFolderIsBounded) {
    const std::string key = folder_key("shared");
    cache_->set(key, "processing", 3600);
    const auto start = std::chrono::steady_clock::now();
    // Five tries 20 ms apart make the 100 ms checked below; after that the wait gives up with no
    // summary.
    EXPECT_FALSE(drive_tasks::read_folder_summary_waiting(*cache_, key, 5, 20ms));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms);

    std::thread other_count([&] {
        std::this_thread::sleep_for(50ms);
        cache_->set(key, R"({"others": 4})", 3600);
    });
    // Fifty tries of 20 ms allow about one second, while the other thread stores its summary after
    // some 50 ms, so the wait ends early with it.
    EXPECT_EQ(drive_tasks::read_folder_summary_waiting(*cache_, key, 50, 20ms), (Json{{"others", 4}}));
    // The thread uses key and cache_ by reference and must be joined before it is destroyed, or
    // the program would terminate.
    other_count.join();
    cache_->delete_key(key);
    // With a pause of 10 s, waiting for all five tries would hold the test for 50 s; a missing
    // entry has to end the wait at once.
    EXPECT_FALSE(drive_tasks::read_folder_summary_waiting(*cache_, key, 5, 10s)) << "an absent entry is not waited for";
}

// A cache in which another count of one folder starts the moment ours stores its summary.
class AnotherCountStarts : public vesk_core::cache::MemoryCacheBackend {
public:
    explicit AnotherCountStarts(std::string key) : key_(std::move(key)) {}
    void set(const std::string& key, const std::string& value, vesk_core::cache::Ttl ttl) override {
        // For the watched key a summary such as {"documents": 1} is replaced by "processing",
        // while the marker itself and other keys pass unchanged. The base class is named because a
        // plain call to set would call this method again.
        MemoryCacheBackend::set(key, key == key_ && value != "processing" ? "processing" : value, ttl);
    }

private:
    std::string key_;
};

TEST_F(FolderCount, AnotherCountsMarkerAfterTheRunIsNoSummary) {
    cache_ = std::make_shared<vesk_core::cache::CacheService>(std::make_shared<AnotherCountStarts>(folder_key("top")));
    // The constructor set the task app up with the earlier cache; without this second call the
    // task and the request would not share the new one.
    use_local_task_app();
    folder("top", "root");
    file("application/pdf", "top");
    // The count did run, but what the request reads back is the marker, so it answers as for a
    // running count and saves the URL for that count to serve.
    EXPECT_EQ(request("top", std::vector<std::string>{receiver_.url("/later")}),
              (Json{{"is_processing", true}, {"folder_id", "top"}, {"summary", Json::object()}}));
    EXPECT_EQ(Json::parse(*callback_list("top")), Json{receiver_.url("/later")});
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(receiver_.received().empty()) << "the marker is never delivered as a summary";
}

TEST_F(FolderCount, AnAccountWithoutAnAddressIsRefusedBeforeTheCache) {
    // The profile now has an id but no e-mail address, and the address is what the cache keys are
    // built from.
    google_.set_userinfo(kAda, Json{{"id", "1001"}});
    try {
        request("top");
        FAIL();
    } catch (const vesk_core::VeskException& error) {
        EXPECT_EQ(error.status_code(), 502);
        EXPECT_EQ(error.message(), "Google did not return the account's e-mail address");
    }
    // With an empty address the key would end right after the colon, and accounts without one
    // would share a single hand-off entry.
    EXPECT_FALSE(cache_->get("google_drive::auth:"));
    GetFolderTotalFileByTypeSummaryRequest body;
    body.folder_id = "top";
    EXPECT_THROW(helper::summarize_folder_total_files_by_type(body, *credentials_, nullptr), vesk_core::ValueError);
}

TEST_F(FolderCount, AWalkRenewsAnExpiredTokenOnceForAllItsFolders) {
    folder("top", "root");
    for (int i = 0; i < 200; ++i) {
        const auto sub = folder("sub" + std::to_string(i), "top");
        file("application/pdf", sub);
    }
    // Saved before the tokens expire, so the walk opens a credential whose access token is refused
    // at its first use.
    drive_utils::save_auth_hand_off(*cache_, *config_, kAda, *credentials_);
    google_.expire_access_tokens();
    google_.clear_requests();

    EXPECT_EQ(run_count_task("top", false)["summary"], (Json{{"documents", 200}}));
    // The renewed token has to be carried through the whole walk. Renewing for each folder would
    // show up here as 201 grants, one for "top" and one for each sub-folder.
    EXPECT_EQ(refresh_grants(), 1u);
    // Two pages of the top folder, one listing per sub-folder, and the one call refused
    // before the renewal.
    EXPECT_EQ(drive_requests().size(), 203u);
}

}  // namespace drive_counts_test
