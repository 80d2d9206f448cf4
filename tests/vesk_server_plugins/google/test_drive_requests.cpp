// The Drive request bodies: field order, defaults, bounds, enumerations, descriptions
// and the validation texts callers see.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vesk_core/exception.hpp"
#include "vesk_server_plugins/google_drive/requests/download.hpp"
#include "vesk_server_plugins/google_drive/requests/files.hpp"
#include "vesk_server_plugins/google_drive/requests/permissions.hpp"

namespace drive_requests_test {

using vesk_core::Json;
namespace model = vesk_server_plugins::handler::model;
namespace rq = vesk_server_plugins::google_drive::requests;

const std::string kRun(13, ' ');

// The messages of a body that fails, or nothing when it passes.
template <class T>
std::vector<std::string> refusals(const Json& body) {
    try {
        (void)model::parse<T>(body);
        return {};
    } catch (const vesk_core::RequestValidationError& error) {
        std::vector<std::string> messages;
        for (const auto& entry : error.errors()) messages.push_back(entry.at("msg").get<std::string>());
        return messages;
    }
}

template <class T>
std::vector<std::string> property_order() {
    std::vector<std::string> names;
    for (const auto& [name, value] : model::json_schema<T>().at("properties").items()) names.push_back(name);
    return names;
}

template <class T>
std::string description_of(const std::string& property) {
    return model::json_schema<T>().at("properties").at(property).at("description").template get<std::string>();
}

TEST(DriveFileRequests, FieldOrderAndRequiredMembers) {
    EXPECT_EQ(property_order<rq::SearchFileRequest>(),
              (std::vector<std::string>{"response_fields", "page_size", "page_token", "query", "order_by", "corpora",
                                        "drive_id", "include_items_from_all_drives", "spaces", "supports_all_drives",
                                        "include_permissions_for_view", "include_labels"}));
    EXPECT_EQ(property_order<rq::CreateFileRequest>(),
              (std::vector<std::string>{"response_fields", "file", "resumeable", "parent_folder_id", "description",
                                        "use_content_as_indexable_text", "ignore_default_visibility",
                                        "keep_revision_forever", "ocr_language", "supports_all_drives",
                                        "include_permissions_for_view", "include_labels"}));
    EXPECT_EQ(property_order<rq::UpdateFileRequest>(),
              (std::vector<std::string>{"response_fields", "id", "file", "resumable", "name", "description",
                                        "add_parents", "remove_parents", "keep_revision_forever", "ocr_language",
                                        "use_content_as_indexable_text", "supports_all_drives",
                                        "include_permissions_for_view", "include_labels"}));
    // The delete and download bodies are plain records: no response_fields.
    EXPECT_EQ(property_order<rq::DeleteFileRequest>(), (std::vector<std::string>{"id", "supports_all_drives"}));
    EXPECT_EQ(property_order<rq::DownloadFileRequest>(),
              (std::vector<std::string>{"id", "export_format", "revision_id", "acknowledge_abuse",
                                        "supports_all_drives"}));
    EXPECT_EQ(model::json_schema<rq::CreateFileRequest>().at("required"), Json::array({"file"}));
    EXPECT_EQ(model::json_schema<rq::CreateFolderRequest>().at("required"), Json::array({"name"}));
    EXPECT_EQ(model::json_schema<rq::UpdateFileRequest>().at("required"), Json::array({"id"}));
    EXPECT_EQ(model::json_schema<rq::GetFolderTotalFileByTypeSummaryRequest>().at("required"),
              Json::array({"folder_id"}));
    EXPECT_EQ(model::json_schema<rq::CreateFileRequest>().at("description"),
              "Create file request model from multipart/form-data.");
}

TEST(DriveFileRequests, DescriptionsKeepTheirRunsOfBlanks) {
    EXPECT_EQ(description_of<rq::SearchFileRequest>("page_size"),
              "The maximum number of files to return per page." + kRun +
                  "Partial or empty result pages are possible even before the end of the files list has been "
                  "reached." +
                  kRun + "Default value is 30." + kRun + "Maximum value is 100.");
    EXPECT_EQ(description_of<rq::SearchFileRequest>("spaces"),
              "A comma-separated list of spaces to query within the corpora.         Supported values are 'drive' "
              "and 'appDataFolder'.");
    EXPECT_EQ(description_of<rq::SearchFileRequest>("order_by").rfind("A comma-separated list of sort keys. Valid "
                                                                      "keys are:" + kRun + "* `createdTime`: ", 0),
              0u);
    // Three fields keep a text of their own beside the shared constants.
    EXPECT_EQ(description_of<rq::GetFileRequest>("supports_all_drives"),
              "Whether the requesting application supports both My Drives and shared drives.");
    EXPECT_EQ(description_of<rq::CopyFileRequest>("supports_all_drives"), rq::PERMISSIONS_FOR_SUPPORT_ALL_DRIVES);
    EXPECT_EQ(description_of<rq::CreateFolderRequest>("include_labels"),
              "A comma-separated list of IDs of labels to include in the labelInfo part of the response.");
    EXPECT_EQ(description_of<rq::UpdateFolderRequest>("include_labels"), rq::PERMISSIONS_FOR_INCLUDE_LABELS);
    EXPECT_EQ(description_of<rq::CopyFileRequest>("ignore_default_visibility"),
              description_of<rq::CreateFileRequest>("ignore_default_visibility"));
    EXPECT_EQ(std::string(rq::PERMISSIONS_FOR_VIEW_DESCRIPTION),
              "Specifies which additional view's permissions to include in the response." + kRun +
                  "Only 'published' is supported.");
    EXPECT_EQ(description_of<rq::DownloadFileRequest>("export_format"),
              "File export format as a filename extension (without dot `.`)." + kRun + "e.g., `pdf`, `md`, `rdt`, etc.");
}

TEST(DriveFileRequests, SearchDefaultsBoundsAndCorpora) {
    const auto plain = model::parse<rq::SearchFileRequest>(Json::object());
    EXPECT_EQ(plain.page_size, 30);
    EXPECT_FALSE(plain.page_token || plain.query || plain.corpora || plain.include_items_from_all_drives ||
                 plain.supports_all_drives);  // optional booleans stay null, not false
    EXPECT_FALSE(model::parse<rq::SearchFileRequest>(Json{{"page_size", nullptr}}).page_size.has_value());

    struct Case {
        Json body;
        bool passes;
    };
    const Case cases[] = {
        {{{"page_size", 1}}, true},          {{{"page_size", 100}}, true},
        {{{"page_size", 0}}, false},         {{{"page_size", 101}}, false},
        {{{"corpora", "allDrives"}}, true},  {{{"corpora", "ALL_DRIVES"}}, false},
        {{{"corpora", "alldrives"}}, false}, {{{"corpora", "drive"}}, true},
    };
    for (const auto& item : cases) {
        EXPECT_EQ(refusals<rq::SearchFileRequest>(item.body).empty(), item.passes) << item.body.dump();
    }
    EXPECT_EQ(model::enum_text(*model::parse<rq::SearchFileRequest>(Json{{"corpora", "allDrives"}}).corpora),
              "allDrives");
    const Json& corpora = model::json_schema<rq::SearchFileRequest>().at("$defs").at("CorporaEnum");
    EXPECT_EQ(corpora.at("enum"), Json::array({"user", "domain", "drive", "allDrives"}));
    EXPECT_EQ(corpora.at("description"), "Enum for corpora.");
}

TEST(DriveFileRequests, PlainBodiesAndCallbackUrls) {
    // Members no field names are ignored: response_fields on a delete, camel-case ids.
    const auto deleted = model::parse<rq::DeleteFileRequest>(Json{{"id", "f1"}, {"response_fields", {"id"}}});
    EXPECT_EQ(deleted.id, "f1");
    EXPECT_FALSE(deleted.supports_all_drives.has_value());
    EXPECT_EQ(refusals<rq::GetFileRequest>(Json{{"fileId", "f1"}}), std::vector<std::string>{"Field required"});
    EXPECT_EQ(refusals<rq::CreateFileRequest>(Json::object()), std::vector<std::string>{"Field required"});
    const auto update = model::parse<rq::UpdateFileRequest>(Json{{"id", "f1"}, {"resumeable", true}});
    EXPECT_FALSE(update.file.has_value());
    EXPECT_FALSE(update.resumable.has_value());  // the create body's spelling is not this body's

    using Summary = rq::GetFolderTotalFileByTypeSummaryRequest;
    const auto empty = model::parse<Summary>(Json{{"folder_id", "d"}, {"callback_urls", Json::array()}});
    ASSERT_TRUE(empty.callback_urls.has_value());
    EXPECT_TRUE(empty.callback_urls->empty());
    EXPECT_TRUE(refusals<Summary>(Json{{"folder_id", "d"}, {"callback_urls", {"https://app.example/done"}}}).empty());
    const auto bad = refusals<Summary>(Json{{"folder_id", "d"}, {"callback_urls", {"file:///etc/passwd"}}});
    ASSERT_EQ(bad.size(), 1u);
    EXPECT_NE(bad[0].find("Callback URL must be an absolute http or https URL"), std::string::npos);
}

TEST(DrivePermissionRequests, SharedFieldsComeRightAfterResponseFields) {
    EXPECT_EQ(property_order<rq::CreatePermissionRequest>(),
              (std::vector<std::string>{"response_fields", "file_id", "supports_all_drives", "use_domain_admin_access",
                                        "role", "type", "email_address", "expiration_time", "allow_file_discovery",
                                        "view", "email_message", "move_to_new_owners_root", "send_notification_email",
                                        "transfer_ownership"}));
    EXPECT_EQ(property_order<rq::ListPermissionRequest>(),
              (std::vector<std::string>{"response_fields", "file_id", "supports_all_drives", "use_domain_admin_access",
                                        "include_permissions_for_view", "page_size", "page_token"}));
    EXPECT_EQ(property_order<rq::DeletePermissionRequest>(),
              (std::vector<std::string>{"file_id", "supports_all_drives", "use_domain_admin_access", "permission_id",
                                        "enforce_expensive_access"}));
    EXPECT_EQ(description_of<rq::DeletePermissionRequest>("file_id"),
              "The ID of the file to which the permission belongs.");
    EXPECT_EQ(model::json_schema<rq::CreatePermissionRequest>().at("required"),
              Json::array({"file_id", "role", "type"}));
    EXPECT_EQ(model::json_schema<rq::UpdatePermissionRequest>().at("required"),
              Json::array({"file_id", "permission_id"}));
    const Json& defs = model::json_schema<rq::CreatePermissionRequest>().at("$defs");
    EXPECT_EQ(defs.at("RoleEnum").at("enum"),
              Json::array({"reader", "commenter", "writer", "fileOrganizer", "organizer", "owner"}));
    EXPECT_EQ(defs.at("RoleEnum").at("description"), "Enum for permission roles.");
    EXPECT_EQ(defs.at("TypeEnum").at("enum"), Json::array({"user", "group", "domain", "anyone"}));
    EXPECT_EQ(description_of<rq::CreatePermissionRequest>("type"),
              "The type of the permission. example: user | group | domain | anyone");
}

TEST(DrivePermissionRequests, ValuesAndTheExpirationCheck) {
    const Json base{{"file_id", "f1"}, {"role", "reader"}, {"type", "anyone"}};
    const auto minimal = model::parse<rq::CreatePermissionRequest>(base);
    EXPECT_FALSE(minimal.email_address || minimal.supports_all_drives || minimal.use_domain_admin_access);
    EXPECT_EQ(minimal.type, rq::TypeEnum::ANYONE);

    const std::string date_refusal =
        "Value error, Invalid date format for expiration_time: Date must be in RFC 3339 format";
    struct Case {
        Json changes;
        std::vector<std::string> expected;  // empty: passes
    };
    const Case cases[] = {
        {{{"role", "fileOrganizer"}}, {}},
        {{{"expiration_time", nullptr}}, {}},
        {{{"expiration_time", ""}}, {}},
        {{{"expiration_time", "2030-01-01T00:00:00Z"}}, {}},
        {{{"expiration_time", "2024-13-01"}}, {date_refusal}},
        {{{"role", "READER"}, {"expiration_time", "2024-13-01"}}, {"x"}},  // the field alone is reported
        {{{"type", "USER"}}, {"x"}},
    };
    for (const auto& item : cases) {
        Json body = base;
        for (const auto& [key, value] : item.changes.items()) body[key] = value;
        const auto got = refusals<rq::CreatePermissionRequest>(body);
        if (item.expected.empty()) {
            EXPECT_TRUE(got.empty()) << body.dump();
        } else if (item.expected[0] == "x") {
            ASSERT_EQ(got.size(), 1u) << body.dump();
            EXPECT_EQ(got[0].find("Invalid date format"), std::string::npos);
        } else {
            EXPECT_EQ(got, item.expected) << body.dump();
        }
    }
    EXPECT_EQ(model::parse<rq::CreatePermissionRequest>(Json{{"file_id", "f"}, {"role", "reader"}, {"type", "user"},
                                                             {"expiration_time", ""}})
                  .expiration_time,
              "");
    EXPECT_EQ(refusals<rq::UpdatePermissionRequest>(
                  Json{{"file_id", "f"}, {"permission_id", "p"}, {"expiration_time", "2024-13-01"}}),
              std::vector<std::string>{date_refusal});
    EXPECT_TRUE(refusals<rq::UpdatePermissionRequest>(Json{{"file_id", "f"}, {"permission_id", "p"}}).empty());
    // The list body bounds nothing: Drive judges the page size.
    for (const int size : {0, -1, 101}) {
        EXPECT_TRUE(refusals<rq::ListPermissionRequest>(Json{{"file_id", "f"}, {"page_size", size}}).empty());
    }
    EXPECT_EQ(refusals<rq::GetPermissionRequest>(Json{{"fileId", "f"}, {"permission_id", "p"}}),
              std::vector<std::string>{"Field required"});
    EXPECT_TRUE(refusals<rq::DeletePermissionRequest>(
                    Json{{"file_id", "f"}, {"permission_id", "p"}, {"response_fields", {"id"}}})
                    .empty());
}

}  // namespace drive_requests_test
