#pragma once
// What both programs' dispatcher tests hold a dispatch table to: the message catalogue's word on
// which messages a program reads and how many fields each carries.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "toolkit/link/link_catalogue.h"
#include "toolkit/link/link_dispatch.h"

namespace quarvel::testing {

// A row for each name the catalogue says the receiver of `table.incoming()` reads and for no
// other; a row that takes fields has the catalogue's fields to take.
template <class Table>
void expect_rows_as_the_catalogue_says(const Table& table) {
    for (const LinkMessageKind& kind : link_message_kinds()) {
        SCOPED_TRACE(std::string(kind.name));
        const auto* route = table.find(kind.name);
        EXPECT_EQ(route != nullptr, kind.direction == table.incoming() && kind.read);
        if (route != nullptr && route->fields != LinkRouteFields::none) {
            EXPECT_EQ(kind.shape, LinkPayloadShape::fields);
            EXPECT_GT(kind.field_count, 0);
        }
    }
    for (const auto& route : table.routes())
        EXPECT_NE(find_link_message_kind(route.name, table.incoming()), nullptr) << route.name;
}

// A message made of fields that a receiver reads, with a field count other than the
// catalogue's.
struct WrongFieldCount {
    std::string_view name;
    int count;
};
// Every such message travelling `incoming`, with every count from none to one more than the
// catalogue's.
inline std::vector<WrongFieldCount> wrong_field_counts(LinkDirection incoming) {
    std::vector<WrongFieldCount> out;
    for (const LinkMessageKind& kind : link_message_kinds()) {
        if (kind.direction != incoming || !kind.read || kind.shape != LinkPayloadShape::fields)
            continue;
        for (int count = 0; count <= kind.field_count + 1; ++count) {
            if (count != kind.field_count) out.push_back({kind.name, count});
        }
    }
    return out;
}

}  // namespace quarvel::testing
