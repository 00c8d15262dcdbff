// The command handler: names, arguments, errors and the command table.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "commands/handler.h"
#include "state/guarded.h"
#include "test_support.h"

namespace larkspan {
namespace {

using testing::CommandTest;

class HandlerTest : public CommandTest {};

struct Call {
  std::string name;
  std::string args;
};

// Every command that reads or changes one open document (closing it aside), with arguments
// that are valid but for the document `id`.
std::vector<Call> document_calls(const std::string& id) {
  const std::string with_id = R"({"id":)" + id;
  return {
      {"update_text", with_id + R"(,"text":"1"})"},
      {"reload_document", with_id + "}"},
      {"get_metadata", with_id + "}"},
      {"get_tree_window", with_id + R"(,"offset":0,"limit":1})"},
      {"set_node_expanded", with_id + R"(,"nodeId":0,"expanded":true})"},
      {"set_subtree_expanded", with_id + R"(,"nodeId":0,"expanded":true})"},
      {"expand_to_depth", with_id + R"(,"depth":1})"},
      {"collapse_all", with_id + "}"},
      {"get_node_value", with_id + R"(,"nodeId":0})"},
      {"get_node_path", with_id + R"(,"nodeId":0})"},
      {"reveal_node", with_id + R"(,"nodeId":0})"},
      {"reveal_tree_window", with_id + R"(,"nodeId":0,"before":0,"limit":1,"detailBytes":1})"},
      {"get_raw_lines", with_id + R"(,"startLine":0,"count":1})"},
  };
}

// Each near-miss name must get no reply at all: a case change, a trailing or leading space, the
// empty name, one letter short, and a trailing NUL. The NUL case is built as a 16-byte
// string_view, because a plain literal would stop at the NUL and compare equal. The exact name,
// given the same "{}" payload, does get a reply, even though that reply is an argument error.
TEST_F(HandlerTest, NamesMatchByteForByte) {
  for (std::string_view name :
       {std::string_view("Get_tree_window"), std::string_view("get_tree_window "),
        std::string_view(""), std::string_view("get_tree_windo"),
        std::string_view(" get_tree_window"), std::string_view("get_tree_window\0", 16)}) {
    // An empty optional means the name is not a command. This differs from a reply that holds an
    // error.
    EXPECT_FALSE(invoke_handler(state_, app_, name, "{}").has_value()) << name;
  }
  EXPECT_TRUE(invoke_handler(state_, app_, "get_tree_window", "{}").has_value());
}

TEST_F(HandlerTest, EveryTableCommandIsHandled) {
  const std::vector<std::string_view> names = command_names();
  // The table size is pinned, so adding or removing a command means changing this count.
  EXPECT_EQ(names.size(), 35u);
  for (std::string_view name : names) {
    // Every table name must be dispatched. An argument error still counts as a reply here.
    EXPECT_TRUE(invoke_handler(state_, app_, name, "{}").has_value()) << name;
  }
  // Commands that need an argument fail on an empty object rather than run.
  for (std::string_view name : {"open_document", "get_tree_window", "run_query", "save_text"}) {
    // The optional is dereferenced to the reply, whose bool conversion is false for an error. Each
    // of these four commands has a required member that "{}" lacks.
    EXPECT_FALSE(*invoke_handler(state_, app_, name, "{}")) << name;
  }
}

TEST_F(HandlerTest, EachRowNamesTheDocumentIdsItsBodyDecodes) {
  // The shell keeps a document's commands in order by the members a row names: they must be the
  // ids the body reads. Found by asking with fewer and fewer members missing: the leading
  // arguments that are document ids (given as the never-issued 0) until the first other one.
  const std::vector<std::string> document_ids = {"id", "leftId", "rightId"};
  // For each route, the probe starts from "{}" and adds the key named by each "missing required
  // key" error, with the value 0, for as long as that key is a document id. For example,
  // get_tree_window first reports id and then offset, so decoded becomes {"id"}.
  for (const CommandRoute& route : command_routes()) {
    const std::string name(route.name);
    const std::string missing = "command " + name + " missing required key ";
    std::vector<std::string> decoded;
    std::string members;
    for (;;) {
      const auto reply = invoke_handler(state_, app_, name, "{" + members + "}");
      ASSERT_TRUE(reply.has_value()) << name;
      if (reply->ok()) break;
      const std::string& error = reply->error();
      // rfind finds the phrase inside the "invalid args … for command …:" wrapper, and the key is
      // everything after it.
      const auto at = error.rfind(missing);
      if (at == std::string::npos) break;
      const std::string key = error.substr(at + missing.size());
      if (std::ranges::find(document_ids, key) == document_ids.end()) break;
      // The comma only separates members, so the first added member has none.
      if (!decoded.empty()) members += ',';
      members.append(testing::json_quote(key)).append(":0");
      decoded.push_back(key);
    }
    // Order matters: the decoded keys are compared position by position with the row's documents
    // list.
    EXPECT_EQ(decoded, std::vector<std::string>(route.documents.begin(), route.documents.end()))
        << name;
  }
}

TEST_F(HandlerTest, FirstMissingArgumentIsReported) {
  const std::string want =
      "invalid args `id` for command `get_tree_window`: command get_tree_window missing required "
      "key id";
  // Payloads that are not objects ([], 3, null) report the same first missing key as "{}" does. An
  // object that lacks only id also reports id.
  for (std::string_view payload : {"{}", "[]", "3", "null", R"({"offset":0,"limit":1})"}) {
    EXPECT_EQ(err("get_tree_window", payload), want) << payload;
  }
  open_text("[1]");
  // Once id and offset are present, the next missing key, limit, is the one reported.
  EXPECT_EQ(err("get_tree_window", R"({"id":0,"offset":0})"),
            "invalid args `limit` for command `get_tree_window`: command get_tree_window missing "
            "required key limit");
  // The first failing argument wins, the later ones are not looked at.
  EXPECT_EQ(err("get_tree_window", R"({"id":0,"offset":-1,"limit":"x"})"),
            "invalid args `offset` for command `get_tree_window`: invalid value: integer `-1`, "
            "expected usize");
}

TEST_F(HandlerTest, BadIdsChangeNothing) {
  const std::uint32_t id = open_text(R"({"a":{"b":1}})");
  ASSERT_EQ(id, 0u);
  // Each value is not a valid 32-bit unsigned id: a string, a negative number, 2^32 (one past the
  // maximum), a fraction, null, a bool and an array. Decoding id fails before any depth change
  // runs, which the row count below confirms.
  for (std::string_view bad : {R"("0")", "-1", "4294967296", "1.5", "null", "true", "[0]"}) {
    const std::string payload = "{\"id\":" + std::string(bad) + ",\"depth\":0}";
    EXPECT_TRUE(err("expand_to_depth", payload)
                    .starts_with("invalid args `id` for command "
                                 "`expand_to_depth`: invalid "))
        << bad;
  }
  // The root is still expanded: two rows.
  EXPECT_NE(ok("get_tree_window", R"({"id":0,"offset":0,"limit":10})").find("\"total\":2"),
            std::string::npos);
  // 4294967295 is the largest 32-bit value. It decodes, unlike 4294967296 above, and then fails at
  // lookup because no such document exists.
  EXPECT_EQ(err("get_metadata", R"({"id":4294967295})"), "unknown document id");
}

TEST_F(HandlerTest, ExtraMembersAreIgnored) {
  open_text("[[1]]");
  // The unknown members "state" and "extra" are skipped. Node 1 (the inner array) is expanded
  // first so that collapse_all has something to undo.
  ok("set_node_expanded", R"({"id":0,"nodeId":1,"expanded":true,"state":{}})");
  EXPECT_EQ(ok("collapse_all", R"({"id":0,"extra":[1,2,3]})"), "null");
  // Two rows means root plus inner array. If node 1 had stayed expanded, its child would make a
  // third row.
  EXPECT_NE(ok("get_tree_window", R"({"id":0,"offset":0,"limit":10})").find("\"total\":2"),
            std::string::npos);
}

TEST_F(HandlerTest, RawBytesPayloadFailsFirstArgument) {
  // Bytes that are not JSON text are blamed on the first argument, id, with a raw-bytes message
  // instead of a parse error.
  EXPECT_TRUE(err("get_metadata", "\x01\x02\xff")
                  .starts_with("invalid args `id` for command `get_metadata`: command get_metadata "
                               "expected JSON arguments but received raw bytes ("));
}

// Whatever the payload, every command answers (an error text or a reply) and nothing crashes.
TEST_F(HandlerTest, OddPayloadsNeverCrash) {
  // Document 0 is a JSON tree. Document 1 is JSON Lines whose second line "[" is invalid, so ids 0
  // and 1 both exist for the payloads that name them.
  open_text(R"({"a":[1,2,{"b":null}]})");
  open_text("{}\n[", "x.jsonl");
  // This is 65536 bytes, used for oversized text, path and name strings.
  const std::string big(1 << 16, 'z');
  // The payloads cover empty, non-object and truncated input, a malformed UTF-8 pair, and the
  // maximum 32-bit and 64-bit numbers. They also cover -0, a number too large for a double
  // (1e400), and members of the wrong type.
  const std::vector<std::string> payloads = {
      "",
      "null",
      "[]",
      "\"x\"",
      "{",
      "\xc3\x28",
      R"({"id":0})",
      R"({"id":1})",
      R"({"id":0,"nodeId":4294967295,"expanded":false,"depth":4294967295})",
      R"({"id":0,"offset":18446744073709551615,"limit":18446744073709551615})",
      R"({"id":1,"startLine":18446744073709551615,"count":18446744073709551615})",
      R"({"id":0,"nodeId":-0,"expanded":1,"depth":1e400,"text":7,"path":[],"name":{}})",
      "{\"id\":0,\"text\":\"" + big + "\",\"path\":\"" + big + "\",\"name\":\"" + big + "\"}",
      R"({"path":"","name":"","text":"","id":0,"startLine":0,"count":0})",
  };
  for (std::string_view name : command_names()) {
    for (const auto& payload : payloads) {
      auto reply = invoke_handler(state_, app_, name, payload);
      ASSERT_TRUE(reply.has_value()) << name;
      // An error reply must never carry empty text.
      if (!*reply) {
        EXPECT_FALSE(reply->error().empty()) << name << " " << payload;
      }
    }
  }
}

TEST_F(HandlerTest, UnknownIdForEveryDocumentCommand) {
  // No document has been opened, so the id 7 was never issued, and every document command fails at
  // lookup.
  for (const auto& c : document_calls("7")) {
    EXPECT_EQ(err(c.name, c.args), "unknown document id") << c.name;
  }
  // Closing an unknown id is not an error. It replies "null".
  EXPECT_EQ(ok("close_document", R"({"id":7})"), "null");
}

TEST_F(HandlerTest, PoisonedDocumentsLockFailsEveryDocumentCommand) {
  // A real file is written so that open_document passes its file checks and reaches the poisoned
  // lock.
  const std::string file = testing::json_quote(dir_.write("f.json", "[1]").string());
  open_text("[1]");
  state_.documents.poison();
  std::vector<Call> cases = document_calls("0");
  cases.push_back({"open_document", "{\"path\":" + file + "}"});
  cases.push_back({"open_text", R"({"name":"a","text":"1"})"});
  cases.push_back({"close_document", R"({"id":0})"});
  // Every case, the opening commands included, fails with the same lock error once documents is
  // poisoned.
  for (const auto& c : cases) EXPECT_EQ(err(c.name, c.args), "state lock poisoned") << c.name;
  // Both refused insertions used up their ids; the refused file was neither recorded nor kept.
  EXPECT_EQ(state_.next_id.load(), 3u);
  // open_text took id 0, and the two refused insertions then drew ids 1 and 2, which leaves
  // next_id at 3.
  EXPECT_TRUE(state_.path_ids.lock()->empty());
  // A poisoned Guarded still hands out its value (see GuardedTest), so the table can be read. It
  // still holds only document 0.
  EXPECT_EQ(state_.documents.lock()->size(), 1u);
}

TEST_F(HandlerTest, RepliesEscapeStrings) {
  open_text("1", "a\tb\"c\x01");
  EXPECT_NE(ok("get_metadata", R"({"id":0})").find(R"("path":"a\tb\"c\u0001")"), std::string::npos);
}

// The holder is still alive while the exception unwinds, so the lock becomes poisoned. The write
// of 2 made before the throw is kept and is visible to the next taker.
TEST(GuardedTest, ExceptionWhileHeldPoisonsForLaterTakers) {
  Guarded<int> value(1);
  EXPECT_FALSE(value.lock().poisoned());
  try {
    auto held = value.lock();
    *held = 2;
    throw std::runtime_error("boom");
  } catch (const std::runtime_error&) {
  }
  auto later = value.lock();
  EXPECT_TRUE(later.poisoned());
  EXPECT_EQ(*later, 2);
}

// The holder is created and destroyed inside a catch handler with no new exception leaving its
// scope. An exception that is already being handled must not count as a failure.
TEST(GuardedTest, TakingInsideACatchDoesNotPoison) {
  Guarded<int> value;
  try {
    throw std::runtime_error("outside");
  } catch (const std::runtime_error&) {
    auto held = value.lock();  // no exception leaves this holder's scope
  }
  EXPECT_FALSE(value.poisoned());
}

}  // namespace
}  // namespace larkspan
