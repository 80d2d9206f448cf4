#pragma once
// The Docs v1 part of the fake Google server, under /v1/documents (the Docs v1 REST
// reference): documents.create, documents.get and documents.batchUpdate.
//
// Each document is a text model of its segments (the body and each footnote), one unit
// per document index: text in UTF-16 code units; a page break, an inline image and a
// footnote reference one unit each; a table laid out as Docs lays a new one out (a
// paragraph mark ahead of it, its start, each row's start, each cell's start and
// paragraph mark, its end). documents.get answers Google's document JSON built from it.
// A batch is applied in order on a copy and kept only when every request passes, as
// Docs applies a batch whole or not at all; a refusal answers Google's error JSON. The
// refusals modelled are those of the Docs reference that a paste can run into: an
// unknown request kind, a style update with an empty field mask, an empty range or one
// outside its segment, a location past its segment's end, an unknown segment.
// "createParagraphBullets" gives each paragraph in its range the nesting level of its
// leading tabs and deletes them. Every batch that arrives is recorded.
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "vesk_core/helpers/json_types.hpp"

namespace httplib {
class Server;
}

namespace vesk_test {

class FakeDocsStore {
public:
    // How structural units read in segment_text().
    static constexpr const char* kPageBreak = "<pb>";
    static constexpr const char* kImage = "<img>";
    static constexpr const char* kFootnote = "<fn>";
    static constexpr const char* kTableStart = "<table>";
    static constexpr const char* kRowStart = "<tr>";
    static constexpr const char* kCellStart = "<td>";
    static constexpr const char* kTableEnd = "</table>";
    static constexpr const char* kSectionBreak = "<sb>";

    explicit FakeDocsStore(std::function<std::optional<std::string>(const std::string&)> caller_of);

    void install(httplib::Server& server);

    // Called for every document documents.create makes (its id, title and the caller's
    // e-mail), as Google files a new document in the caller's Drive.
    void on_create(std::function<void(const std::string&, const std::string&, const std::string&)> hook);

    // A document whose body holds these paragraphs (each ends with "\n"); its id.
    std::string add_document(const std::string& title, const std::vector<std::string>& paragraphs,
                             std::optional<std::string> id = std::nullopt);

    // The units of a segment (the body when none) as text; the body's leading section
    // break is left out, so index n is the n-th character (UTF-16 unit) shifted by one.
    std::string segment_text(const std::string& document_id, const std::optional<std::string>& segment = {}) const;
    // The footnote ids of a document in creation order.
    std::vector<std::string> footnote_ids(const std::string& document_id) const;
    // The bullet of the paragraph whose mark is at `mark_index` of the body: (preset,
    // nesting level), none when it has no bullet.
    std::optional<std::pair<std::string, int>> bullet_at(const std::string& document_id, int mark_index) const;
    // The paragraph style applied to the paragraph whose mark is at `mark_index`.
    vesk_core::Json paragraph_style_at(const std::string& document_id, int mark_index) const;
    std::optional<vesk_core::Json> document(const std::string& document_id) const;

    struct Batch {
        std::string document_id;
        vesk_core::Json body;
        int status = 200;
    };
    std::vector<Batch> batches() const;
    // The next Docs request is answered with this, whatever it asks.
    void fail_next(int status, std::string body);

    struct Unit {
        char16_t ch = 0;
        int kind = 0;  // 0 text; else a structural kind
        vesk_core::Json paragraph_style;               // on a paragraph mark
        std::optional<std::pair<std::string, int>> bullet;  // on a paragraph mark
    };
    struct Segment {
        std::vector<Unit> units;
    };
    struct Document {
        std::string id;
        std::string title;
        std::map<std::string, Segment> segments;  // "" is the body
        std::vector<std::string> footnote_order;
        int revision = 1;
    };

private:
    vesk_core::Json to_json(const Document& document) const;

    std::function<std::optional<std::string>(const std::string&)> caller_of_;
    std::function<void(const std::string&, const std::string&, const std::string&)> on_create_;
    mutable std::mutex mutex_;
    int counter_ = 0;
    std::map<std::string, Document> documents_;
    std::vector<Batch> batches_;
    std::optional<std::pair<int, std::string>> failure_;
};

}  // namespace vesk_test
