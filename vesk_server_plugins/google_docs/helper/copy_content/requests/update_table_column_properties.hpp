#pragma once
// The properties of one column of the table that starts at the cursor ("fields" "*":
// every property is set from `properties`). Inserts nothing.
#include "vesk_server_plugins/google_docs/helper/copy_content/requests/base.hpp"

namespace vesk_server_plugins::google_docs::helper::copy_content::requests {

class UpdateTableColumnProperties : public BatchUpdateRequest {
public:
    UpdateTableColumnProperties(int column, vesk_core::Json properties)
        : column(column), properties(std::move(properties)) {}

    int length() const override { return NO_CONTENT_LENGTH; }
    vesk_core::Json paste(int index, const SegmentId& segment_id = std::nullopt) const override;

    const int column;
    const vesk_core::Json properties;
};

}  // namespace vesk_server_plugins::google_docs::helper::copy_content::requests
