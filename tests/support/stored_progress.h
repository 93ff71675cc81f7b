// The store's values as one line for a failure message, and a file's bytes, for the tests that read
// what the built game left in its data folder.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <variant>

#include "platform/core/prefs.h"

namespace testing_support {

using Progress = std::map<std::string, platform::PrefStore::Value>;

inline std::string Describe(const Progress& p) {
  std::string out;
  for (const auto& [key, v] : p) {
    out += key + "=";
    if (auto* i = std::get_if<int64_t>(&v)) out += std::to_string(*i);
    else if (auto* d = std::get_if<double>(&v)) out += std::to_string(*d);
    else out += "\"" + std::get<std::string>(v) + "\"";
    out += " ";
  }
  return out;
}

inline std::string ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace testing_support
