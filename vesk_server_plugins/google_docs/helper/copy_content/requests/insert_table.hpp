#pragma once
// An empty table of rows x columns at the cursor. Its length counts the table's start,
// each row and each cell; Table counts a pasted table's extent by itself.
#include "vesk_server_plugins/google_docs/helper/copy_content/requests/base.hpp"

namespace vesk_server_plugins::google_docs::helper::copy_content::requests {

class InsertTable : public BatchUpdateRequest {
public:
    InsertTable(int rows, int columns) : rows(rows), columns(columns) {}

    int length() const override { return DEFAULT_ELEMENT_LENGTH + rows + rows * columns; }
    vesk_core::Json paste(int index, const SegmentId& segment_id = std::nullopt) const override;

    const int rows;
    const int columns;
};

}  // namespace vesk_server_plugins::google_docs::helper::copy_content::requests
