/*
 * Exercises JsonDocument as the owner of one root tree, held through a record handle. A parse or
 * load replaces the tree, a failed parse leaves a null root, and clear or destroy frees it. Copies
 * share one tree and moves hand it over. The later tests read and free trees across threads and
 * keep hundreds of live documents apart while freed memory is reused. Each call is given in a
 * _utf8, _gbk or _utf16 form, with optional flags and error-code and position out-parameters.
 */
#include "toolkit/json/json_document.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "json_test_support.h"

namespace quarvel {
namespace {

using namespace json_test;

// Two zero bytes: the UTF-16 result of a missing or empty text, which holds only its terminating
// NUL unit.
const std::string kNulPair(2, '\0');

TEST(JsonDocument, ParseMakesTheRootAndReplacesThePreviousTree) {
    JsonDocument doc;
    EXPECT_FALSE(doc.is_valid());
    EXPECT_EQ(doc.get_count_utf16(), 0);
    // Both out-parameters start at 9, so the test can see that a successful parse writes 0 into
    // each of them.
    int code = 9, position = 9;
    EXPECT_TRUE(doc.parse_utf16(U(R"({"a":1,"b":2})"), 1, &code, &position));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(position, 0);
    EXPECT_TRUE(doc.is_valid());
    EXPECT_EQ(doc.get_count_utf16(), 2);
    // A second parse on the same document drops the whole previous tree, so only c remains and a
    // and b are gone.
    EXPECT_TRUE(doc.parse_utf16(U(R"({"c":3})")));
    EXPECT_EQ(doc.to_json_utf8(), R"({"c":3})");
    EXPECT_TRUE(doc.parse_utf8("[10,20]"));
    EXPECT_EQ(doc.get_type_utf16(), kJsonArray);
    // An empty path addresses the root itself, so element 0 of the new array root is 10.
    EXPECT_EQ(doc.get_element_utf16({}, 0).get_int_gbk(), 10);
}

TEST(JsonDocument, FailedParsesLeaveTheDocumentReadable) {
    JsonDocument doc;
    ASSERT_TRUE(doc.parse_utf8(R"({"keep":"me"})"));
    int code = 0, position = 0;
    // An empty UTF-16 input fails with -2 before the tree is touched, so the old member is still
    // readable.
    EXPECT_FALSE(doc.parse_utf16(Bytes(), 1, &code, &position));
    EXPECT_EQ(code, -2);
    EXPECT_EQ(doc.get_text_gbk("keep"), "me");
    // Truncated text fails with a negative code and, unlike the empty input, leaves the root as an
    // empty null: null type, zero members and an empty UTF-16 text.
    EXPECT_FALSE(doc.parse_utf8(R"({"keep":)", 1, &code, &position));
    EXPECT_LT(code, 0);
    EXPECT_EQ(doc.get_type_utf16(), kJsonNull);
    EXPECT_EQ(doc.get_count_utf16(), 0);
    EXPECT_EQ(doc.get_text_utf16(U("keep")), kNulPair);
}

TEST(JsonDocument, LoadStartsANewTree) {
    JsonDocument doc;
    ASSERT_TRUE(doc.parse_utf8(R"({"old":1})"));
    JsonNodeRecord* old_root = doc.get_handle();
    // With no text, load builds an empty object root.
    EXPECT_TRUE(doc.load_utf16());
    EXPECT_NE(doc.get_handle(), nullptr);
    EXPECT_EQ(doc.to_json_utf8(), "{}");
    (void)old_root;  // freed by the load; never touched again
    int code = 0, position = 0;
    EXPECT_TRUE(doc.load_gbk("{\"\xD6\xD0\":[1]}", 1, &code, &position));
    EXPECT_EQ(doc.to_json_utf8(), R"({"中":[1]})");
    // The unclosed array fails with -5 and reports position 3.
    EXPECT_FALSE(doc.load_utf16(U("[1"), 1, &code, &position));
    EXPECT_EQ(code, -5);
    EXPECT_EQ(position, 3);
    // Without a text the result follows the code the caller passes.
    code = 5;
    EXPECT_FALSE(doc.load_gbk(std::nullopt, 1, &code, &position));
    EXPECT_EQ(code, 5);
    code = 0;
    EXPECT_TRUE(doc.load_gbk(std::nullopt, 1, &code, &position));
}

TEST(JsonDocument, ClearFreesTheTreeAndALaterParseStartsAgain) {
    JsonDocument doc;
    ASSERT_TRUE(doc.parse_utf8(R"({"a":"b"})"));
    doc.clear();
    EXPECT_FALSE(doc.is_valid());
    EXPECT_EQ(doc.get_text_utf16(U("a")), kNulPair);
    // A cleared document has no root to write into, so the setter fails and does not create one.
    EXPECT_FALSE(doc.set_int_gbk("a", 1));
    EXPECT_TRUE(doc.parse_utf8(R"({"a":"c"})"));
    EXPECT_EQ(doc.get_text_gbk("a"), "c");
}

TEST(JsonDocument, GbkAndUtf8TextsGiveEqualTrees) {
    JsonDocument from_gbk, from_utf8;
    ASSERT_TRUE(from_gbk.parse_gbk("{\"\xB8\xE8\xC7\xFA\":[\"\xD6\xD0\xCE\xC4\",1]}"));
    ASSERT_TRUE(from_utf8.parse_utf8(R"({"歌曲":["中文",1]})"));
    // Equal UTF-16 serializations show that the GBK decoder and the UTF-8 decoder built the same
    // tree from these two texts.
    EXPECT_EQ(from_gbk.to_json_utf16(), from_utf8.to_json_utf16());
}

TEST(JsonDocument, CopiesShareOneTreeThatOutlivesEitherCopy) {
    // Made on the heap so that it can be deleted while the copy taken from it lives on.
    auto* first = new JsonDocument;
    ASSERT_TRUE(first->parse_utf8(R"({"a":[1,2]})"));
    JsonDocument second = first->copy();
    // The copy refers to the same root record, not to a duplicate of the tree.
    EXPECT_EQ(second.get_handle(), first->get_handle());
    delete first;
    EXPECT_EQ(second.to_json_utf8(), R"({"a":[1,2]})");

    JsonDocument third = second.copy();
    second.destroy();  // frees the tree for both copies
    EXPECT_FALSE(third.is_valid());
    EXPECT_EQ(third.get_count_utf16(), 0);
    third.destroy();
    // Parsing into third after the destroy also shows through second, because both copies still
    // share one document state.
    EXPECT_TRUE(third.parse_utf8("[3]"));
    EXPECT_EQ(second.to_json_utf8(), "[3]");

    JsonDocument moved = std::move(third);
    EXPECT_EQ(moved.to_json_utf8(), "[3]");
    third.clear();  // a moved-from document is empty and stays usable
    EXPECT_TRUE(third.parse_utf8("[4]"));
    EXPECT_EQ(third.to_json_utf8(), "[4]");
    free_json_module_globals();
}

}  // namespace
}  // namespace quarvel

