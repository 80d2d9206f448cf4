#include "fakes/docs_store.hpp"

#include <httplib.h>

#include <stdexcept>

namespace vesk_test {
namespace {

using vesk_core::Json;
using Unit = FakeDocsStore::Unit;
using Segment = FakeDocsStore::Segment;
using Document = FakeDocsStore::Document;

enum UnitKind { kText = 0, kPageBreakUnit, kImageUnit, kFootnoteUnit, kTableStartUnit, kRowStartUnit, kCellStartUnit,
                kTableEndUnit, kSectionBreakUnit };

// A request Docs refuses: the batch fails whole with 400 and this message.
struct DocsRefusal : std::runtime_error {
    using std::runtime_error::runtime_error;
};

void docs_send(httplib::Response& res, int status, const Json& body) {
    res.status = status;
    res.set_content(body.dump(), "application/json; charset=UTF-8");
}

void docs_error(httplib::Response& res, int status, const std::string& message, const char* status_name) {
    docs_send(res, status, Json{{"error", {{"code", status}, {"message", message}, {"status", status_name}}}});
}

std::u16string docs_utf16(const std::string& text) {
    std::u16string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        char32_t cp = byte;
        std::size_t extra = 0;
        if (byte >= 0xF0) { cp = byte & 0x07; extra = 3; }
        else if (byte >= 0xE0) { cp = byte & 0x0F; extra = 2; }
        else if (byte >= 0xC0) { cp = byte & 0x1F; extra = 1; }
        for (std::size_t k = 1; k <= extra && i + k < text.size(); ++k) cp = (cp << 6) | (text[i + k] & 0x3F);
        i += extra + 1;
        if (cp > 0xFFFF) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

void docs_append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) out.push_back(static_cast<char>(cp));
    else if (cp < 0x800) { out.push_back(static_cast<char>(0xC0 | (cp >> 6))); out.push_back(static_cast<char>(0x80 | (cp & 0x3F))); }
    else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// The text units [from, to) as UTF-8, structural units as their tokens.
std::string docs_units_text(const std::vector<Unit>& units, std::size_t from, std::size_t to) {
    static const char* const tokens[] = {"",
                                         FakeDocsStore::kPageBreak,
                                         FakeDocsStore::kImage,
                                         FakeDocsStore::kFootnote,
                                         FakeDocsStore::kTableStart,
                                         FakeDocsStore::kRowStart,
                                         FakeDocsStore::kCellStart,
                                         FakeDocsStore::kTableEnd,
                                         FakeDocsStore::kSectionBreak};
    std::string out;
    for (std::size_t i = from; i < to; ++i) {
        const Unit& unit = units[i];
        if (unit.kind != kText) {
            out += tokens[unit.kind];
            continue;
        }
        char32_t cp = unit.ch;
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < to) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1].ch - 0xDC00);
            ++i;
        }
        docs_append_utf8(out, cp);
    }
    return out;
}

Unit docs_unit(int kind, char16_t ch = 0) {
    Unit unit;
    unit.kind = kind;
    unit.ch = ch;
    return unit;
}

bool docs_is_mark(const Unit& unit) { return unit.kind == kText && unit.ch == u'\n'; }
bool docs_is_block(const Unit& unit) { return unit.kind >= kTableStartUnit; }

// --- applying one request --------------------------------------------------------

class DocsBatch {
public:
    DocsBatch(Document& document, int& counter) : document_(document), counter_(counter) {}

    Json apply(const Json& request, std::size_t n) {
        prefix_ = "Invalid requests[" + std::to_string(n) + "]";
        if (!request.is_object() || request.size() != 1) throw DocsRefusal(prefix_ + ": exactly one request kind must be set.");
        const std::string kind = request.begin().key();
        const Json& body = *request.begin();
        prefix_ += "." + kind + ": ";
        if (kind == "insertText") return insert_units(body, docs_text_units(body.value("text", std::string())));
        if (kind == "insertPageBreak") return insert_units(body, {docs_unit(kPageBreakUnit)});
        if (kind == "insertInlineImage") {
            if (body.value("uri", std::string()).empty()) throw DocsRefusal(prefix_ + "The URI must not be empty.");
            return insert_units(body, {docs_unit(kImageUnit)});
        }
        if (kind == "insertTable") return insert_table(body);
        if (kind == "createFootnote") return create_footnote(body);
        if (kind == "updateTextStyle") return update_style(body, "textStyle");
        if (kind == "updateParagraphStyle") return update_style(body, "paragraphStyle");
        if (kind == "updateTableColumnProperties") return update_columns(body);
        if (kind == "createParagraphBullets") return create_bullets(body);
        throw DocsRefusal("Invalid JSON payload received. Unknown name \"" + kind + "\" at 'requests[" +
                          std::to_string(n) + "]': Cannot find field.");
    }

private:
    static std::vector<Unit> docs_text_units(const std::string& text) {
        std::vector<Unit> units;
        for (const char16_t ch : docs_utf16(text)) units.push_back(docs_unit(kText, ch));
        return units;
    }

