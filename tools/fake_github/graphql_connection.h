#pragma once
// GraphQL connections over a list: the first/after and last/before window
// with GitHub's limits (first or last required, at most 100), opaque cursors,
// edges, nodes, pageInfo and totalCount.

#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "fake_github/graphql_executor.h"

namespace nw::fake_github {

// The connection object for `count` items, windowed by `args`. `type` names
// the item type (the object types are type + "Connection" and type + "Edge");
// `field` names the connection field in error messages; `node` gives the item
// at an index. Fails with GitHub's errors for missing or excessive page
// sizes and for cursors it did not hand out.
std::expected<GqlOut, GqlFieldError> GqlConnection(std::string_view type, std::string_view field, size_t count,
                                                   const GqlArgs& args, const std::function<GqlOut(size_t)>& node);

// The cursor of the item at `index`, and back; nullopt for a text that is
// not such a cursor.
std::string GqlCursor(size_t index);
std::optional<size_t> GqlCursorIndex(std::string_view cursor);

}  // namespace nw::fake_github
