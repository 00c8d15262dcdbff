// Every path of the scanner (the block index with each kernel the machine runs, and the
// byte-by-byte scanner) against a plain scanner written straight from the grammar, on generated
// and mutated inputs and on the public parsing suite, where it is also held against the JSON
// reader; plus the limits: deep nesting and inputs of 4 GiB or more.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "dravik/parse.h"
#include "json/value.h"
#include "reader_agreement.h"

namespace dravik {
namespace {

// ---- Reference scanner: one byte at a time, no shortcuts. --------------------------------
class ReferenceScanner {
 public:
  explicit ReferenceScanner(std::string_view s) : s_(s) {}

  ScanResult run() {
    lines_.push_back(0);
    skip();
    if (at_end()) return fail("empty input", pos_);
    if (!value(KeyRef::none(), kNoNode)) return error();
    while (!stack_.empty()) {
      if (!step()) return error();
    }
    skip();
    if (!at_end()) return fail("trailing characters after top-level value", pos_);
    return DocumentIndex{nodes_, lines_};
  }

 private:
  struct Open {
    std::uint32_t id, count;
    bool object;
  };
  bool at_end() const { return pos_ >= s_.size(); }
  unsigned char cur() const { return static_cast<unsigned char>(s_[pos_]); }
  void skip() {
    while (!at_end() && (cur() == ' ' || cur() == '\t' || cur() == '\r' || cur() == '\n')) {
      const bool lf = cur() == '\n';
      ++pos_;
      if (lf) lines_.push_back(static_cast<std::uint32_t>(pos_));
    }
  }
  bool set(std::string m, std::size_t at) {
    msg_ = std::move(m);
    at_ = at;
    return false;
  }
  ScanResult fail(std::string m, std::size_t at) {
    set(std::move(m), at);
    return error();
  }
  ScanResult error() {
    std::size_t i = 0;
    while (i + 1 < lines_.size() && lines_[i + 1] <= at_) ++i;
    return support::Error<ParseError>{ParseError{msg_, at_, static_cast<std::uint32_t>(i + 1),
                                                 static_cast<std::uint32_t>(at_ - lines_[i] + 1)}};
  }
  bool step() {
    skip();
    if (at_end()) return set("unexpected end of input inside container", pos_);
    Open top = stack_.back();
    const char close = top.object ? '}' : ']';
    if (cur() == static_cast<unsigned char>(close)) {
      ++pos_;
      nodes_[top.id].end = static_cast<std::uint32_t>(pos_);
      nodes_[top.id].set_child_count(top.count);
      nodes_[top.id].subtree_end = static_cast<std::uint32_t>(nodes_.size());
      stack_.pop_back();
      return true;
    }
    if (top.count > 0) {
      if (cur() != ',') return set(std::string("expected `,` or `") + close + "`", pos_);
      ++pos_;
      skip();
    }
    KeyRef key = KeyRef::index(top.count);
    if (top.object) {
      if (at_end()) return set("expected object key", pos_);
      if (cur() != '"') return set("expected string key", pos_);
      const std::size_t a = pos_;
      if (!string()) return false;
      key = KeyRef::key(static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(pos_));
      skip();
      if (at_end() || cur() != ':') return set("expected `:` after object key", pos_);
      ++pos_;
    }
    const std::size_t at = stack_.size() - 1;  // value() may push a new container
    if (!value(key, top.id)) return false;
    stack_[at].count++;
    return true;
  }
  bool value(KeyRef key, std::uint32_t parent) {
    skip();
    if (at_end()) return set("unexpected end of input", pos_);
    const std::size_t start = pos_;
    const auto id = static_cast<std::uint32_t>(nodes_.size());
    NodeKind kind;
    const unsigned char c = cur();
    if (c == '"') {
      if (!string()) return false;
      kind = NodeKind::string;
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      if (!number()) return false;
      kind = NodeKind::number;
    } else if (c == 't' || c == 'f' || c == 'n') {
      const std::string word = c == 't' ? "true" : c == 'f' ? "false" : "null";
      if (s_.substr(pos_, word.size()) != word) {
        return set("invalid literal, expected `" + word + "`", start);
      }
      pos_ += word.size();
      kind = c == 'n' ? NodeKind::null : NodeKind::boolean;
    } else if (c == '{' || c == '[') {
      ++pos_;
      nodes_.push_back(Node{key, static_cast<std::uint32_t>(start), 0, parent, id + 1, 0,
                            c == '{' ? NodeKind::object : NodeKind::array});
      stack_.push_back({id, 0, c == '{'});
      return true;
    } else {
      std::string ch;
      if (c < 0x80) {
        ch.push_back(static_cast<char>(c));
      } else {
        ch.push_back(static_cast<char>(0xC0 | (c >> 6)));
        ch.push_back(static_cast<char>(0x80 | (c & 0x3F)));
      }
      return set("unexpected character `" + ch + "`", start);
    }
    nodes_.push_back(Node{key, static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(pos_),
                          parent, id + 1, 0, kind});
    return true;
  }
  bool string() {
    const std::size_t open = pos_++;
    while (true) {
      if (at_end()) return set("unterminated string", open);
      const unsigned char c = cur();
      if (c == '"') {
        ++pos_;
        return true;
      }
      if (c == '\\') {
        if (pos_ + 1 >= s_.size()) return set("unterminated escape in string", open);
        pos_ += 2;
      } else if (c < 0x20) {
        return set("control character must be escaped in string", pos_);
      } else {
        ++pos_;
      }
    }
  }
  bool digit() const { return !at_end() && cur() >= '0' && cur() <= '9'; }
  bool number() {
    const std::size_t start = pos_;
    if (cur() == '-') ++pos_;
    if (!digit()) return set("invalid number", start);
    if (cur() == '0') {
      ++pos_;
    } else {
      while (digit()) ++pos_;
    }
    if (!at_end() && cur() == '.') {
      ++pos_;
      if (!digit()) return set("invalid number: expected digit after '.'", pos_);
      while (digit()) ++pos_;
    }
    if (!at_end() && (cur() == 'e' || cur() == 'E')) {
      ++pos_;
      if (!at_end() && (cur() == '+' || cur() == '-')) ++pos_;
      if (!digit()) return set("invalid number: expected digit in exponent", pos_);
      while (digit()) ++pos_;
    }
    return true;
  }

