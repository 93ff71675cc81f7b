/*
 * Converts a record's JSON text to file bytes and back. Encoding applies Base64 and then adds the
 * length prefix; decoding undoes the two in reverse order and stops at the first failure. Failures
 * come back as nullopt, with a reason if the caller passed an error string, which is left
 * untouched on success.
 */
#include "publisher/saved_data_codec.h"

#include <array>
#include <cstdint>

namespace Vantrel::Internal::SavedData {

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Inverse of kAlphabet. The -1 also covers '=', so padding in a wrong place is refused as an
// invalid character.
int Sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

void SetError(std::string* error, const char* what) {
  if (error) *error = what;
}
}  // namespace

std::string Base64Encode(const std::string& bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    // The uint8_t casts stop bytes of 0x80 and above from being sign-extended where char is
    // signed, which would corrupt the other bits.
    const uint32_t n = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += kAlphabet[n & 63];
  }
  const size_t rest = bytes.size() - i;
  // One byte left gives two characters and "==": "M" (77) splits into 19 and 16, so "TQ==".
  if (rest == 1) {
    const uint32_t n = uint8_t(bytes[i]) << 16;
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += "==";
  } else if (rest == 2) {
    const uint32_t n = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += '=';
  }
  return out;
}

std::optional<std::string> Base64Decode(const std::string& text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    std::array<int, 4> v{};
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = text[i + k];
      if (c == '=' && last && k >= 2) {
        ++pad;
        v[k] = 0;
        continue;
      }
      if (pad > 0) return std::nullopt;  // data after padding
      v[k] = Sextet(c);
      if (v[k] < 0) return std::nullopt;
    }
    // "TQ==" gives 0x4D0000 and passes the check below; "TR==" gives 0x4D1000 and is refused.
    const uint32_t n = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
    // Bits past the last byte must be zero: otherwise two texts would read as the same bytes.
    if ((pad == 2 && (n & 0xFFFF)) || (pad == 1 && (n & 0xFF))) return std::nullopt;
    out += char((n >> 16) & 0xFF);
    if (pad < 2) out += char((n >> 8) & 0xFF);
    if (pad < 1) out += char(n & 0xFF);
  }
  return out;
}

std::string WriteLengthPrefixed(const std::string& text) {
  std::string out;
  // A length of 300 becomes 0xAC 0x02: the low seven bits (0x2C) with the continuation bit, then
  // 2. Empty text gives a single zero byte.
  uint32_t n = static_cast<uint32_t>(text.size());
  while (n >= 0x80) {
    out += char((n & 0x7F) | 0x80);
    n >>= 7;
  }
  out += char(n);
  out += text;
  return out;
}

std::optional<std::string> ReadLengthPrefixed(const std::string& bytes, std::string* error) {
  uint64_t length = 0;
  size_t pos = 0;
  for (int shift = 0;; shift += 7) {
    // Allows five prefix bytes, at shifts 0 to 28; a sixth is refused.
    if (shift > 28) {
      SetError(error, "the length prefix is malformed");
      return std::nullopt;
    }
    if (pos >= bytes.size()) {
      SetError(error, "the file is too short for its length prefix");
      return std::nullopt;
    }
    const uint8_t b = uint8_t(bytes[pos++]);
    length |= uint64_t(b & 0x7F) << shift;
    if (!(b & 0x80)) break;
  }
  // Compares with the bytes left, which cannot wrap because pos never exceeds the size.
  if (length > bytes.size() - pos) {
    SetError(error, "the file is shorter than its length prefix says");
    return std::nullopt;
  }
  return bytes.substr(pos, static_cast<size_t>(length));
}

std::string EncodeRecord(const std::string& jsonText) { return WriteLengthPrefixed(Base64Encode(jsonText)); }

std::optional<std::string> DecodeRecord(const std::string& fileBytes, std::string* error) {
  auto text = ReadLengthPrefixed(fileBytes, error);
  if (!text) return std::nullopt;
  auto json = Base64Decode(*text);
  if (!json) SetError(error, "the content is not Base64");
  return json;
}

}  // namespace Vantrel::Internal::SavedData