    std::pair<std::string, Segment*> segment_of(const Json& where) {
        std::string id;
        if (const auto it = where.find("segmentId"); it != where.end() && it->is_string()) id = it->get<std::string>();
        const auto found = document_.segments.find(id);
        if (found == document_.segments.end()) throw DocsRefusal(prefix_ + "Segment with ID " + id + " was not found.");
        return {id, &found->second};
    }

    int location_index(const Json& location, const Segment& segment, bool body) {
        const int index = location.value("index", 0);
        const int end = static_cast<int>(segment.units.size());
        if (index >= end) {
            throw DocsRefusal(prefix_ + "Index " + std::to_string(index) +
                              " must be less than the end index of the referenced segment, " + std::to_string(end) + ".");
        }
        if (index < (body ? 1 : 0)) {
            throw DocsRefusal(prefix_ + "The insertion index must be inside the bounds of an existing paragraph. You can "
                                        "still create new paragraphs by inserting newlines.");
        }
        return index;
    }

    std::pair<int, int> range_of(const Json& range, const Segment& segment) {
        const int start = range.value("startIndex", 0);
        const int end = range.value("endIndex", 0);
        const int size = static_cast<int>(segment.units.size());
        if (start >= end) throw DocsRefusal(prefix_ + "The range should not be empty.");
        if (start < 0 || end > size) {
            throw DocsRefusal(prefix_ + "Index " + std::to_string(end - 1) +
                              " must be less than the end index of the referenced segment, " + std::to_string(size) + ".");
        }
        return {start, end};
    }

    Json insert_units(const Json& body, std::vector<Unit> units) {
        const Json location = body.value("location", Json::object());
        auto [id, segment] = segment_of(location);
        const int index = location_index(location, *segment, id.empty());
        segment->units.insert(segment->units.begin() + index, units.begin(), units.end());
        return Json::object();
    }

    Json insert_table(const Json& body) {
        const int rows = body.value("rows", 0);
        const int columns = body.value("columns", 0);
        if (rows < 1 || columns < 1) throw DocsRefusal(prefix_ + "A table must have at least one row and one column.");
        std::vector<Unit> units{docs_unit(kText, u'\n'), docs_unit(kTableStartUnit)};
        for (int r = 0; r < rows; ++r) {
            units.push_back(docs_unit(kRowStartUnit));
            for (int c = 0; c < columns; ++c) {
                units.push_back(docs_unit(kCellStartUnit));
                units.push_back(docs_unit(kText, u'\n'));
            }
        }
        units.push_back(docs_unit(kTableEndUnit));
        return insert_units(body, std::move(units));
    }

    Json create_footnote(const Json& body) {
        const Json location = body.value("location", Json::object());
        auto [id, segment] = segment_of(location);
        if (!id.empty()) throw DocsRefusal(prefix_ + "Footnotes can only be created in the body.");
        const int index = location_index(location, *segment, true);
        segment->units.insert(segment->units.begin() + index, docs_unit(kFootnoteUnit));
        const std::string footnote_id = "kix.fn" + std::to_string(++counter_);
        document_.segments[footnote_id].units = {docs_unit(kText, u' '), docs_unit(kText, u'\n')};
        document_.footnote_order.push_back(footnote_id);
        return Json{{"createFootnote", {{"footnoteId", footnote_id}}}};
    }

    void require_fields(const Json& body) {
        const auto fields = body.find("fields");
        if (fields == body.end() || !fields->is_string() || fields->get<std::string>().empty()) {
            throw DocsRefusal(prefix_ + "At least one field must be specified.");
        }
    }

    Json update_style(const Json& body, const char* member) {
        require_fields(body);
        const Json range = body.value("range", Json::object());
        auto [id, segment] = segment_of(range);
        const auto [start, end] = range_of(range, *segment);
        if (std::string(member) == "paragraphStyle") {
            const Json style = body.value(member, Json::object());
            for (int i = start; i < static_cast<int>(segment->units.size()); ++i) {
                Unit& unit = segment->units[static_cast<std::size_t>(i)];
                if (!docs_is_mark(unit)) continue;
                for (const auto& [key, value] : style.items()) unit.paragraph_style[key] = value;
                if (i >= end - 1) break;
            }
        }
        return Json::object();
    }

