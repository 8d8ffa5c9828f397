/*
 * Fuzzes the JSON parser with random bytes and with mutated seed texts, drawn from a fixed-seed
 * generator so that a failing round can be run again. exercise parses each input as UTF-16 and
 * checks that the result code agrees with the return value. It then re-parses the serialized text
 * of any successful parse, and runs path reads, assign and merge on whatever tree came out. mutate
 * applies one to four random inserts of syntax pieces, deletions or byte overwrites to a seed.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "json_test_support.h"

namespace quarvel {
namespace {

using namespace json_test;

// Runs every reader over whatever the parser made of the text; any crash, leak or undefined
// behaviour shows up under the sanitizers.
void exercise(const Bytes& utf16) {
    JsonDocument doc;
    int code = 0, position = 0;
    const bool ok = doc.parse_utf16(utf16, 1, &code, &position);
    // A parse succeeds exactly when it reports code 0.
    EXPECT_EQ(ok, code == 0);
    EXPECT_GE(position, 0);
    // Pretty serialization is run even after a failed parse, on the null root left behind.
    const Bytes text = doc.to_json_utf16({}, true);
    if (ok) {
        // Whatever parsed serializes to text that parses again.
        JsonDocument again;
        EXPECT_TRUE(again.parse_utf16(doc.to_json_utf16()));
    }
    (void)doc.get_text_gbk("a[0].b");
    (void)doc.get_int_utf16(U("[1]"));
    JsonDocument copy;
    // An empty object root gives assign and merge a place to write into.
    copy.load_utf16();
    copy.assign_gbk("x", doc);
    // The raw input is merged again under y, so the merge path sees the same malformed text the
    // parser did.
    copy.merge_json_utf16(U("y"), utf16, 1, true);
    // A second parse with flag 2 on the same document replaces the tree left by the first.
    doc.parse_utf16(utf16, 2);
}

std::string mutate(std::string text, std::mt19937& rng) {
    // Structural characters, quotes, escapes, literals, a multibyte character, an invalid byte and
    // a NUL.
    static const std::string kPieces[] = {
        "{", "}",  "[",    "]",    ",",  ":",    "\"",
        "'", "\\", "\\u",  "\\n",  " ",  "1",    "-",
        ".", "e",  "null", "true", "中", "\xFF", std::string(1, '\0')};
    const int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) {
        // The position may equal the size, so an insert can append at the end.
        const std::size_t at = text.empty() ? 0 : rng() % (text.size() + 1);
        switch (rng() % 3) {
            case 0:
                text.insert(at, kPieces[rng() % std::size(kPieces)]);
                break;
            case 1:
                // Erase and overwrite need an existing byte, so a position at the end is skipped
                // for them.
                if (at < text.size()) text.erase(at, 1 + rng() % 3);
                break;
            default:
                if (at < text.size()) text[at] = static_cast<char>(rng());
                break;
        }
    }
    return text;
}

TEST(JsonFuzz, ArbitraryAndMutatedTextsNeverCrash) {
    std::mt19937 rng(20261214);
    // The seeds cover nested objects, escapes and surrogate pairs, and also non-standard syntax:
    // single quotes, bare words, a trailing comma and a missing comma.
    const std::vector<std::string> seeds = {
        R"({"result":{"songs":[{"id":1,"name":"a","ar":[{"id":2,"name":"b"}]}],"songCount":1},"code":200})",
        R"([1,2.5,-3e4,"x\"y",true,false,null,{},[]])",
        R"({'a':b,c:[1,],"d":{"e":[[1] 2]}})",
        "\"top\"",
        "{\"k\":\"\\u4e2d\\ud83c\\udfb5\\n\"}",
    };
    for (int round = 0; round < 1500; ++round) {
        std::string text = mutate(seeds[static_cast<std::size_t>(round) % seeds.size()], rng);
        if (round % 5 == 0) {
            // Raw bytes, read as UTF-16 code units.
            std::string raw(rng() % 64, '\0');
            for (char& c : raw) c = static_cast<char>(rng());
            // Two zero bytes end the random units with a UTF-16 NUL.
            raw.append(2, '\0');
            exercise(raw);
        }
        exercise(utf8_to_utf16(text));
    }
}

}  // namespace
}  // namespace quarvel
