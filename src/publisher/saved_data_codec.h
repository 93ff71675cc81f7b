// The SDK's file format: a record as compact JSON (keys in declaration order), its UTF-8 bytes as
// standard Base64, and that text as one length-prefixed string (the byte count as a 7-bit
// variable-length integer, low seven bits first, then the bytes). Nothing else is in the file; bytes
// after the string are left over from an older, longer content and never read.
#pragma once

#include <optional>
#include <string>

namespace Vantrel::Internal::SavedData {

std::string Base64Encode(const std::string& bytes);
// Strict standard Base64 with "=" padding; nullopt for anything else.
std::optional<std::string> Base64Decode(const std::string& text);

std::string WriteLengthPrefixed(const std::string& text);
// The string at the start of `bytes`; nullopt (with the reason) when it is cut short or malformed.
std::optional<std::string> ReadLengthPrefixed(const std::string& bytes, std::string* error = nullptr);

// JSON text -> file bytes, and back (the JSON text, or nullopt with the reason).
std::string EncodeRecord(const std::string& jsonText);
std::optional<std::string> DecodeRecord(const std::string& fileBytes, std::string* error = nullptr);

}  // namespace Vantrel::Internal::SavedData