    Json update_columns(const Json& body) {
        require_fields(body);
        const Json location = body.value("tableStartLocation", Json::object());
        auto [id, segment] = segment_of(location);
        const int index = location.value("index", -1);
        if (index < 0 || index >= static_cast<int>(segment->units.size()) ||
            segment->units[static_cast<std::size_t>(index)].kind != kTableStartUnit) {
            throw DocsRefusal(prefix_ + "The provided table start location is invalid.");
        }
        return Json::object();
    }

    Json create_bullets(const Json& body) {
        const Json range = body.value("range", Json::object());
        auto [id, segment] = segment_of(range);
        const auto [start, end] = range_of(range, *segment);
        auto& units = segment->units;
        // The paragraph marks of the paragraphs that the range touches, last first, so
        // that deleting one paragraph's tabs leaves the earlier ones where they are.
        std::vector<std::size_t> marks;
        for (std::size_t i = static_cast<std::size_t>(start); i < units.size(); ++i) {
            if (docs_is_mark(units[i])) {
                marks.push_back(i);
                if (static_cast<int>(i) >= end - 1) break;
            }
        }
        const std::string preset = body.value("bulletPreset", std::string());
        for (auto it = marks.rbegin(); it != marks.rend(); ++it) {
            std::size_t begin = *it;
            while (begin > 0 && !docs_is_mark(units[begin - 1]) && !docs_is_block(units[begin - 1])) --begin;
            int tabs = 0;
            while (begin + static_cast<std::size_t>(tabs) < *it && units[begin + static_cast<std::size_t>(tabs)].kind == kText &&
                   units[begin + static_cast<std::size_t>(tabs)].ch == u'\t') {
                ++tabs;
            }
            units.erase(units.begin() + static_cast<std::ptrdiff_t>(begin),
                        units.begin() + static_cast<std::ptrdiff_t>(begin) + tabs);
            units[*it - static_cast<std::size_t>(tabs)].bullet = std::make_pair(preset, tabs);
        }
        return Json::object();
    }

    Document& document_;
    int& counter_;
    std::string prefix_;
};

// --- the document JSON -----------------------------------------------------------

Json docs_paragraph_json(const std::vector<Unit>& units, std::size_t from, std::size_t mark) {
    Json elements = Json::array();
    std::size_t run = from;
    auto flush = [&](std::size_t to) {
        if (to > run) {
            elements.push_back(Json{{"startIndex", run}, {"endIndex", to},
                                    {"textRun", {{"content", docs_units_text(units, run, to)}, {"textStyle", Json::object()}}}});
        }
    };
    for (std::size_t i = from; i <= mark; ++i) {
        const int kind = units[i].kind;
        if (kind == kText) continue;
        flush(i);
        Json element{{"startIndex", i}, {"endIndex", i + 1}};
        // As Docs answers them: every element carries its text style.
        if (kind == kPageBreakUnit) element["pageBreak"] = Json{{"textStyle", Json::object()}};
        if (kind == kImageUnit) {
            element["inlineObjectElement"] = Json{{"inlineObjectId", "kix.image"}, {"textStyle", Json::object()}};
        }
        if (kind == kFootnoteUnit) element["footnoteReference"] = Json{{"textStyle", Json::object()}};
        elements.push_back(std::move(element));
        run = i + 1;
    }
    flush(mark + 1);
    Json style{{"namedStyleType", "NORMAL_TEXT"}};
    for (const auto& [key, value] : units[mark].paragraph_style.items()) style[key] = value;
    Json paragraph{{"elements", std::move(elements)}, {"paragraphStyle", std::move(style)}};
    if (units[mark].bullet) {
        paragraph["bullet"] = Json{{"listId", "kix.list." + units[mark].bullet->first},
                                   {"nestingLevel", units[mark].bullet->second}};
    }
    return Json{{"startIndex", from}, {"endIndex", mark + 1}, {"paragraph", std::move(paragraph)}};
}