  std::string_view s_;
  std::size_t pos_ = 0;
  NodeTable nodes_;
  std::vector<std::uint32_t> lines_;
  std::vector<Open> stack_;
  std::string msg_;
  std::size_t at_ = 0;
};

// ---- Input generation. -----------------------------------------------------------------
class Generator {
 public:
  explicit Generator(std::uint64_t seed) : rng_(seed) {}

  std::string document() {
    std::string out;
    ws(out);
    value(out, 0);
    ws(out);
    return out;
  }

  // Random edits that keep most of the structure, so errors land deep inside documents.
  std::string mutate(std::string s) {
    static constexpr char kAlphabet[] =
        "{}[]\",:\\ \n\t\r0123456789-+.eEtrufalsn\x01\x1f\x7f\x80\xff";
    const int edits = pick(1, 3);
    for (int e = 0; e < edits && !s.empty(); ++e) {
      const std::size_t at = static_cast<std::size_t>(pick(0, static_cast<int>(s.size()) - 1));
      const char ch = kAlphabet[pick(0, sizeof(kAlphabet) - 2)];
      switch (pick(0, 3)) {
        case 0:
          s[at] = ch;
          break;
        case 1:
          s.insert(s.begin() + static_cast<std::ptrdiff_t>(at), ch);
          break;
        case 2:
          s.erase(at, 1);
          break;
        default:
          s.resize(at);
          break;
      }
    }
    return s;
  }