namespace quarvel {
namespace {

// Trees may be made on one thread and freed on another (one thread at a time), and threads
// end while blocks they freed are still waiting for reuse.
TEST(JsonDocumentThreads, TreesMoveBetweenThreads) {
    // Declared on the main thread, so its tree is made on the maker thread, read here, and freed
    // on a third thread.
    JsonDocument made_elsewhere;
    std::thread maker([&] {
        ASSERT_TRUE(made_elsewhere.parse_utf8(R"({"songs":[{"id":1,"name":"晴天"},{"id":2}]})"));
        JsonDocument scratch;
        // Repeated parses free and remake trees on the maker thread, so it ends with freed blocks
        // still waiting for reuse.
        for (int i = 0; i < 50; ++i)
            scratch.parse_utf8(R"({"a":[1,2,3,{"b":"long enough text"}]})");
    });
    maker.join();
    EXPECT_EQ(made_elsewhere.get_text_gbk("songs[0].name"), "\xC7\xE7\xCC\xEC");
    std::thread freer([&] { made_elsewhere.clear(); });
    freer.join();
    // Once both threads have ended, fresh documents on the main thread must parse and serialize
    // intact, whichever freed blocks they reuse.
    for (int i = 0; i < 50; ++i) {
        JsonDocument doc;
        ASSERT_TRUE(doc.parse_utf8(R"({"x":[{"y":"another long enough text"},2.5,true]})"));
        EXPECT_EQ(doc.to_json_utf8(), R"({"x":[{"y":"another long enough text"},2.5,true]})");
    }
}

}  // namespace
}  // namespace quarvel

namespace quarvel {
namespace {

// Every node names its document's memory by a number, given again once a document is freed:
// many documents alive at once, some freed and others made in their place, keep their trees
// and the changes made to them apart.
TEST(JsonDocumentMemory, ManyLiveDocumentsKeepTheirTreesApart) {
    std::vector<std::unique_ptr<JsonDocument>> docs;
    // Each document gets its own n, a name and an appended double, so any mix-up between trees
    // shows up in check.
    const auto make = [](int i) {
        auto doc = std::make_unique<JsonDocument>();
        EXPECT_TRUE(doc->parse_utf8(R"({"n":)" + std::to_string(i) + R"(,"list":[1.5,"x"]})"));
        EXPECT_TRUE(doc->set_string_gbk("name", "doc " + std::to_string(i)));
        // append_new returns a handle to the new element, and the empty path then sets that
        // element itself to i.
        EXPECT_TRUE(doc->append_new_gbk("list", kJsonDouble).set_double_gbk({}, i));
        return doc;
    };
    const auto check = [](const JsonDocument& doc, int i) {
        // Members serialize in the order they were added: the parsed n and list, then the name
        // that the setter appended.
        EXPECT_EQ(doc.to_json_utf8(), R"({"n":)" + std::to_string(i) + R"(,"list":[1.5,"x",)" +
                                          std::to_string(i) + R"(],"name":"doc )" +
                                          std::to_string(i) + R"("})");
    };
    for (int i = 0; i < 600; ++i) docs.push_back(make(i));
    // Frees every even-numbered document while the odd ones stay alive.
    for (int i = 0; i < 600; i += 2) docs[static_cast<std::size_t>(i)].reset();
    for (int i = 0; i < 600; i += 2) docs[static_cast<std::size_t>(i)] = make(i + 1000);
    // Odd slots keep their own i and even slots hold i + 1000; slot 4, for example, holds the
    // document made with 1004.
    for (int i = 0; i < 600; ++i) check(*docs[static_cast<std::size_t>(i)], i % 2 ? i : i + 1000);
}

}  // namespace
}  // namespace quarvel