// The structural elements from `pos` up to the end of the units or the end of the
// enclosing cell (the next cell start, row start or table end).
Json docs_content_json(const std::vector<Unit>& units, std::size_t& pos) {
    Json content = Json::array();
    while (pos < units.size()) {
        const Unit& unit = units[pos];
        if (unit.kind == kCellStartUnit || unit.kind == kRowStartUnit || unit.kind == kTableEndUnit) break;
        if (unit.kind == kSectionBreakUnit) {
            content.push_back(Json{{"endIndex", pos + 1}, {"sectionBreak", Json::object()}});
            ++pos;
        } else if (unit.kind == kTableStartUnit) {
            const std::size_t start = pos++;
            Json rows = Json::array();
            std::size_t columns = 0;
            while (pos < units.size() && units[pos].kind == kRowStartUnit) {
                Json cells = Json::array();
                ++pos;
                while (pos < units.size() && units[pos].kind == kCellStartUnit) {
                    ++pos;
                    cells.push_back(Json{{"content", docs_content_json(units, pos)}});
                }
                columns = cells.size();
                rows.push_back(Json{{"tableCells", std::move(cells)}});
            }
            ++pos;  // the table's end
            content.push_back(Json{{"startIndex", start}, {"endIndex", pos},
                                   {"table", {{"rows", rows.size()}, {"columns", columns}, {"tableRows", std::move(rows)}}}});
        } else {
            std::size_t mark = pos;
            while (mark < units.size() && !docs_is_mark(units[mark])) ++mark;
            if (mark == units.size()) break;
            content.push_back(docs_paragraph_json(units, pos, mark));
            pos = mark + 1;
        }
    }
    return content;
}

Json docs_segment_json(const Segment& segment) {
    std::size_t pos = 0;
    return docs_content_json(segment.units, pos);
}

}  // namespace

FakeDocsStore::FakeDocsStore(std::function<std::optional<std::string>(const std::string&)> caller_of)
    : caller_of_(std::move(caller_of)) {}

void FakeDocsStore::on_create(std::function<void(const std::string&, const std::string&, const std::string&)> hook) {
    std::lock_guard lock(mutex_);
    on_create_ = std::move(hook);
}

std::string FakeDocsStore::add_document(const std::string& title, const std::vector<std::string>& paragraphs,
                                        std::optional<std::string> id) {
    std::lock_guard lock(mutex_);
    Document document;
    document.id = id ? *id : "doc-" + std::to_string(++counter_);
    document.title = title;
    auto& body = document.segments[""].units;
    body.push_back(docs_unit(kSectionBreakUnit));
    for (const auto& paragraph : paragraphs) {
        for (const char16_t ch : docs_utf16(paragraph)) body.push_back(docs_unit(kText, ch));
    }
    if (body.size() == 1 || !docs_is_mark(body.back())) body.push_back(docs_unit(kText, u'\n'));
    const std::string document_id = document.id;
    documents_[document_id] = std::move(document);
    return document_id;
}

Json FakeDocsStore::to_json(const Document& document) const {
    Json out{{"title", document.title}, {"documentId", document.id}};
    out["body"] = Json{{"content", docs_segment_json(document.segments.at(""))}};
    if (!document.footnote_order.empty()) {
        Json footnotes = Json::object();
        for (const auto& id : document.footnote_order) {
            footnotes[id] = Json{{"footnoteId", id}, {"content", docs_segment_json(document.segments.at(id))}};
        }
        out["footnotes"] = std::move(footnotes);
    }
    out["revisionId"] = "rev-" + std::to_string(document.revision);
    return out;
}

std::string FakeDocsStore::segment_text(const std::string& document_id, const std::optional<std::string>& segment) const {
    std::lock_guard lock(mutex_);
    const auto& units = documents_.at(document_id).segments.at(segment.value_or("")).units;
    const std::size_t from = segment ? 0 : 1;
    return docs_units_text(units, from, units.size());
}

std::vector<std::string> FakeDocsStore::footnote_ids(const std::string& document_id) const {
    std::lock_guard lock(mutex_);
    return documents_.at(document_id).footnote_order;
}

std::optional<std::pair<std::string, int>> FakeDocsStore::bullet_at(const std::string& document_id, int mark_index) const {
    std::lock_guard lock(mutex_);
    return documents_.at(document_id).segments.at("").units.at(static_cast<std::size_t>(mark_index)).bullet;
}

Json FakeDocsStore::paragraph_style_at(const std::string& document_id, int mark_index) const {
    std::lock_guard lock(mutex_);
    return documents_.at(document_id).segments.at("").units.at(static_cast<std::size_t>(mark_index)).paragraph_style;
}

std::optional<Json> FakeDocsStore::document(const std::string& document_id) const {
    std::lock_guard lock(mutex_);
    const auto it = documents_.find(document_id);
    if (it == documents_.end()) return std::nullopt;
    return to_json(it->second);
}