 private:
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  void ws(std::string& out) {
    static constexpr const char* kWs[] = {
        "", "", "", " ", "\n", "\n    ", "\t", "\r\n  ", "                    "};
    out += kWs[pick(0, 8)];
  }
  void string(std::string& out) {
    static constexpr const char* kPieces[] = {"a",
                                              "key",
                                              "\\n",
                                              "\\\"",
                                              "\\u00e9",
                                              "\\ud83d",
                                              "\xC3\xA9",
                                              "\xE2\x82\xAC",
                                              "\\\n",
                                              "\\q",
                                              "long text without specials ",
                                              "\\\\",
                                              "/",
                                              "\x7f"};
    out.push_back('"');
    const int n = pick(0, 6);
    for (int i = 0; i < n; ++i) out += kPieces[pick(0, 13)];
    out.push_back('"');
  }
  void value(std::string& out, int depth) {
    const int kind = depth > 6 ? pick(0, 3) : pick(0, 5);
    switch (kind) {
      case 0:
        string(out);
        break;
      case 1: {
        static constexpr const char* kNums[] = {"0",    "-0",       "12",   "3.25",
                                                "-1e9", "6.02E+23", "1e-7", "123456789012345"};
        out += kNums[pick(0, 7)];
        break;
      }
      case 2:
        out += pick(0, 1) ? "true" : "false";
        break;
      case 3:
        out += "null";
        break;
      case 4:
      case 5: {
        const bool object = kind == 4;
        out.push_back(object ? '{' : '[');
        const int n = pick(0, 5);
        for (int i = 0; i < n; ++i) {
          if (i > 0) out.push_back(',');
          ws(out);
          if (object) {
            string(out);
            ws(out);
            out.push_back(':');
            ws(out);
          }
          value(out, depth + 1);
          ws(out);
        }
        out.push_back(object ? '}' : ']');
        break;
      }
    }
  }
  std::mt19937_64 rng_;
};

void expect_same_as(const ScanResult& got, const ScanResult& want, const std::string& input,
                    std::string_view path) {
  ASSERT_EQ(got.ok(), want.ok()) << path << ": " << testing::PrintToString(input);
  if (want.ok()) {
    EXPECT_EQ(got->nodes, want->nodes) << path << ": " << testing::PrintToString(input);
    EXPECT_EQ(got->line_starts, want->line_starts) << path << ": " << testing::PrintToString(input);
  } else {
    EXPECT_EQ(got.error(), want.error()) << path << ": " << testing::PrintToString(input);
  }
}

void expect_same(const ScanResult& got, const ScanResult& want, const std::string& input) {
  expect_same_as(got, want, input, "scan_document");
}

// Every path of the scanner this machine can run: the block index with each kernel, and the
// byte-by-byte scanner that places errors.
void expect_every_path(const std::string& input) {
  const ScanResult want = ReferenceScanner(input).run();
  expect_same(scan_document(input), want, input);
  for (const auto kernel : {detail::ScanKernel::portable, detail::ScanKernel::sse42,
                            detail::ScanKernel::avx2, detail::ScanKernel::avx512}) {
    if (!detail::scan_kernel_available(kernel)) continue;
    expect_same_as(detail::scan_document_with(as_bytes(input), kernel), want, input,
                   detail::scan_kernel_name(kernel));
    // The block index takes every document that scans, so only errors pay for a second pass.
    EXPECT_EQ(detail::scan_document_indexed(as_bytes(input), kernel).has_value(), want.ok())
        << detail::scan_kernel_name(kernel) << ": " << testing::PrintToString(input);
  }
  expect_same_as(detail::scan_document_bytewise(as_bytes(input)), want, input, "bytewise");
}

TEST(ScanReference, MatchesPlainScannerOnGeneratedInputs) {
  Generator gen(7);
  int parsed = 0;
  for (int i = 0; i < 4000; ++i) {
    const std::string doc = gen.document();
    const std::string input = (i % 3 == 0) ? doc : gen.mutate(doc);
    const ScanResult want = ReferenceScanner(input).run();
    parsed += want.ok() ? 1 : 0;
    expect_same(detail::scan_document_portable(as_bytes(input)), want, input);
    expect_every_path(input);
    EXPECT_EQ(reader_disagreement(input), "") << testing::PrintToString(input);
    if (testing::Test::HasFailure()) return;
  }
  // Both outcomes must be well represented for the comparison to mean anything.
  EXPECT_GT(parsed, 1000);
  EXPECT_LT(parsed, 3800);
}

TEST(ScanReference, MatchesPlainScannerOnRandomBytes) {
  std::mt19937_64 rng(11);
  for (int i = 0; i < 3000; ++i) {
    std::string input(static_cast<std::size_t>(rng() % 64), '\0');
    for (char& c : input)
      c = static_cast<char>(rng() % 4 == 0 ? rng() : "\"\\ a1[]{},:"[rng() % 11]);
    expect_same(detail::scan_document_portable(as_bytes(input)), ReferenceScanner(input).run(),
                input);
    expect_every_path(input);
    EXPECT_EQ(reader_disagreement(input), "") << testing::PrintToString(input);
    if (testing::Test::HasFailure()) return;
  }
}

// Strings whose specials sit at every position of a 16- or 8-byte block, up to the input end.
TEST(ScanReference, StringSpecialsAtEveryBlockPosition) {
  for (std::size_t len = 0; len < 40; ++len) {
    for (const char* tail : {"\"", "\\", "\\\"", "\x01", "\"]", ""}) {
      std::string input = "[\"";
      input.append(len, 'x').append(tail);
      expect_same(detail::scan_document_portable(as_bytes(input)), ReferenceScanner(input).run(),
                  input);
      expect_every_path(input);
      std::string spaced = "[";
      spaced.append(len, ' ').append("1").append(tail);
      expect_every_path(spaced);
    }
  }
}

// Documents of many blocks, whole and mutated: string state, escapes and number or literal runs
// carried across 64-byte block boundaries, and errors deep inside.
TEST(ScanReference, EveryKernelMatchesOnLongDocuments) {
  Generator gen(23);
  int parsed = 0;
  for (int i = 0; i < 300; ++i) {
    std::string doc = "[";
    for (int k = 0, n = 4 + i % 40; k < n; ++k) {
      if (k > 0) doc += ",";
      doc += gen.document();
    }
    doc += "]";
    const std::string input = (i % 2 == 0) ? doc : gen.mutate(doc);
    parsed += ReferenceScanner(input).run().ok() ? 1 : 0;
    expect_every_path(input);
    if (testing::Test::HasFailure()) return;
  }
  EXPECT_GT(parsed, 150);
  EXPECT_LT(parsed, 300);
}

// Documents far larger than the share of the input indexed at a time (a few kilobytes): every
// step of the builder meets the end of the indexed entries somewhere, also inside long strings
// without any entry, deep nesting and runs of bare brackets; and errors land past the first
// share.
TEST(ScanReference, EveryKernelMatchesAcrossIndexedShares) {
  Generator gen(31);
  std::mt19937_64 rng(5);
  int parsed = 0;
  for (int i = 0; i < 60; ++i) {
    std::string doc = "[";
    while (doc.size() < 40000 + static_cast<std::size_t>(i) * 997) {
      if (doc.size() > 1) doc += ",";
      switch (rng() % 4) {
        case 0:
          doc.append("\"").append(rng() % 20000, 'x').append("\"");
          break;
        case 1: {
          const std::size_t depth = rng() % 5000;
          doc.append(depth, '[').append(depth, ']');
          break;
        }
        case 2:
          doc.append("{\"k\":").append(rng() % 3000, ' ').append("1}");
          break;
        default:
          doc += gen.document();
          break;
      }
    }
    doc += "]";
    const std::string input = (i % 2 == 0) ? doc : gen.mutate(doc);
    parsed += ReferenceScanner(input).run().ok() ? 1 : 0;
    expect_every_path(input);
    if (testing::Test::HasFailure()) return;
  }
  EXPECT_GT(parsed, 25);
  EXPECT_LT(parsed, 60);
}

// Runs of backslashes of every length ending at every offset around a block boundary, before a
// quote or a plain byte; and every kind of token straddling the boundary or ending the input.
TEST(ScanReference, BlockBoundariesAndInputEnds) {
  for (std::size_t pad = 50; pad < 80; ++pad) {
    for (std::size_t run = 0; run < 6; ++run) {
      for (const char* after : {"\"", "a\"", "\"]", ""}) {
        std::string input = "[";
        input.append(pad, ' ').append("\"x").append(run, '\\').append(after);
        expect_every_path(input);
        expect_every_path(input + "]");
      }
    }
    for (const char* token : {"123",
                              "-0.5e+7",
                              "1e",
                              "1.",
                              "-",
                              "01",
                              "true",
                              "tru",
                              "false",
                              "fals",
                              "null",
                              "nul",
                              "nullx",
                              "truex",
                              "falsex",
                              "frue",
                              "talse",
                              "vrue",
                              "valse",
                              "drue",
                              "dalse",
                              "fAlse",
                              "1x",
                              "\"s\"",
                              "\"s\"x",
                              "\"s\"\"t\"",
                              "{}",
                              "[]",
                              "\"\x01\"",
                              "\"a\nb\"",
                              "\"a\\\nb\"",
                              "\x0c",
                              "\x1a",
                              "1\x0c",
                              "\"\\\"\"",
                              "\\\"1\"",
                              "-12345678901234567890.5e-10",
                              "123456789012345",
                              "1234567890123456",
                              "0.000000000000001",
                              "1.e5",
                              "1e5.3",
                              "1.2.3",
                              "1ee5",
                              "1e+-5",
                              "-.5",
                              "1+",
                              "2e3e4",
                              "-01",
                              "00",
                              "1E+",
                              "0e0",
                              "-0E-0",
                              "9.9e+99",
                              "1-2",
                              "1.5e",
                              "12.x",
                              "-x"}) {
      const std::string head(pad, ' ');
      for (const auto& [before, between, end] : {std::array<const char*, 3>{"", "", ""},
                                                 {"[", "", "]"},
                                                 {"{\"k\":", "", "}"},
                                                 {"[", ",\n", "\n]"},
                                                 {"[", "", ", 0, 1, 2]"}}) {
        std::string input(before);
        input.append(head).append(token);
        if (*between != '\0') input.append(between).append(token);
        expect_every_path(input.append(end));
      }
    }
  }
}

// ---- The public parsing suite ------------------------------------------------------------

std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every y_ file scans and every n_ file fails, but for the n_ files whose only fault is an
// escape (the scanner takes a backslash and any one byte); of the i_ files only those that are
// not UTF-8 JSON (a byte-order mark, UTF-16) fail: numbers of any size, strings that are not
// UTF-8 or hold a lone surrogate, and 500 levels of nesting all scan. Every path of the scanner
// gives the same answer, and the reader judges every file alike but for what stands inside
// strings and its own nesting limit.
TEST(ScanSuite, JsonTestSuite) {
  const std::filesystem::path dir =
      std::filesystem::path(LARKSPAN_SHARED_DIR) / "testdata/json-test-suite/test_parsing";
  if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no test suite at " << dir;
  const std::set<std::string> not_utf8_json = {
      "i_string_UTF-16LE_with_BOM.json", "i_string_utf16BE_no_BOM.json",
      "i_string_utf16LE_no_BOM.json", "i_structure_UTF-8_BOM_empty_object.json"};
  std::vector<std::string> wrong;
  std::vector<std::string> lenient_escapes;
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.size() < 2 || name[1] != '_') continue;
    ++files;
    const std::string text = slurp(entry.path());
    expect_every_path(text);
    const ScanResult result = scan_document(text);
    const std::string verdict = result.ok() ? "scans" : "fails: " + result.error().message;
    if (const std::string differs = reader_disagreement(text); !differs.empty()) {
      wrong.push_back(name + ": " + differs);
    }
    if (name[0] == 'n' && result.ok()) {
      // Taken only for an escape: the reader refuses it, and takes it with its strings emptied.
      const bool escape = name.starts_with("n_string_") && text.find('\\') != std::string::npos &&
                          !json::read(text).ok() &&
                          json::read(with_empty_strings(*result, text)).ok();
      if (escape) {
        lenient_escapes.push_back(name);
        continue;
      }
    }
    const bool want = name[0] == 'y' || (name[0] == 'i' && !not_utf8_json.contains(name));
    if (result.ok() != want) wrong.push_back(name + " " + verdict);
  }
  EXPECT_GT(files, 300);
  EXPECT_FALSE(lenient_escapes.empty());
  EXPECT_TRUE(wrong.empty()) << testing::PrintToString(wrong);
}

