// Labels (bodies, patch semantics, error wrapping), label statistics in the background,
// threads and the vacation responder against the fake Gmail.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "mail_fixture.hpp"
#include "vesk_core/cache/cache_service.hpp"
#include "vesk_core/crypto/encoding.hpp"
#include "vesk_server_plugins/google_mail/helper/auto_reply.hpp"
#include "vesk_server_plugins/google_mail/helper/labels.hpp"
#include "vesk_server_plugins/google_mail/helper/threads.hpp"

namespace mail_labels_test {

using mail_test::kAda;
using mail_test::raised;
using vesk_core::Json;
namespace helper = vesk_server_plugins::google_mail::helper;
namespace model = vesk_server_plugins::handler::model;
namespace rq = vesk_server_plugins::google_mail::requests;
namespace services = vesk_server_plugins::google_mail::services;

class LabelOperations : public mail_test::MailFixture {
protected:
    services::GoogleMailLabelsService labels() const { return services::GoogleMailLabelsService(*credentials_); }
};

TEST_F(LabelOperations, CreateBodiesColoursAndDefaults) {
    struct Case {
        const char* name;
        Json request;
        Json sent;
    };
    const std::vector<Case> cases{
        {"defaults, no colour", Json{{"name", "A"}},
         Json{{"name", "A"}, {"labelListVisibility", "labelShow"}, {"messageListVisibility", "show"}, {"type", "user"}}},
        {"colours lower-cased", Json{{"name", "B"}, {"bgcolor", "#FB4C2F"}, {"textcolor", "#FFFFFF"}},
         Json{{"name", "B"}, {"labelListVisibility", "labelShow"}, {"messageListVisibility", "show"}, {"type", "user"},
              {"color", {{"backgroundColor", "#fb4c2f"}, {"textColor", "#ffffff"}}}}},
        {"one colour keeps a null beside it", Json{{"name", "C"}, {"bgcolor", "#000000"}},
         Json{{"name", "C"}, {"labelListVisibility", "labelShow"}, {"messageListVisibility", "show"}, {"type", "user"},
              {"color", {{"backgroundColor", "#000000"}, {"textColor", nullptr}}}}},
    };
    for (const auto& c : cases) {
        const Json created = helper::create_labels(model::parse<rq::CreateLabelsRequest>(c.request), labels());
        EXPECT_EQ(Json::parse(last_gmail_request().body), c.sent) << c.name;
        EXPECT_EQ(created.at("name"), c.request.at("name")) << c.name;
    }
    // create lets Gmail's refusal through unchanged.
    try {
        (void)helper::create_labels(model::parse<rq::CreateLabelsRequest>(Json{{"name", "a"}}), labels());
        ADD_FAILURE() << "a duplicate name";
    } catch (const vesk_server_plugins::google::oauth::GoogleApiError& error) {
        EXPECT_EQ(error.google_status(), 409);
    }
}

TEST_F(LabelOperations, ModifyPatchesOnlyWhatTheCallerGave) {
    const std::string id = gmail().add_label(kAda, Json{{"name", "Hidden"}, {"labelListVisibility", "labelHide"},
                                                        {"messageListVisibility", "hide"}});
    const Json renamed =
        helper::modify_labels(model::parse<rq::ModifyLabelsRequest>(Json{{"label_id", id}, {"name", "Renamed"}}), labels());
    EXPECT_EQ(last_gmail_request().method, "PATCH");
    EXPECT_EQ(Json::parse(last_gmail_request().body), (Json{{"name", "Renamed"}}));
    EXPECT_EQ(renamed.at("labelListVisibility"), "labelHide");  // renaming does not show it again
    EXPECT_EQ(gmail().label(kAda, id)->at("messageListVisibility"), "hide");

    google_.clear_requests();
    EXPECT_EQ(raised([&] {
                  helper::modify_labels(model::parse<rq::ModifyLabelsRequest>(Json{{"label_id", id}, {"name", nullptr}}),
                                        labels());
              }).message,
              "No valid fields provided for update.");
    EXPECT_EQ(raised([&] { helper::modify_labels(model::parse<rq::ModifyLabelsRequest>(Json{{"label_id", id}}), labels()); })
                  .message,
              "No valid fields provided for update.");
    EXPECT_TRUE(gmail_calls().empty());

    const auto refused = raised([&] {
        helper::modify_labels(model::parse<rq::ModifyLabelsRequest>(Json{{"label_id", "Label_x"}, {"type", "user"}}),
                              labels());
    });
    EXPECT_EQ(refused.message.rfind("An error occurred", 0), std::string::npos);  // bare: Gmail's text alone
    EXPECT_EQ(refused.gmail_status, 404);
}

TEST_F(LabelOperations, ReadListAndDeleteWrapTheirErrors) {
    const std::string id = gmail().add_label(kAda, Json{{"name", "Work"}});
    gmail().add_message(kAda, plain_mail("a"), {id, "UNREAD"});
    rq::GetLabelDetailsRequest get;
    get.label_id = id;
    const Json details = helper::get_label_details(get, labels());
    EXPECT_EQ(details.at("messagesTotal"), 1);
    EXPECT_EQ(details.at("messagesUnread"), 1);
    EXPECT_GE(helper::list_labels(labels()).at("labels").size(), 9u);
    rq::DeleteLabelRequest remove;
    remove.label_id = id;
    EXPECT_EQ(helper::delete_labels(remove, labels()), (Json{{"status", "success"}, {"message", "Label " + id + " deleted."}}));
    const auto again = raised([&] { helper::delete_labels(remove, labels()); });
    EXPECT_EQ(again.message.rfind("An error occurred: ", 0), 0u);
    EXPECT_EQ(again.gmail_status, 404);
    EXPECT_EQ(raised([&] { helper::get_label_details(get, labels()); }).gmail_status, 404);
    get.label_id = std::nullopt;
    EXPECT_EQ(raised([&] { helper::get_label_details(get, labels()); }).message, "An error occurred: label_id is required.");
}

class LabelStatistics : public mail_test::MailFixture {
protected:
    helper::LabelStatsConfig config(vesk_core::http::BackgroundTasks& tasks, const std::string& user = "user-1") {
        return helper::LabelStatsConfig{credentials_, helper::LabelStatsContext{user}, tasks, cache_};
    }
    std::shared_ptr<vesk_core::cache::CacheService> cache_ = vesk_core::cache::CacheService::in_memory();
    const Json processing_{{"message", "Label statistics are being processed in the background."}};
};

TEST_F(LabelStatistics, FirstRequestMarksSchedulesOnceAndTheRunStoresEveryLabel) {
    const std::string work = gmail().add_label(kAda, Json{{"name", "Work"}, {"color", {{"backgroundColor", "#000000"},
                                                                                         {"textColor", "#ffffff"}}}});
    gmail().add_message(kAda, plain_mail("a"), {"INBOX", "UNREAD", work});
    gmail().add_message(kAda, plain_mail("b"), {"INBOX", work});
    vesk_core::http::BackgroundTasks tasks;
    EXPECT_EQ(helper::handle_label_stats_request(config(tasks)), processing_);
    EXPECT_EQ(cache_->get("mail::label_stats_user-1"), "processing");
    EXPECT_EQ(helper::handle_label_stats_request(config(tasks)), processing_);
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_TRUE(gmail_calls().empty());  // the request never calls Gmail

    auto run = tasks.take();
    vesk_core::http::BackgroundRunner::run_all(run);
    const Json stats = helper::handle_label_stats_request(config(tasks));
    EXPECT_TRUE(tasks.empty());
    ASSERT_EQ(stats.size(), 9u);  // eight system labels, then Work
    EXPECT_EQ(stats.at("0").at("id"), "INBOX");
    EXPECT_EQ(stats.at("0").at("messages_total"), 2);
    EXPECT_EQ(stats.at("0").at("messages_read"), 1);
    EXPECT_EQ(stats.at("0").at("bg_color"), "");
    const Json& own = stats.at("8");
    EXPECT_EQ(own.at("name"), "Work");
    EXPECT_EQ(own.at("threads_unread"), 1);
    EXPECT_EQ(own.at("threads_read"), 1);
    EXPECT_EQ(own.at("text_color"), "#ffffff");
    std::vector<std::string> members;
    for (const auto& [name, value] : own.items()) members.push_back(name);
    EXPECT_EQ(members, (std::vector<std::string>{"id", "name", "type", "label_list_visibility", "message_list_visibility",
                                                 "messages_total", "messages_unread", "messages_read", "threads_total",
                                                 "threads_unread", "threads_read", "bg_color", "text_color"}));
    // Another account's key is its own.
    EXPECT_EQ(helper::handle_label_stats_request(config(tasks, "user-2")), processing_);
}

TEST_F(LabelStatistics, ConcurrentFirstRequestsScheduleExactlyOneRun) {
    constexpr int kThreads = 8;
    std::vector<vesk_core::http::BackgroundTasks> lists(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] { (void)helper::handle_label_stats_request(config(lists[t])); });
    }
    for (auto& thread : threads) thread.join();
    std::size_t scheduled = 0;
    for (const auto& list : lists) scheduled += list.size();
    EXPECT_EQ(scheduled, 1u);
}