std::vector<FakeDocsStore::Batch> FakeDocsStore::batches() const {
    std::lock_guard lock(mutex_);
    return batches_;
}

void FakeDocsStore::fail_next(int status, std::string body) {
    std::lock_guard lock(mutex_);
    failure_ = std::make_pair(status, std::move(body));
}

void FakeDocsStore::install(httplib::Server& server) {
    // Common to every Docs call: the caller, then a failure set up by the test.
    auto admit = [this](const httplib::Request& req, httplib::Response& res) {
        if (!caller_of_(req.get_header_value("Authorization"))) {
            docs_error(res, 401, "Request had invalid authentication credentials.", "UNAUTHENTICATED");
            return false;
        }
        if (failure_) {
            res.status = failure_->first;
            res.set_content(failure_->second, "application/json; charset=UTF-8");
            failure_.reset();
            return false;
        }
        return true;
    };

    server.Post("/v1/documents", [this, admit](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mutex_);
        if (!admit(req, res)) return;
        Json body = Json::parse(req.body.empty() ? "{}" : req.body, nullptr, false);
        Document document;
        document.id = "doc-" + std::to_string(++counter_);
        document.title = body.is_object() ? body.value("title", std::string("Untitled document")) : "Untitled document";
        document.segments[""].units = {docs_unit(kSectionBreakUnit), docs_unit(kText, u'\n')};
        const std::string id = document.id;
        const std::string title = document.title;
        documents_[id] = std::move(document);
        if (on_create_) on_create_(id, title, caller_of_(req.get_header_value("Authorization")).value_or(""));
        docs_send(res, 200, to_json(documents_[id]));
    });

    server.Get(R"(/v1/documents/([^/:]+))", [this, admit](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mutex_);
        if (!admit(req, res)) return;
        const auto it = documents_.find(req.matches[1]);
        if (it == documents_.end()) return docs_error(res, 404, "Requested entity was not found.", "NOT_FOUND");
        if (req.has_param("suggestionsViewMode")) {
            const std::string mode = req.get_param_value("suggestionsViewMode");
            if (mode != "DEFAULT_FOR_CURRENT_ACCESS" && mode != "SUGGESTIONS_INLINE" &&
                mode != "PREVIEW_SUGGESTIONS_ACCEPTED" && mode != "PREVIEW_WITHOUT_SUGGESTIONS") {
                return docs_error(res, 400, "Invalid value at 'suggestions_view_mode' (type.googleapis.com/"
                                            "google.apps.docs.v1.SuggestionsViewMode), \"" + mode + "\"",
                                  "INVALID_ARGUMENT");
            }
        }
        docs_send(res, 200, to_json(it->second));
    });

    server.Post(R"(/v1/documents/([^/:]+):batchUpdate)", [this, admit](const httplib::Request& req,
                                                                         httplib::Response& res) {
        std::lock_guard lock(mutex_);
        const std::string id = req.matches[1];
        Json body = Json::parse(req.body, nullptr, false);
        batches_.push_back(Batch{id, body.is_discarded() ? Json(nullptr) : body, 200});
        auto refuse = [&](int status, const std::string& message, const char* name) {
            batches_.back().status = status;
            docs_error(res, status, message, name);
        };
        if (!admit(req, res)) {
            batches_.back().status = res.status;
            return;
        }
        const auto it = documents_.find(id);
        if (it == documents_.end()) return refuse(404, "Requested entity was not found.", "NOT_FOUND");
        if (!body.is_object() || !body.contains("requests") || !body["requests"].is_array()) {
            return refuse(400, "Invalid JSON payload received.", "INVALID_ARGUMENT");
        }
        Document copy = it->second;
        int counter = counter_;
        DocsBatch batch(copy, counter);
        Json replies = Json::array();
        try {
            const Json& requests = body["requests"];
            for (std::size_t i = 0; i < requests.size(); ++i) replies.push_back(batch.apply(requests[i], i));
        } catch (const DocsRefusal& refusal) {
            return refuse(400, refusal.what(), "INVALID_ARGUMENT");
        }
        ++copy.revision;
        it->second = std::move(copy);
        counter_ = counter;
        docs_send(res, 200, Json{{"replies", std::move(replies)}, {"writeControl", {{"requiredRevisionId", "rev-" + std::to_string(it->second.revision)}}},
                                 {"documentId", id}});
    });
}

}  // namespace vesk_test
