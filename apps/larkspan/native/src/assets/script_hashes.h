// Content-security script hashes: SHA-256 (FIPS 180-4), the policy's hash-source form and
// the inline scripts of a page. Small and dependency-free: the build hashes a few outputs
// with it, so speed does not matter.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace larkspan::assets {

// Single-shot SHA-256: copies the whole input, pads it, then runs the 64-round compression over
// each 64-byte block, carrying the eight chaining words in h from block to block.
inline std::array<std::uint8_t, 32> sha256(std::string_view data) {
  static constexpr std::uint32_t k[64] = {
      0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4,
      0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe,
      0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f,
      0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7,
      0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc,
      0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b,
      0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116,
      0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
      0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7,
      0xc67178f2};
  std::uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                        0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  // Every call below passes n from 2 to 25, so the left shift by 32 - n never reaches 32.
  const auto rotr = [](std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); };

  // Message plus padding: a 1 bit, zeros, then the bit length, to a multiple of 64 bytes.
  std::string msg(data);
  // The length counts only the unpadded input; the 0x80 byte and zeros added next are not part of
  // it.
  const std::uint64_t bits = static_cast<std::uint64_t>(data.size()) * 8;
  msg.push_back(static_cast<char>(0x80));
  while (msg.size() % 64 != 56) msg.push_back('\0');
  // The bit length is written most significant byte first.
  for (int i = 7; i >= 0; --i) msg.push_back(static_cast<char>((bits >> (i * 8)) & 0xff));

  for (std::size_t block = 0; block < msg.size(); block += 64) {
    std::uint32_t w[64];
    // The first 16 schedule words are the block's bytes read big-endian, four to a word.
    for (int i = 0; i < 16; ++i) {
      w[i] = 0;
      for (int b = 0; b < 4; ++b) {
        w[i] = (w[i] << 8) | static_cast<std::uint8_t>(msg[block + i * 4 + b]);
      }
    }
    // Each later word mixes four earlier ones; the sums wrap modulo 2^32 through unsigned
    // arithmetic.
    for (int i = 16; i < 64; ++i) {
      const std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
      const std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
    for (int i = 0; i < 64; ++i) {
      const std::uint32_t t1 =
          hh + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + k[i] + w[i];
      const std::uint32_t t2 =
          (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
      hh = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    // The block's result is added into the chaining state, which the next block starts from.
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
    h[5] += f;
    h[6] += g;
    h[7] += hh;
  }

  std::array<std::uint8_t, 32> out{};
  for (int i = 0; i < 8; ++i) {
    // The digest is the eight final words, each written big-endian.
    for (int b = 0; b < 4; ++b) out[i * 4 + b] = static_cast<std::uint8_t>(h[i] >> (24 - b * 8));
  }
  return out;
}

// Standard Base64 with padding.
inline std::string base64(const std::uint8_t* bytes, std::size_t size) {
  static constexpr char alphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Each group of up to three bytes becomes four characters. Example: the single byte 0x4D gives v
  // = 0x4D0000 and indices 19 and 16, so "TQ==".
  out.reserve((size + 2) / 3 * 4);
  for (std::size_t i = 0; i < size; i += 3) {
    const std::size_t n = size - i < 3 ? size - i : 3;
    std::uint32_t v = static_cast<std::uint32_t>(bytes[i]) << 16;
    if (n > 1) v |= static_cast<std::uint32_t>(bytes[i + 1]) << 8;
    if (n > 2) v |= bytes[i + 2];
    out.push_back(alphabet[(v >> 18) & 63]);
    out.push_back(alphabet[(v >> 12) & 63]);
    out.push_back(n > 1 ? alphabet[(v >> 6) & 63] : '=');
    out.push_back(n > 2 ? alphabet[v & 63] : '=');
  }
  return out;
}

// The policy's hash-source form of a script's SHA-256: 'sha256-<base64>' with the quotes.
inline std::string sha256_source(std::string_view script) {
  const auto digest = sha256(script);
  return "'sha256-" + base64(digest.data(), digest.size()) + "'";
}

// Hash sources of the inline <script> elements of an HTML page, in document order: the
// elements without a src attribute. Tag and attribute names match without regard to case.
inline std::vector<std::string> inline_script_hashes(std::string_view html) {
  // Lowercasing maps each byte to one byte, so offsets found in `text` also index `html`, and the
  // hashed script body keeps its original case.
  std::string text(html);
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  const auto is_space = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
  };
  std::vector<std::string> out;
  std::size_t pos = 0;
  while ((pos = text.find("<script", pos)) != std::string::npos) {
    const std::size_t name_end = pos + 7;
    // The character after "<script" must end the name. When the text ends right after it, the
    // search for '>' below fails and the scan stops.
    if (name_end < text.size() && text[name_end] != '>' && !is_space(text[name_end])) {
      pos = name_end;  // another element, e.g. <scripts>
      continue;
    }
    const std::size_t tag_end = text.find('>', name_end);
    // An unclosed tag, or a script with no closing tag, ends the scan, and later scripts get no
    // hash.
    if (tag_end == std::string::npos) break;
    const std::size_t close = text.find("</script", tag_end);
    if (close == std::string::npos) break;
    bool external = false;
    // A src attribute is whitespace, then "src", then the tag's end, '=' or whitespace. So
    // `<script src="a.js">` is external, while `<script data-src=x>` is not, because '-' comes
    // before "src".
    for (std::size_t i = name_end; i + 3 < tag_end && !external; ++i) {
      external = is_space(text[i]) && text.compare(i + 1, 3, "src") == 0 &&
                 (i + 4 == tag_end || text[i + 4] == '=' || is_space(text[i + 4]));
    }
    if (!external) out.push_back(sha256_source(html.substr(tag_end + 1, close - tag_end - 1)));
    // The next search starts at the closing tag, past this script's body.
    pos = close;
  }
  return out;
}

}  // namespace larkspan::assets