TEST_F(LabelStatistics, AFailedRunDropsTheKeyAndAnEmptyValueStartsAfresh) {
    gmail().fail_next("/labels/SENT", 500, "Backend Error");
    vesk_core::http::BackgroundTasks tasks;
    (void)helper::handle_label_stats_request(config(tasks));
    auto run = tasks.take();
    vesk_core::http::BackgroundRunner::run_all(run);
    EXPECT_EQ(cache_->get("mail::label_stats_user-1"), std::nullopt);  // nothing half-stored
    cache_->set("mail::label_stats_user-1", "", 60);
    EXPECT_EQ(helper::handle_label_stats_request(config(tasks)), processing_);
    EXPECT_EQ(tasks.size(), 1u);
    cache_->set("mail::label_stats_user-1", "{}", 60);
    EXPECT_EQ(helper::handle_label_stats_request(config(tasks)), Json::object());
}

class ThreadOperations : public mail_test::MailFixture {
protected:
    services::GoogleMailThreadsService threads() const { return services::GoogleMailThreadsService(*credentials_); }
};

TEST_F(ThreadOperations, ParametersDecodingAndUnwrappedErrors) {
    const std::string first = gmail().add_message(kAda, plain_mail("Plan", "<p>one</p>"), {"INBOX", "UNREAD"});
    gmail().add_message(kAda, plain_mail("Re: Plan", "<p>two</p>"), {"INBOX", "UNREAD"}, first);
    rq::ListThreadsRequest list;
    list.include_spam_trash = false;
    EXPECT_EQ(helper::list_threads(list, threads()).at("threads").size(), 1u);
    EXPECT_EQ(last_gmail_request().path, "/gmail/v1/users/me/threads");
    EXPECT_EQ(last_gmail_request().query, (std::vector<std::pair<std::string, std::string>>{{"includeSpamTrash", "false"}}));
    list.query = " plan ";
    (void)helper::list_threads(list, threads());
    EXPECT_EQ(last_gmail_request().query_param("q"), " plan ");  // blanks kept

    rq::GetThreadDetailsRequest get;
    get.thread_id = first;
    get.format = "";
    get.metadata_headers = std::vector<std::string>{};
    get.decode = true;
    const Json thread = helper::thread_details(get, threads());
    EXPECT_EQ(last_gmail_request().query, (std::vector<std::pair<std::string, std::string>>{{"format", "full"}}));
    ASSERT_EQ(thread.at("messages").size(), 2u);
    EXPECT_EQ(thread.at("messages").at(1).at("payload").at("body").at("data"), "<p>two</p>\n");

    rq::ModifyThreadLabelsRequest modify;
    modify.thread_id = first;
    modify.remove_labels = std::vector<std::string>{"UNREAD"};
    const Json changed = helper::modify_thread(modify, threads());
    EXPECT_EQ(Json::parse(last_gmail_request().body), Json::parse(R"({"addLabelIds":null,"removeLabelIds":["UNREAD"]})"));
    EXPECT_EQ(changed.at("messages").at(1).at("labelIds"), Json::array({"INBOX"}));

    modify.thread_id = "nope";
    EXPECT_THROW((void)helper::modify_thread(modify, threads()), vesk_server_plugins::google::oauth::GoogleApiError);
    get.thread_id = std::nullopt;
    EXPECT_THROW((void)helper::thread_details(get, threads()), vesk_core::ValueError);
}

