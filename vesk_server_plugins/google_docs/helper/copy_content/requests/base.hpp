#pragma once
// The batch-update request family: each request knows how many document index units it
// stands for (UTF-16 code units, as Docs counts) and writes itself as one request of a
// documents.batchUpdate body at a cursor. Requests are values: length() and paste()
// change nothing, and paste() builds a new object at each call with its members in a
// fixed order. Nothing here checks its input; Docs judges the batch.
#include <optional>
#include <string>

#include "vesk_core/helpers/json_types.hpp"

namespace vesk_server_plugins::google_docs::helper::copy_content::requests {

// A page break, an inline image, a footnote reference; also a table's own start.
inline constexpr int DEFAULT_ELEMENT_LENGTH = 1;
// A request that inserts nothing.
inline constexpr int NO_CONTENT_LENGTH = 0;

// The segment a request writes to: none for the body, a footnote's id inside it.
using SegmentId = std::optional<std::string>;

class BatchUpdateRequest {
public:
    virtual ~BatchUpdateRequest() = default;

    virtual int length() const = 0;
    virtual vesk_core::Json paste(int index, const SegmentId& segment_id = std::nullopt) const = 0;
};

// {"index", "segmentId"}: "segmentId" always written, null for the body.
vesk_core::Json location_json(int index, const SegmentId& segment_id);
// {"startIndex", "endIndex", "segmentId"} over [index, index + length).
vesk_core::Json range_json(int index, int length, const SegmentId& segment_id);
// {kind: {"location": location}}, the form of the requests that need nothing else.
vesk_core::Json location_request_json(const char* kind, int index, const SegmentId& segment_id);
// {kind: {member: style, "range": range, "fields": mask}}, the form of the two style
// requests; the mask is built from the style as it is now.
vesk_core::Json style_request_json(const char* kind, const char* member, const vesk_core::Json& style, int index,
                                   int length, const SegmentId& segment_id);
// A style's field mask: its top-level member names, in order, joined by ",".
std::string field_mask(const vesk_core::Json& style);

}  // namespace vesk_server_plugins::google_docs::helper::copy_content::requests
