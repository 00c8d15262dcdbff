// Opening, pasting, updating and reloading documents, and the watch step of opening.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "documents/encoding.h"
#include "host/watcher.h"
#include "json/value.h"
#include "test_support.h"

namespace larkspan {
namespace {

using testing::json_quote;

// Records the folders it is asked to watch; refuses them when told to.
class FakeWatcher : public host::Watcher {
 public:
  // dirs is borrowed and must outlive the watcher. Every folder is recorded, including the ones it
  // refuses.
  explicit FakeWatcher(std::vector<std::filesystem::path>* dirs, bool refuse = false)
      : dirs_(dirs), refuse_(refuse) {}
  // The folder is recorded before refusing, so refused attempts are counted too.
  support::Status watch(const std::filesystem::path& dir) override {
    dirs_->push_back(dir);
    if (refuse_) return support::error("refused");
    return {};
  }
  bool idle() const override { return true; }

 private:
  std::vector<std::filesystem::path>* dirs_;
  bool refuse_;
};

class OpenTest : public testing::CommandTest {
 protected:
  std::string open_path(const std::filesystem::path& path) {
    return err("open_document", "{\"path\":" + json_quote(path.string()) + "}");
  }
  std::string metadata(std::uint32_t id) {
    return ok("get_metadata", "{\"id\":" + std::to_string(id) + "}");
  }
  const Document& doc(std::uint32_t id) {
    auto held = state_.documents.lock();
    return held->at(id);  // tests only read it while no command runs
  }
  // This collects the folders handed to a FakeWatcher that is installed into state_.
  std::vector<std::filesystem::path> watched_;
};

TEST_F(OpenTest, RefusedPaths) {
  const auto missing = dir_.path() / "missing.json";
  // A missing file and an empty path both fail with the OS "no such file" text, error 2.
  EXPECT_EQ(open_path(missing), "cannot open path: No such file or directory (os error 2)");
  EXPECT_EQ(open_path(""), "cannot open path: No such file or directory (os error 2)");
  // Directories and FIFOs are refused before their contents are read.
  EXPECT_EQ(open_path(dir_.path()), "path is not a regular file");
  // An empty file is refused on open, although reload accepts one (see
  // ReloadKeepsExpandedIdsBelowTheNewCount).
  EXPECT_EQ(open_path(dir_.write("empty.json", "")), "file is empty");
  const auto fifo = dir_.path() / "pipe.json";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(open_path(fifo), "path is not a regular file");
  const auto huge = dir_.write("huge.json", "");
  // 1 << 32 bytes is exactly 4 GiB, so the limit refuses a file of exactly that size.
  ASSERT_EQ(truncate(huge.c_str(), off_t{1} << 32), 0);  // sparse: costs no disk
  EXPECT_EQ(open_path(huge), "file is larger than the 4 GiB limit");
  // A NUL would otherwise cut the path short and name the folder's file "a".
  dir_.write("a", "[1]");
  EXPECT_EQ(
      err("open_document", "{\"path\":\"" + (dir_.path() / "a").string() + "\\u0000b.json\"}"),
      "cannot open path: Invalid argument (os error 22)");
  EXPECT_EQ(state_.next_id.load(), 0u);  // no failed open drew an id
}

TEST_F(OpenTest, Utf8FileIsKeptAsItsBytes) {
  const std::uint32_t id = open_file("plain.json", "{\"a\":[1,2]}\n");
  const std::string path = (dir_.path() / "plain.json").string();
  // The file is 12 bytes with a trailing newline, which gives 2 lines. It has 4 nodes: the object,
  // its array, 1 and 2.
  EXPECT_EQ(ok("get_metadata", R"({"id":0})"),
            "{\"path\":" + json_quote(path) +
                ",\"size_bytes\":12,\"encoding\":\"UTF-8\",\"format\":\"json\",\"line_count\":2,"
                "\"node_count\":4,\"modified_on_disk\":false}");
  // A file that is already UTF-8 is used as its mapped bytes, not copied.
  EXPECT_TRUE(doc(id).text.mapped());
  EXPECT_EQ(doc(id).text.bytes(), "{\"a\":[1,2]}\n");
}

TEST_F(OpenTest, ByteOrderMarksDecide) {
  const std::uint32_t utf8 = open_file("bom8.json", "\xEF\xBB\xBF[1]");
  // The 3-byte UTF-8 mark is stripped, so the text is a copy and no longer the mapping.
  EXPECT_EQ(doc(utf8).text.bytes(), "[1]");
  EXPECT_FALSE(doc(utf8).text.mapped());
  EXPECT_NE(metadata(utf8).find("\"encoding\":\"UTF-8\""), std::string::npos);
  // size_bytes counts the file as stored, mark included: 3 + 3 = 6.
  EXPECT_NE(metadata(utf8).find("\"size_bytes\":6"), std::string::npos);
  EXPECT_NE(metadata(utf8).find("\"node_count\":2"), std::string::npos);

  const std::uint32_t le = open_file("le.json", std::string("\xFF\xFE[\0\"\0\xE9\0\"\0]\0", 12));
  // The 12-byte file (mark plus five UTF-16 code units) becomes the UTF-8 bytes shown.
  EXPECT_EQ(doc(le).text.bytes(), "[\"\xC3\xA9\"]");
  EXPECT_NE(metadata(le).find("\"encoding\":\"UTF-16LE\""), std::string::npos);
  const std::uint32_t be = open_file("be.json", std::string("\xFE\xFF\0[\0]", 6));
  EXPECT_EQ(doc(be).text.bytes(), "[]");
  EXPECT_NE(metadata(be).find("\"encoding\":\"UTF-16BE\""), std::string::npos);
}

TEST_F(OpenTest, LegacyFileIsDecoded) {
  std::string latin;
  // Without a byte order mark, the encoding comes from detection over these 40 repeated
  // legacy-encoded lines. The test then expects them converted to UTF-8.
  for (int i = 0; i < 40; ++i) latin += "{\"caf\xE9\":\"d\xE9j\xE0 vu, tr\xE8s \xE9l\xE9gant\"}\n";
  const std::uint32_t id = open_file("latin.jsonl", latin);
  EXPECT_NE(metadata(id).find("\"encoding\":\"windows-1252\""), std::string::npos);
  EXPECT_TRUE(doc(id).text.bytes().starts_with("{\"caf\xC3\xA9\":\"d\xC3\xA9j\xC3\xA0 vu"));
  // Edited text arrives as UTF-8, so the encoding switches to UTF-8 in the update reply and in
  // later metadata.
  const std::string info = ok("update_text", "{\"id\":" + std::to_string(id) + ",\"text\":\"{}\"}");
  EXPECT_NE(info.find("\"encoding\":\"UTF-8\""), std::string::npos);
  EXPECT_NE(metadata(id).find("\"encoding\":\"UTF-8\""), std::string::npos);

  std::string sjis;
  for (int i = 0; i < 40; ++i) {
    // This is a second legacy case, checked only by its detected name and the UTF-8 prefix it must
    // decode to.
    sjis += "{\"t\":\"\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x83\x65\x83\x4c\x83\x58\x83\x67\"}\n";
  }
  const std::uint32_t jp = open_file("sjis.jsonl", sjis);
  EXPECT_NE(metadata(jp).find("\"encoding\":\"Shift_JIS\""), std::string::npos);
  EXPECT_TRUE(doc(jp).text.bytes().starts_with("{\"t\":\"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"));
}

TEST_F(OpenTest, InvalidUtf8AfterTheSampleStaysAsBytes) {
  // 70000 'a' bytes push the stray 0xFF past the detector's sample, so the file stays UTF-8 and
  // mapped.
  std::string text = "[\"" + std::string(70000, 'a') + "\",\"\xFF\"]";
  const std::uint32_t id = open_file("late.json", text);
  EXPECT_NE(metadata(id).find("\"encoding\":\"UTF-8\""), std::string::npos);
  EXPECT_TRUE(doc(id).text.mapped());
  // Node 2 is the second string. Its invalid byte reads back as the replacement character U+FFFD.
  EXPECT_EQ(ok("get_node_value", "{\"id\":0,\"nodeId\":2}"), "\"\xEF\xBF\xBD\"");
}

TEST_F(OpenTest, FormatComesFromTheCanonicalName) {
  // The extension is matched without regard to case. A JSON Lines document builds no tree, hence
  // node_count 0.
  const std::uint32_t upper = open_file("DATA.JSONL", "[1]\n");
  EXPECT_NE(metadata(upper).find("\"format\":\"jsonl\""), std::string::npos);
  EXPECT_NE(metadata(upper).find("\"node_count\":0"), std::string::npos);
  const auto target = dir_.write("real.jsonl", "{}\n");
  const auto link = dir_.path() / "link.json";
  std::filesystem::create_symlink(target, link);
  // The link is named .json, but the format and the shown path come from the resolved target.
  const std::string info = ok("open_document", "{\"path\":" + json_quote(link.string()) + "}");
  EXPECT_NE(info.find("\"format\":\"jsonl\""), std::string::npos);
  EXPECT_NE(info.find(json_quote(target.string())), std::string::npos);
}

TEST_F(OpenTest, OpenTextNamesAndBlankText) {
  // A name that is all blanks falls back to "pasted.json".
  EXPECT_EQ(
      ok("open_text", R"({"name":"   ","text":"[1]"})"),
      R"({"id":0,"metadata":{"path":"pasted.json","size_bytes":3,"encoding":"UTF-8","format":"json","line_count":1,"node_count":2,"modified_on_disk":false},"parse_error":null})");
  // A non-blank name is kept as given, leading space included, and still picks jsonl.
  EXPECT_NE(ok("open_text", R"({"name":" a.jsonl","text":"{}"})")
                .find(R"("path":" a.jsonl","size_bytes":2,"encoding":"UTF-8","format":"jsonl")"),
            std::string::npos);
  // Text made only of white space, Unicode spaces included, is refused as empty.
  for (std::string_view blank : {R"("")", R"(" \t\r\n")", R"("\u3000\u00a0\u2028\u200a\u0085")"}) {
    EXPECT_EQ(err("open_text", "{\"name\":\"x\",\"text\":" + std::string(blank) + "}"),
              "nothing to open: the text is empty");
  }
  // Only the two successful pastes drew ids, so 0 and 1 were used.
  EXPECT_EQ(state_.next_id.load(), 2u);
  EXPECT_NE(ok("open_text", R"({"name":"x","text":"\u200b"})").find("\"parse_error\":{"),
            std::string::npos);  // U+200B is not white space
}

TEST_F(OpenTest, ParseErrorIsReportedOnce) {
  // The error points at the "2" in "[1 2]": column 4, byte offset 3. The expected-character
  // message is part of the reply.
  EXPECT_EQ(
      ok("open_text", R"({"name":"b.json","text":"[1 2]"})"),
      R"({"id":0,"metadata":{"path":"b.json","size_bytes":5,"encoding":"UTF-8","format":"json","line_count":1,"node_count":0,"modified_on_disk":false},"parse_error":{"message":"expected `,` or `]`","line":1,"column":4,"byte_offset":3}})");
  // Metadata carries no parse error. It is reported only in the open reply.
  EXPECT_EQ(
      metadata(0),
      R"({"path":"b.json","size_bytes":5,"encoding":"UTF-8","format":"json","line_count":1,"node_count":0,"modified_on_disk":false})");
  // A document that failed to parse has nothing expanded.
  EXPECT_TRUE(doc(0).expanded.set().empty());
}

TEST_F(OpenTest, UpdateText) {
  open_text(R"({"a":[1,2]})");
  ok("set_node_expanded", R"({"id":0,"nodeId":1,"expanded":true})");
  // Empty text is a parse error for JSON ("empty input"), and it clears the expanded set.
  const std::string info = ok("update_text", R"({"id":0,"text":""})");
  EXPECT_NE(
      info.find(R"("parse_error":{"message":"empty input","line":1,"column":1,"byte_offset":0})"),
      std::string::npos);
  EXPECT_NE(info.find(R"("size_bytes":0)"), std::string::npos);
  EXPECT_TRUE(doc(0).expanded.set().empty());
  ok("update_text", R"({"id":0,"text":"[[1],[2]]"})");
  // A successful update expands only the root. Node 1, expanded before, is not restored.
  EXPECT_EQ(doc(0).expanded.set(), (dravik::ExpandedSet{0}));
  open_text("{}", "x.jsonl");
  // For JSON Lines, empty text is not a parse error.
  EXPECT_NE(ok("update_text", R"({"id":1,"text":""})").find(R"("parse_error":null)"),
            std::string::npos);
}

TEST_F(OpenTest, ReloadKeepsExpandedIdsBelowTheNewCount) {
  // The 7 nodes have ids 0–6: the root, [1], 1, [2], 2, [3] and 3.
  const auto path = dir_.write("r.json", "[[1],[2],[3]]");  // 7 nodes
  open_file("r.json", "[[1],[2],[3]]");
  ok("set_node_expanded", R"({"id":0,"nodeId":5,"expanded":true})");
  ok("set_node_expanded", R"({"id":0,"nodeId":1,"expanded":true})");
  // The set is now {1, 5}, with the root collapsed.
  ok("set_node_expanded", R"({"id":0,"nodeId":0,"expanded":false})");
  dir_.write("r.json", "[[1],2]");  // 4 nodes
  EXPECT_NE(ok("reload_document", R"({"id":0})").find(R"("node_count":4)"), std::string::npos);
  // The new tree has ids 0–3. Id 5 is dropped because it is ≥ 4 and id 1 is kept. The root is in
  // the set again although it had been collapsed.
  EXPECT_EQ(doc(0).expanded.set(), (dravik::ExpandedSet{0, 1}));
  dir_.write("r.json", "[oops");
  EXPECT_NE(ok("reload_document", R"({"id":0})")
                .find(R"("parse_error":{"message":"unexpected character `o`")"),
            std::string::npos);
  // A reload that fails to parse clears the set, as open does.
  EXPECT_TRUE(doc(0).expanded.set().empty());
  dir_.write("r.json", "");
  // Unlike open, reload accepts an empty file and shows zero bytes.
  EXPECT_NE(ok("reload_document", R"({"id":0})").find(R"("size_bytes":0)"), std::string::npos);
  EXPECT_EQ(doc(0).text.bytes(), "");

  dir_.write("r.json", "[1]");
  ok("reload_document", R"({"id":0})");
  std::filesystem::remove(path);
  // When the file is gone, the reload fails and the last good contents remain readable.
  EXPECT_EQ(err("reload_document", R"({"id":0})"),
            "cannot reopen file: No such file or directory (os error 2)");
  EXPECT_EQ(doc(0).text.bytes(), "[1]");
  EXPECT_EQ(ok("get_node_value", R"({"id":0,"nodeId":1})"), "\"1\"");
}

TEST_F(OpenTest, ReloadRefusalsKeepTheOldContents) {
  const auto path = dir_.write("k.json", "[1]");
  open_file("k.json", "[1]");
  // The file is grown to exactly 4 GiB to trip the size limit on reload.
  ASSERT_EQ(truncate(path.c_str(), off_t{1} << 32), 0);  // sparse: costs no disk
  EXPECT_EQ(err("reload_document", R"({"id":0})"), "file is larger than the 4 GiB limit");
  std::filesystem::remove(path);
  std::filesystem::create_directory(path);
  EXPECT_EQ(err("reload_document", R"({"id":0})"), "path is not a regular file");
  ASSERT_EQ(rmdir(path.c_str()), 0);
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  EXPECT_EQ(err("reload_document", R"({"id":0})"), "path is not a regular file");
  // None of the three refusals touched the text, its mapping or the expanded root.
  EXPECT_EQ(doc(0).text.bytes(), "[1]");
  EXPECT_TRUE(doc(0).text.mapped());
  EXPECT_EQ(doc(0).expanded.set(), (dravik::ExpandedSet{0}));
}

TEST_F(OpenTest, ReloadOpensTheFileByItsOwnName) {
  // A file whose name is not UTF-8 (reached through a link, as the page sends only UTF-8) shows
  // U+FFFD in its path text but still reloads.
  const std::string name = "caf\xE9.json";
  const auto target = dir_.write(name, "[1]");
  const auto link = dir_.path() / "link.json";
  std::filesystem::create_symlink(target, link);
  ok("open_document", "{\"path\":" + json_quote(link.string()) + "}");
  // The non-UTF-8 byte shows as U+FFFD in the path text, but the stored name keeps the real bytes.
  EXPECT_NE(metadata(0).find("caf\xEF\xBF\xBD.json"), std::string::npos);
  dir_.write(name, "[1,2]");
  // The reload reaches the rewritten [1,2] through those bytes: 3 nodes.
  EXPECT_NE(ok("reload_document", R"({"id":0})").find(R"("node_count":3)"), std::string::npos);

  // Pasted text reloads from its name; a NUL in it must not name the file before the NUL.
  dir_.write("a", "[1,2,3]");
  // The pasted name has a NUL after the path of "a". The reload fails with error 22 and does not
  // read "a".
  open_text("[9]", (dir_.path() / "a").string() + std::string(1, '\0') + "b.json");
  EXPECT_EQ(err("reload_document", R"({"id":1})"),
            "cannot reopen file: Invalid argument (os error 22)");
  EXPECT_EQ(doc(1).text.bytes(), "[9]");
}

// Another program truncating or rewriting an open file changes nothing the document shows.
TEST_F(OpenTest, FileChangedOnDiskKeepsTheOpenBytes) {
  std::string text = "[";
  // This builds 20000 string elements, which get node ids 1–20000.
  for (int i = 0; i < 20000; ++i) text += i ? ",\"value\"" : "\"value\"";
  text += "]";
  const auto path = dir_.write("t.json", text);
  open_file("t.json", text);
  // Truncating the file to zero bytes must not change what node 20000 shows.
  ASSERT_EQ(truncate(path.c_str(), 0), 0);
  EXPECT_EQ(ok("get_node_value", R"({"id":0,"nodeId":20000})"), R"("\"value\"")");
  // Overwriting every byte with 'x' at the same length must not change it either. Raw lines and
  // tree previews still show the original text.
  dir_.write("t.json", std::string(text.size(), 'x'));
  EXPECT_EQ(ok("get_node_value", R"({"id":0,"nodeId":19999})"), R"("\"value\"")");
  EXPECT_NE(ok("get_raw_lines", R"({"id":0,"startLine":0,"count":1})").find("\\\"value\\\""),
            std::string::npos);
  EXPECT_NE(ok("get_tree_window", R"({"id":0,"offset":20000,"limit":1})")
                .find(R"("preview":"\"value\"")"),
            std::string::npos);
}

// A sparse file's holes are given as zeros without being read; its text is the same as that of
// the same bytes written out, also where data starts or ends inside a code unit or a hole
// starts inside the detector's sample.
TEST_F(OpenTest, SparseFileDecodesLikeItsBytes) {
  // Each Write is a run of bytes stored at an offset. Everything not written stays a hole.
  struct Write {
    std::uint64_t offset;
    std::string bytes;
  };
  struct Case {
    std::string_view name;
    std::uint64_t size;
    std::vector<Write> writes;
  };
  constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
  const Case cases[] = {
      {"marked.json",
       9 * kMiB + 3,
       {{0, std::string("\xFF\xFE[\0", 4)}, {3 * kMiB + 1, std::string("\"\0\xE9\0\"", 5)}}},
      {"zeros.json",
       5 * kMiB + 2,
       {{0, std::string("\0\0\0[", 4)}, {2 * kMiB, std::string("\0\0\0]", 4)}}},
      {"all-hole.json", 3 * kMiB + 1, {}},
  };
  for (const Case& c : cases) {
    const auto path = dir_.write(c.name, "");
    // dense is the same file written out in full and serves as the reference.
    std::string dense(c.size, '\0');
    {
      const int fd = ::open(path.c_str(), O_WRONLY);
      ASSERT_GE(fd, 0);
      for (const Write& w : c.writes) {
        ASSERT_EQ(::pwrite(fd, w.bytes.data(), w.bytes.size(), static_cast<off_t>(w.offset)),
                  static_cast<ssize_t>(w.bytes.size()));
        dense.replace(w.offset, w.bytes.size(), w.bytes);
      }
      // Extending to the full size leaves the tail as a hole, and the whole file as one for the
      // case with no writes.
      ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(c.size)), 0);
      ::close(fd);
    }
    // The expected text is computed the same way the test expects the opener to work. First a byte
    // order mark is checked, otherwise detection runs over the first kSampleBytes. Then the text
    // after the mark is decoded.
    const auto bom = encoding::sniff_bom(dense);
    const std::string name = bom ? std::string(bom->encoding)
                                 : encoding::detect(dense.substr(0, encoding::kSampleBytes));
    auto expected = encoding::decode(std::string_view(dense).substr(bom ? bom->length : 0), name);
    ASSERT_TRUE(expected) << c.name;
    const std::string info = ok("open_document", "{\"path\":" + json_quote(path.string()) + "}");
    // The open just drew the newest id, so it is next_id minus 1.
    const std::uint32_t id = state_.next_id.load() - 1;
    EXPECT_NE(info.find("\"encoding\":\"" + name + "\""), std::string::npos) << c.name << info;
    // Comparing inside EXPECT_TRUE keeps a failure from printing multi-megabyte strings.
    EXPECT_TRUE(doc(id).text.bytes() == *expected) << c.name;
  }
}