class AutoReply : public mail_test::MailFixture {
protected:
    AutoReply() {
        const char* zone = std::getenv("TZ");
        saved_zone_ = zone ? std::optional<std::string>(zone) : std::nullopt;
        setenv("TZ", "UTC", 1);
        tzset();
    }
    ~AutoReply() override {
        if (saved_zone_) setenv("TZ", saved_zone_->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }
    services::GoogleMailAutoReplyService service() const { return services::GoogleMailAutoReplyService(*credentials_); }
    std::optional<std::string> saved_zone_;
};

TEST_F(AutoReply, BodiesAndDatesAsLocalMidnights) {
    rq::SetAutoReplySettingsRequest request = model::parse<rq::SetAutoReplySettingsRequest>(Json::object());
    (void)helper::set_auto_reply(request, service());
    EXPECT_EQ(Json::parse(last_gmail_request().body),
              (Json{{"enableAutoReply", false}, {"restrictToContacts", false}, {"restrictToDomain", false}}));
    request.enable_auto_reply = true;
    request.restrict_to_contacts = std::nullopt;
    request.response_subject = "";
    request.start_time = "2023-05-01";
    request.end_time = "2023-5-15";
    const Json stored = helper::set_auto_reply(request, service());
    const Json sent = Json::parse(last_gmail_request().body);
    EXPECT_EQ(sent.at("restrictToContacts"), false);
    EXPECT_EQ(sent.at("responseSubject"), "");
    EXPECT_EQ(sent.at("startTime"), 1682899200000);  // 2023-05-01T00:00Z
    EXPECT_EQ(sent.at("endTime"), 1684195200000);    // 2023-05-16T00:00Z: the 15th is the last day
    EXPECT_EQ(stored.at("endTime"), "1684195200000");
    EXPECT_EQ(services::GoogleMailAutoReplyService(*credentials_).get_auto_reply().at("enableAutoReply"), true);

    google_.clear_requests();
    for (const char* bad : {"2023-02-30", "2023/05/01", "2023-05-01T10:00", "23-05-01", "0000-01-01", "9999-12-31"}) {
        request.start_time = std::nullopt;
        request.end_time = bad;
        EXPECT_EQ(raised([&] { helper::set_auto_reply(request, service()); }).message,
                  "Invalid date format. Please use 'YYYY-MM-DD' format.")
            << bad;
    }
    EXPECT_TRUE(gmail_calls().empty());
    request.end_time = "";
    (void)helper::set_auto_reply(request, service());
    EXPECT_FALSE(Json::parse(last_gmail_request().body).contains("endTime"));
}

}  // namespace mail_labels_test