TEST(ScanLimits, MillionLevelsDeepCostNoCallStack) {
  constexpr std::size_t kDepth = 1'000'000;
  const std::string input = std::string(kDepth, '[') + std::string(kDepth, ']');
  const ScanResult result = scan_document(input);
  ASSERT_TRUE(result.ok()) << result.error().message;
  ASSERT_EQ(result->nodes.size(), kDepth);
  EXPECT_EQ(depth_of(result->nodes, kDepth - 1), kDepth - 1);
  EXPECT_EQ(result->nodes.back().start, kDepth - 1);
  EXPECT_EQ(result->nodes.back().end, kDepth + 1);
  EXPECT_EQ(result->nodes.front().subtree_end, kDepth);

  const ScanResult unclosed = scan_document(std::string(kDepth, '{'));
  ASSERT_FALSE(unclosed.ok());
  EXPECT_EQ(unclosed.error().message, "expected string key");

  // A node per byte, twice the bound a document that closes can reach: the table grows.
  const ScanResult open_arrays = scan_document(std::string(kDepth, '['));
  ASSERT_FALSE(open_arrays.ok());
  EXPECT_EQ(open_arrays.error(),
            (ParseError{"unexpected end of input inside container", kDepth, 1, kDepth + 1}));
}

// The densest documents reach the table's reserved bound exactly: a node per two bytes.
TEST(ScanLimits, DensestDocumentsFillTheReservation) {
  for (const std::size_t count : {std::size_t{1}, std::size_t{2}, std::size_t{100'000}}) {
    std::string input = "[0";
    for (std::size_t i = 1; i < count; ++i) input += ",0";
    input += "]";
    for (const std::string& doc : {input, "[" + input + "]", std::string("0")}) {
      const ScanResult want = ReferenceScanner(doc).run();
      ASSERT_TRUE(want.ok());
      expect_every_path(doc);
    }
  }
}

// A reserved index is filled where it lies, with the same result as a scan of its own, so the
// pages a caller faults in ahead are the ones the scan writes; the progress ends at its size.
TEST(ScanLimits, ScansIntoAReservedIndexInPlace) {
  std::string dense = "[0";
  for (int i = 1; i < 100'000; ++i) dense += ",0";
  dense += "]";
  for (const std::string& doc : {dense, std::string("[") + dense + ",{\"a\":\n[true]}]"}) {
    DocumentIndex reserved = reserve_index(doc.size());
    const Node* storage = reserved.nodes.data();
    ASSERT_GE(reserved.nodes.capacity(), doc.size() / 2);
    ScanProgress progress{0};
    const ScanResult scanned = scan_document(doc, std::move(reserved), progress);
    const ScanResult plain = scan_document(doc);
    ASSERT_TRUE(scanned.ok() && plain.ok());
    EXPECT_EQ(scanned->nodes, plain->nodes);
    EXPECT_EQ(scanned->line_starts, plain->line_starts);
    EXPECT_EQ(scanned->nodes.data(), storage);
    EXPECT_EQ(progress.load(), scanned->nodes.size());
  }
}

// A 4 GiB span over reserved, inaccessible memory: any read would fault, so the refusal must
// come before the first byte is touched.
TEST(ScanLimits, RefusesFourGibibytesWithoutReading) {
  constexpr std::size_t kSize = std::size_t{1} << 32;
  void* base = mmap(nullptr, kSize, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (base == MAP_FAILED) GTEST_SKIP() << "cannot reserve 4 GiB of address space";
  const std::span<const std::uint8_t> bytes(static_cast<const std::uint8_t*>(base), kSize);
  const ScanResult result = scan_document(bytes);
  const ScanResult parsed = parse_document(bytes);
  munmap(base, kSize);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), (ParseError{std::string(kTooLargeMessage), 0, 1, 1}));
  ASSERT_FALSE(parsed.ok());
  EXPECT_EQ(parsed.error().message, kTooLargeMessage);
}

}  // namespace
}  // namespace dravik
