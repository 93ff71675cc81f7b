// Resources by path: "data/Resources/<path>.json". One in-memory instance per path, shared by every
// load; nothing is ever copied. Paths are relative; "..", backslashes and absolute paths are refused.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <vector>

#include "platform/core/asset.h"
#include "platform/core/template.h"

namespace platform {

// A data or file problem; the message names the file and the JSON path.
class DataError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Resources {
 public:
  // Fixed limits of what one load may hold, far above the bundled data's: JSON nesting in a file,
  // templates and assets loaded inside one another, and the objects a template builds (counting
  // those of the templates it instances). Beyond them a load is refused, never a stack or memory
  // exhausted.
  static constexpr int kMaxJsonDepth = 256;
  static constexpr size_t kMaxNesting = 64;
  static constexpr int kMaxObjectDepth = 64;
  static constexpr size_t kMaxObjects = 100000;

  // The folder that holds the resources (default: the project's data/Resources).
  static void SetRoot(const std::string& dir);
  static const std::string& Root();
  static bool IsValidPath(const std::string& path);
  static bool Exists(const std::string& path);
  // Resource paths of every file in a folder (and its subfolders), in name order; an entry named like
  // a data file that is no regular file is listed too, for its load to refuse it.
  static std::vector<std::string> List(const std::string& folder);

  // The data asset at `path`, or nullptr (with the reason in the log) if it is missing or bad.
  template <class T>
  static T* Load(const std::string& path) {
    return dynamic_cast<T*>(LoadAsset(path, typeid(T), false));
  }
  // Same, but a missing or bad asset throws a DataError naming the path.
  template <class T>
  static T* Require(const std::string& path) {
    return dynamic_cast<T*>(LoadAsset(path, typeid(T), true));
  }
  // Every asset of type T in the folder, in name order; a path naming one asset gives that asset.
  template <class T>
  static std::vector<T*> LoadAll(const std::string& folder) {
    std::vector<T*> out;
    for (DataAsset* a : LoadAllAssets(folder))
      if (auto* t = dynamic_cast<T*>(a)) out.push_back(t);
    return out;
  }

  static const Template* LoadTemplate(const std::string& path);
  static const Template* RequireTemplate(const std::string& path);
  // Every template in the folder, in name order (a path naming one template gives that one).
  static std::vector<const Template*> LoadAllTemplates(const std::string& folder);

  // Checks one file completely and returns every problem found ("file: /json/path: message").
  static std::vector<std::string> Check(const std::string& path);
  // The same for the JSON of a file at `path` that is not (or not yet) on disk.
  static std::vector<std::string> CheckJson(const std::string& path, const json& j);

  // `parsed`: the file's JSON, when the caller has read it already.
  static DataAsset* LoadAsset(const std::string& path, std::type_index type, bool required,
                              const json* parsed = nullptr);
  static std::vector<DataAsset*> LoadAllAssets(const std::string& folder);
  // Forgets every loaded resource (tests only: holders of old pointers must be gone).
  static void ClearCache();
  // File name of a resource path, for messages: "data/Resources/Levels/Level1.json".
  static std::string FileOf(const std::string& path);
  // Reads a resource file; one that is missing, not a regular file (a folder, a pipe: never opened)
  // or bad JSON throws a DataError naming the file and, where there is one, the JSON path.
  static json ReadJson(const std::string& path);
  // Parses JSON text read from `file` (for messages) under the same rules.
  static json ParseJson(const std::string& text, const std::string& file);
  // Reads a JSON file outside the resources (a settings file of the data folder) under the same rules.
  static json ReadJsonFile(const std::string& file);
};

}  // namespace platform
