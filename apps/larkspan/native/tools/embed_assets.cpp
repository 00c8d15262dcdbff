// Build-time generator: turns the front-end build output and the window icon into a C++
// source holding constant tables (see src/assets/table.h).
//
//   embed_assets OUTPUT.cpp ICON.rgba DIST_DIR FILE...
//
// Each FILE lies below DIST_DIR and is stored under its path relative to DIST_DIR with a
// leading slash, as one brotli stream (quality 11, 22-bit window). The global script hashes
// are the SHA-256 hash sources of the .js files; each .html page gets the hashes of its
// inline scripts (none for a page that only loads external ones).

#include <brotli/encode.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "assets/embedded.h"
#include "assets/script_hashes.h"

namespace {

namespace fs = std::filesystem;

struct Input {
  std::string key;
  std::string bytes;
  std::string compressed;
};

std::optional<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return data;
}

std::optional<std::string> compress(std::string_view data) {
  std::size_t size = BrotliEncoderMaxCompressedSize(data.size());
  if (size == 0) size = data.size() + 1024;  // only for inputs too big to bound
  std::string out(size, '\0');
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, 22, BROTLI_MODE_TEXT, data.size(),
                             reinterpret_cast<const std::uint8_t*>(data.data()), &size,
                             reinterpret_cast<std::uint8_t*>(out.data()))) {
    return std::nullopt;
  }
  out.resize(size);
  return out;
}

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

std::string cpp_literal(std::string_view s) {
  std::string out = "\"";
  for (const char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", static_cast<unsigned char>(c));
      out += buf;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

void write_bytes(std::ostringstream& out, std::string_view name, std::string_view bytes) {
  out << "constexpr std::uint8_t " << name << "[] = {";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out << (i % 20 == 0 ? "\n    " : " ")
        << static_cast<unsigned>(static_cast<unsigned char>(bytes[i])) << ',';
  }
  out << "\n};\n";
}

void write_strings(std::ostringstream& out, std::string_view name,
                   const std::vector<std::string>& items) {
  if (items.empty()) return;
  out << "constexpr std::string_view " << name << "[] = {\n";
  for (const auto& item : items) out << "    " << cpp_literal(item) << ",\n";
  out << "};\n";
}

std::string span_of(std::string_view name, bool empty) {
  std::string out = "{";
  if (!empty) out += name;
  out += '}';
  return out;
}

int fail(const std::string& message) {
  std::fprintf(stderr, "embed_assets: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) return fail("usage: embed_assets OUTPUT.cpp ICON.rgba DIST_DIR FILE...");
  const fs::path output = argv[1];
  const fs::path icon_path = argv[2];
  const fs::path dist = fs::weakly_canonical(argv[3]);

  const auto icon = read_file(icon_path);
  if (!icon) return fail("cannot read " + icon_path.string());
  if (icon->size() != larkspan::assets::kWindowIconBytes) {
    return fail(icon_path.string() + " has " + std::to_string(icon->size()) + " bytes, expected " +
                std::to_string(larkspan::assets::kWindowIconBytes));
  }

  std::vector<Input> inputs;
  for (int i = 4; i < argc; ++i) {
    const fs::path file = fs::weakly_canonical(argv[i]);
    const fs::path relative = file.lexically_relative(dist);
    if (relative.empty() || *relative.begin() == "..") {
      return fail(file.string() + " is not inside " + dist.string());
    }
    auto bytes = read_file(file);
    if (!bytes) return fail("cannot read " + file.string());
    auto compressed = compress(*bytes);
    if (!compressed) return fail("brotli failed on " + file.string());
    inputs.push_back({"/" + relative.generic_string(), std::move(*bytes), std::move(*compressed)});
  }
  std::sort(inputs.begin(), inputs.end(),
            [](const Input& a, const Input& b) { return a.key < b.key; });
  const auto dup = std::adjacent_find(inputs.begin(), inputs.end(),
                                      [](const auto& a, const auto& b) { return a.key == b.key; });
  if (dup != inputs.end()) return fail("file listed twice: " + dup->key);
  if (std::none_of(inputs.begin(), inputs.end(),
                   [](const Input& in) { return in.key == "/index.html"; })) {
    return fail("no index.html in " + dist.string());
  }

  std::vector<std::string> global_hashes;
  for (const auto& in : inputs) {
    if (ends_with(in.key, ".js"))
      global_hashes.push_back(larkspan::assets::sha256_source(in.bytes));
  }

  std::ostringstream out;
  out << "// Generated by embed_assets from the front-end build. Do not edit.\n"
         "#include <cstdint>\n#include <span>\n#include <string_view>\n\n"
         "#include \"assets/table.h\"\n\n"
         "namespace larkspan::assets::table {\nnamespace {\n\n";
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    out << "// " << inputs[i].key << ": " << inputs[i].bytes.size() << " bytes, "
        << inputs[i].compressed.size() << " compressed\n";
    write_bytes(out, "file" + std::to_string(i), inputs[i].compressed);
  }
  out << "\nconstexpr File file_table[] = {\n";
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    out << "    {" << cpp_literal(inputs[i].key) << ", file" << i << ", " << inputs[i].bytes.size()
        << "},\n";
  }
  out << "};\n\n";
  write_strings(out, "global_hashes", global_hashes);

  std::vector<std::pair<std::string, std::vector<std::string>>> pages;
  for (const auto& in : inputs) {
    if (ends_with(in.key, ".html"))
      pages.emplace_back(in.key, larkspan::assets::inline_script_hashes(in.bytes));
  }
  for (std::size_t i = 0; i < pages.size(); ++i) {
    write_strings(out, "page" + std::to_string(i) + "_hashes", pages[i].second);
  }
  out << "constexpr PageHashes page_table[] = {\n";
  for (std::size_t i = 0; i < pages.size(); ++i) {
    out << "    {" << cpp_literal(pages[i].first) << ", "
        << span_of("page" + std::to_string(i) + "_hashes", pages[i].second.empty()) << "},\n";
  }
  out << "};\n\n";
  write_bytes(out, "icon", *icon);
  out << "\n}  // namespace\n\n"
         "constinit const std::span<const File> files{file_table};\n"
         "constinit const std::span<const std::string_view> global_script_hashes"
      << span_of("global_hashes", global_hashes.empty()) << ";\n"
      << "constinit const std::span<const PageHashes> page_script_hashes{page_table};\n"
         "constinit const std::span<const std::uint8_t> window_icon{icon};\n\n"
         "}  // namespace larkspan::assets::table\n";

  std::ofstream file(output, std::ios::binary | std::ios::trunc);
  file << out.str();
  file.close();
  if (!file) return fail("cannot write " + output.string());
  return 0;
}