TEST_F(OpenTest, WatchStepHandsEachFolderOverOnce) {
  *state_.watcher.lock() = std::make_unique<FakeWatcher>(&watched_);
  // The three opens in one folder must produce a single watch call.
  open_file("a.json", "1");
  open_file("b.json", "2");
  open_file("a.json", "1");  // opened again: the newest id gets the events
  EXPECT_EQ(watched_, std::vector<std::filesystem::path>{dir_.path()});
  EXPECT_EQ(*state_.watched_dirs.lock(), WatchedDirs{dir_.path()});
  // Each path maps to the newest id that opened it. a.json was reopened as id 2.
  EXPECT_EQ(*state_.path_ids.lock(),
            (PathIds{{dir_.path() / "a.json", 2}, {dir_.path() / "b.json", 1}}));
  // Closing id 2 hands a.json back to id 0, which still shows it.
  ok("close_document", R"({"id":2})");  // id 0 still shows a.json and takes its events
  EXPECT_EQ(*state_.path_ids.lock(),
            (PathIds{{dir_.path() / "a.json", 0}, {dir_.path() / "b.json", 1}}));
  ok("close_document", R"({"id":0})");
  EXPECT_EQ(*state_.path_ids.lock(), (PathIds{{dir_.path() / "b.json", 1}}));
  // Closing every document for a folder leaves that folder watched.
  EXPECT_EQ(*state_.watched_dirs.lock(), WatchedDirs{dir_.path()});
  open_text("3");  // pasted text is never watched
  // Only the two file paths are recorded.
  EXPECT_EQ(state_.path_ids.lock()->size(), 1u);
}

