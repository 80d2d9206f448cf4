// The recent files: the threshold text, both listings merged and sorted, and where a
// listing stops.
#include <gtest/gtest.h>

#include <chrono>

#include "drive_host.hpp"
#include "vesk_server_plugins/google_drive/helper/recent_files.hpp"

namespace drive_test {

using std::chrono::hours;
using std::chrono::microseconds;
using std::chrono::system_clock;
using vesk_server_plugins::google_drive::helper::yesterday_threshold;

// The fraction appears only when the time has one: a whole second ends in plain "Z", while 120
// microseconds is padded to six digits as ".000120".
TEST(RecentFilesThreshold, IsUtcTwentyFourHoursBackWithMicrosecondsOnlyWhenSet) {
    const auto noon = system_clock::from_time_t(1'700'000'000);  // 2023-11-14T22:13:20Z
    EXPECT_EQ(yesterday_threshold(noon), "2023-11-13T22:13:20Z");
    EXPECT_EQ(yesterday_threshold(noon + microseconds(120)), "2023-11-13T22:13:20.000120Z");
    EXPECT_EQ(yesterday_threshold(noon + microseconds(999'999)), "2023-11-13T22:13:20.999999Z");
}

// A Drive time `hours_ago` before now.
std::string ago(double hours_ago) {
    // The threshold function takes 24 hours off whatever it is given, so adding 24 hours first
    // cancels that and leaves now minus the offset, in the text format the helper itself writes.
    // ago(3) passes now + 21 h and gets back now - 3 h. The cast turns fractional hours into whole
    // microseconds.
    const auto offset = std::chrono::duration_cast<microseconds>(std::chrono::duration<double, std::ratio<3600>>(hours_ago));
    return yesterday_threshold(system_clock::now() + hours(24) - offset);
}

class RecentFiles : public ::testing::Test {
protected:
    // EXPECT rather than ASSERT, because a fatal assertion returns from the function and cannot be
    // used in a constructor. A failed link is reported, but the test body still runs.
    RecentFiles() { EXPECT_EQ(host.link(), 307); }

    // Keeps the order of the answer, so comparing the result checks the sorting as well as the
    // selection.
    std::vector<std::string> names(const Answer& answer) const {
        std::vector<std::string> out;
        for (const auto& file : answer.body["data"]) out.push_back(file["name"].get<std::string>());
        return out;
    }

    DriveHost host;
};

// Each file's later time decides its place: "both" at 1 h, "viewed" at 2 h, "edited" at 3 h.
// "both" qualifies in the two listings yet must come out once.
TEST_F(RecentFiles, MergesBothListingsNewestFirstByTheLaterTime) {
    auto& drive = host.drive();
    drive.add_file(Json{{"name", "edited"}, {"modifiedByMeTime", ago(3)}, {"viewedByMeTime", ago(30)}});
    drive.add_file(Json{{"name", "both"}, {"modifiedByMeTime", ago(5)}, {"viewedByMeTime", ago(1)}});
    drive.add_file(Json{{"name", "viewed"}, {"modifiedByMeTime", ago(400)}, {"viewedByMeTime", ago(2)}});
    // One hour past the limit by either time, so neither listing may let it in.
    drive.add_file(Json{{"name", "yesterday"}, {"modifiedByMeTime", ago(25)}, {"viewedByMeTime", ago(25)}});
    // This file and the folder below are an hour old and would rank near the top if the query's
    // filter were lost.
    drive.add_file(Json{{"name", "trashed"}, {"modifiedByMeTime", ago(1)}, {"trashed", true}});
    drive.add_file(Json{{"name", "folder"}, {"mimeType", FakeDriveStore::kFolderMime}, {"modifiedByMeTime", ago(1)}});
    host.google.clear_requests();

    const auto answer = host.post("/list_recent_files_from_yesterday");
    ASSERT_EQ(answer.status, 200) << answer.body.dump();
    EXPECT_EQ(names(answer), (std::vector<std::string>{"both", "viewed", "edited"}));
    const auto sent = host.drive_requests();
    // One request per listing, in a fixed order: modified first, viewed second.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].query_param("orderBy"), "modifiedByMeTime desc");
    EXPECT_EQ(sent[1].query_param("orderBy"), "viewedByMeTime desc");
    EXPECT_EQ(sent[0].query_param("q"), "trashed = false and mimeType != 'application/vnd.google-apps.folder'");
    EXPECT_EQ(sent[0].query_param("fields"), "*");
    EXPECT_FALSE(sent[0].has_query_param("pageSize"));

    // response_fields is the body's only effect.
    const auto filtered = host.post("/list_recent_files_from_yesterday", Json{{"response_fields", {"name"}}});
    EXPECT_EQ(filtered.body["data"][0], Json({{"name", "both"}}));
}

// The canned reply serves the first listing. The two files without a usable time are passed over,
// "dated" is taken, and "old" at 48 h stops the loop, so "after-old" is dropped although it is an
// hour old.
TEST_F(RecentFiles, UndatedFilesAreSkippedAndAnOlderDatedFileEndsTheListing) {
    // Drive may list files without the ordering time first; they must not hide the
    // dated files after them.
    host.drive().fail_next(200, Json{{"files", {{{"id", "u1"}, {"name", "undated"}},
                                               {{"id", "u2"}, {"name", "blank"}, {"modifiedByMeTime", ""}},
                                               {{"id", "d1"}, {"name", "dated"}, {"modifiedByMeTime", ago(1)}},
                                               {{"id", "o1"}, {"name", "old"}, {"modifiedByMeTime", ago(48)}},
                                               {{"id", "d2"}, {"name", "after-old"}, {"modifiedByMeTime", ago(1)}}}},
                                    {"nextPageToken", "more"}}
                                   .dump());
    host.google.clear_requests();
    const auto answer = host.post("/list_recent_files_from_yesterday");
    ASSERT_EQ(answer.status, 200) << answer.body.dump();
    EXPECT_EQ(names(answer), (std::vector<std::string>{"dated"}));
    // The older file ended the first listing: its next page was never asked.
    const auto sent = host.drive_requests();
    // The second request is the viewed listing, not page two of the first, so it carries no token
    // even though the reply offered "more".
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_FALSE(sent[1].has_query_param("pageToken"));
}

TEST_F(RecentFiles, AnEmptyDriveAnswersAnEmptyListAfterOneRequestPerListing) {
    host.google.clear_requests();
    const auto answer = host.post("/list_recent_files_from_yesterday");
    ASSERT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body["data"], Json::array());
    // Counted before the tool call below, which sends requests of its own.
    EXPECT_EQ(host.drive_requests().size(), 2u);
    const auto tool = host.mcp_call("google_drive", "google_drive_recent_files", Json{{"request", Json::object()}},
                                    host.key + ":" + host.token);
    EXPECT_EQ(tool["structuredContent"]["data"], Json::array()) << tool.dump();
}

}  // namespace drive_test
