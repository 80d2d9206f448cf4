// The folder count handed to a real `vesk worker` process through Redis: the request
// answers at once, the worker walks the folder with the handed-over credential and POSTs
// the result to the callers, and a later request is answered from the shared cache.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "drive_counts_fixture.hpp"
#include "fakes/callback_receiver.hpp"
#include "support/child_processes.hpp"
#include "support/services_env.hpp"
#include "vesk_core/exception.hpp"
#include "vesk_core/redis/redis_client.hpp"
#include "vesk_core/tasks/redis_task_keys.hpp"
#include "vesk_core/tasks/task_app.hpp"
#include "vesk_core/tasks/task_message.hpp"
#include "vesk_server_plugins/common/cache.hpp"
#include "vesk_server_plugins/google_drive/constants/summarize_folder_files.hpp"
#include "vesk_server_plugins/google_drive/helper/summarize_folder_files.hpp"
#include "vesk_server_plugins/google_drive/utils/summarize_folder_files.hpp"

namespace drive_counts_test {

using namespace std::chrono_literals;

TEST_F(DriveCounts, AWorkerProcessCountsTheFolderAndPostsTheResult) {
    std::string redis_url;
    VESK_REQUIRE_SERVICE("VESK_TEST_REDIS_URL", redis_url);
    const std::string prefix = use_redis_task_app(redis_url);

    // Ids of this run only: the Redis database is shared with other tests.
    const std::string top = "top-" + prefix;
    const std::string sub = "sub-" + prefix;
    folder(top, "root");
    file("application/vnd.google-apps.presentation", top);
    folder(sub, top);
    file("text/csv", sub);

    std::map<std::string, std::string> env = google_.settings();
    env["VESK_REDIS_URL"] = redis_url;
    env["VESK_TASK_PREFIX"] = prefix;
    env["VESK_CALLBACK_ALLOWED_NETWORKS"] = "127.0.0.0/8";  // the workers deliver to the loopback receiver
    vesk_test::TempDir logs;
    vesk_test::ChildProcess worker(VESK_BINARY, {"worker", "--concurrency", "2", "--data-dir", data_.path}, env,
                                   logs.str() + "/worker.log");
    ASSERT_TRUE(vesk_test::wait_until([&] { return !app_->ping(1s).empty(); }, 20s)) << "the worker never answered";
    const auto worker_log = [&] {
        std::ifstream in(logs.str() + "/worker.log");
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };

    vesk_test::CallbackReceiver receiver;
    vesk_server_plugins::google_drive::requests::GetFolderTotalFileByTypeSummaryRequest body;
    body.folder_id = top;
    body.callback_urls = std::vector<std::string>{receiver.url("/done")};
    const auto count = [&] {
        return vesk_server_plugins::google_drive::helper::summarize_folder_total_files_by_type(body, *credentials_, cache_);
    };
    const Json processing{{"is_processing", true}, {"folder_id", top}, {"summary", Json::object()}};
    const std::string key = "google_drive_summarize_folder_total_files_" + email_ + "_" + top;

    // A walk that fails (an unreadable listing) removes its marker, and the failure is
    // logged once, by the worker: the next call sends a count of its own.
    google_.answer_hostile_json("/drive/v3/files", "/files", vesk_test::HostileJson::kDeep);
    EXPECT_EQ(count(), processing);
    ASSERT_TRUE(vesk_test::wait_until([&] { return google_.drive().list_calls() > 0 && !cache_->get(key); }, 30s))
        << "the failed walk left its marker; Drive listings: " << google_.drive().list_calls() << "; the worker's log:\n"
        << worker_log();
    ASSERT_TRUE(vesk_test::wait_until([&] { return worker_log().find(" raised ") != std::string::npos; }, 10s));
    const std::string log = worker_log();
    EXPECT_EQ(log.find(" raised ", log.find(" raised ") + 1), std::string::npos) << log;
    EXPECT_EQ(log.find("] retry "), std::string::npos) << log;
    EXPECT_EQ(count(), processing);

    const Json finished{{"folder_id", top}, {"summary", {{"presentations", 1}, {"spreadsheets", 1}}}};
    ASSERT_TRUE(receiver.wait_for(1, 30s, "/done")) << "no callback came; the worker's log:\n" << worker_log();
    EXPECT_EQ(Json::parse(receiver.received("/done")[0].body), finished);

    google_.clear_requests();
    body.callback_urls.reset();
    EXPECT_EQ(count(), finished);
    EXPECT_TRUE(drive_requests().empty());
    for (const auto& id : {top, sub}) {
        cache_->delete_key("google_drive_summarize_folder_total_files_" + email_ + "_" + id);
    }
    cache_->delete_key("google_drive::auth:" + email_);
}

// A count whose message kept killing the workers that took it is given up without a walk,
// and its marker goes with it: the next call starts a count again instead of reading
// "is_processing" until the marker's hour is over.
TEST_F(DriveCounts, AFolderCountGivenUpByTheWorkersLeavesNoMarker) {
    std::string redis_url;
    VESK_REQUIRE_SERVICE("VESK_TEST_REDIS_URL", redis_url);
    const std::string prefix = use_redis_task_app(redis_url);
    const std::string top = "doomed-" + prefix;
    folder(top, "root");
    file("text/csv", top);

    vesk_core::redis::RedisConnection redis(vesk_core::redis::RedisUrl::parse(redis_url), 5s);
    const vesk_core::tasks::RedisTaskKeys keys(prefix);
    redis.command({"XGROUP", "CREATE", keys.stream(), keys.group(), "0", "MKSTREAM"});
    vesk_server_plugins::google_drive::requests::GetFolderTotalFileByTypeSummaryRequest body;
    body.folder_id = top;
    const auto count = [&] {
        return vesk_server_plugins::google_drive::helper::summarize_folder_total_files_by_type(body, *credentials_, cache_);
    };
    const Json processing{{"is_processing", true}, {"folder_id", top}, {"summary", Json::object()}};
    const std::string key = "google_drive_summarize_folder_total_files_" + email_ + "_" + top;
    // A count queued as the route queues it, with its marker, and then taken by ten workers
    // that were killed: delivered ten times, never ended.
    cache_->set(key, vesk_server_plugins::common::serialize_cache_data(Json(std::string(
                         vesk_server_plugins::google_drive::constants::GOOGLE_DRIVE_SUMMARIZE_FOLDER_TOTAL_FILES_PROCESSING_VALUE))),
                vesk_server_plugins::google_drive::constants::GOOGLE_DRIVE_SUMMARIZE_FOLDER_TOTAL_FILES_CACHE_TTL);
    app_->send(vesk_core::tasks::signature(
        std::string(vesk_server_plugins::google_drive::utils::SUMMARIZE_FOLDER_FILES_BY_TYPE_TASK),
        Json::array({top, email_})));
    EXPECT_EQ(count(), processing);
    const auto taken = redis.command(
        {"XREADGROUP", "GROUP", keys.group(), "gone-worker", "COUNT", "1", "STREAMS", keys.stream(), ">"});
    ASSERT_EQ(taken.elements.size(), 1u);
    const std::string entry = taken.elements[0].elements[1].elements[0].elements[0].str;
    redis.command({"XCLAIM", keys.stream(), keys.group(), "gone-worker", "0", entry, "RETRYCOUNT", "10"});
    std::map<std::string, std::string> env = google_.settings();
    env["VESK_REDIS_URL"] = redis_url;
    env["VESK_TASK_PREFIX"] = prefix;
    env["VESK_TASK_VISIBILITY_TIMEOUT"] = "1";
    vesk_test::TempDir logs;
    vesk_test::ChildProcess worker(VESK_BINARY, {"worker", "--data-dir", data_.path}, env, logs.str() + "/worker.log");
    ASSERT_TRUE(vesk_test::wait_until([&] { return !cache_->get(key); }, 30s)) << "the given-up count kept its marker";
    EXPECT_TRUE(drive_requests().empty());

    // The next call counts again, on the worker.
    EXPECT_EQ(count(), processing);
    const Json finished{{"folder_id", top}, {"summary", {{"spreadsheets", 1}}}};
    ASSERT_TRUE(vesk_test::wait_until([&] { return count() == finished; }, 30s));
    cache_->delete_key(key);
    cache_->delete_key("google_drive::auth:" + email_);
}

// On a worker too a folder count has a count's budget (250 requests where a call may make
// 50), and a count stopped there is kept: every later call answers its failure, and Drive
// sees one run's requests however often the caller asks.
TEST_F(DriveCounts, AWorkerKeepsAFolderCountStoppedAtItsBudget) {
    std::string redis_url;
    VESK_REQUIRE_SERVICE("VESK_TEST_REDIS_URL", redis_url);
    const std::string prefix = use_redis_task_app(redis_url);
    const std::string top = "endless-" + prefix;
    folder(top, "root");
    file("text/csv", top);
    std::map<std::string, std::string> env = google_.settings();
    env["VESK_REDIS_URL"] = redis_url;
    env["VESK_TASK_PREFIX"] = prefix;
    env["VESK_MAX_CALL_REQUESTS"] = "50";
    vesk_test::TempDir logs;
    vesk_test::ChildProcess worker(VESK_BINARY, {"worker", "--data-dir", data_.path}, env, logs.str() + "/worker.log");
    ASSERT_TRUE(vesk_test::wait_until([&] { return !app_->ping(1s).empty(); }, 20s)) << "the worker never answered";

    drive().set_endless_pages(vesk_test::FakeDriveStore::EndlessPages::FreshTokens);
    vesk_server_plugins::google_drive::requests::GetFolderTotalFileByTypeSummaryRequest body;
    body.folder_id = top;
    const auto count = [&] {
        return vesk_server_plugins::google_drive::helper::summarize_folder_total_files_by_type(body, *credentials_, cache_);
    };
    const std::string key = "google_drive_summarize_folder_total_files_" + email_ + "_" + top;
    EXPECT_EQ(count(), (Json{{"is_processing", true}, {"folder_id", top}, {"summary", Json::object()}}));
    ASSERT_TRUE(vesk_test::wait_until([&] { return cache_->get(key).value_or("").rfind("failed: ", 0) == 0; }, 30s))
        << "the count kept no failure: " << cache_->get(key).value_or("(none)") << "; the worker's log:\n" << [&] {
               std::ifstream in(logs.str() + "/worker.log");
               return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
           }();
    const std::string detail = cache_->get(key)->substr(8);
    EXPECT_NE(detail.find(" was asked more than 250 times for one call"), std::string::npos) << detail;
    const std::size_t one_run = drive_requests().size();
    EXPECT_GT(one_run, 50u);
    EXPECT_LE(one_run, 250u);
    for (int poll = 0; poll < 5; ++poll) {
        try {
            (void)count();
            ADD_FAILURE() << "a kept failure was not answered";
        } catch (const vesk_core::OutsideAnswerError& error) {
            EXPECT_EQ(error.message(), detail);
        }
    }
    EXPECT_EQ(drive_requests().size(), one_run);
    cache_->delete_key(key);
    cache_->delete_key("google_drive::auth:" + email_);
}

}  // namespace drive_counts_test