TEST_F(OpenTest, WatchStepFailuresNeverFailTheOpen) {
  *state_.watcher.lock() = std::make_unique<FakeWatcher>(&watched_, /*refuse=*/true);
  open_file("a.json", "1");
  open_file("b.json", "1");
  // Each open of the refused folder calls watch again, because a refusal is not remembered in
  // watched_dirs.
  EXPECT_EQ(watched_.size(), 2u);  // refused folders are tried again
  EXPECT_TRUE(state_.watched_dirs.lock()->empty());
  // The paths are still recorded even though the folder was refused.
  EXPECT_EQ(state_.path_ids.lock()->size(), 2u);

  // With the watcher lock poisoned, watch is not called at all, but the path is still recorded.
  state_.watcher.poison();
  open_file("c.json", "1");
  EXPECT_EQ(watched_.size(), 2u);
  EXPECT_EQ(state_.path_ids.lock()->size(), 3u);

  // With watched_dirs poisoned, the open succeeds but c.json's entry is the last recorded, so the
  // count stays at 3.
  state_.watched_dirs.poison();
  open_file("d.json", "1");
  EXPECT_EQ(state_.path_ids.lock()->size(), 3u);

  state_.path_ids.poison();
  // Closing still replies "null" when path_ids is poisoned.
  EXPECT_EQ(ok("close_document", R"({"id":0})"), "null");
}

// A watcher that fails by throwing: the open still answers, and the locks it held are poisoned.
class ThrowingWatcher : public host::Watcher {
 public:
  // This fails by throwing instead of returning an error status.
  support::Status watch(const std::filesystem::path&) override {
    throw std::runtime_error("watch failed");
  }
  bool idle() const override { return true; }
};

TEST_F(OpenTest, ThrowingWatchStepStillOpens) {
  *state_.watcher.lock() = std::make_unique<ThrowingWatcher>();
  // The throw does not reach the reply. The open answers with id 0.
  const std::string info =
      ok("open_document", "{\"path\":" + json_quote(dir_.write("a.json", "[1]").string()) + "}");
  EXPECT_TRUE(info.starts_with(R"({"id":0,"metadata":)")) << info;
  // Both locks held during the watch call are poisoned by the exception, and the path is not
  // recorded.
  EXPECT_TRUE(state_.watched_dirs.poisoned());
  EXPECT_TRUE(state_.watcher.poisoned());
  EXPECT_TRUE(state_.path_ids.lock()->empty());
  // The document itself is fully usable.
  EXPECT_EQ(ok("get_node_value", R"({"id":0,"nodeId":1})"), "\"1\"");
}

TEST_F(OpenTest, NoWatcherStillRecordsThePath) {
  // With no watcher installed, no folder is recorded as watched, but the path still maps to its
  // id.
  open_file("a.json", "1");
  EXPECT_TRUE(state_.watched_dirs.lock()->empty());
  EXPECT_EQ(state_.path_ids.lock()->size(), 1u);
}

}  // namespace
}  // namespace larkspan
