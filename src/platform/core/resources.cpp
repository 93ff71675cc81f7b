/*
 * Turns JSON files below a root folder into data assets and templates and keeps them in one cache,
 * which owns them; callers get raw pointers that hold until ClearCache or SetRoot. Loads can nest,
 * because LoadAssetForField and LoadTemplateForField resolve references met while another file is
 * being read. A circular reference is an error between assets, tracked through in_progress, but
 * allowed between templates, which enter the cache before they are compiled. Failures are
 * remembered by path, so a broken file is not tried again until the cache is cleared. Check and
 * CheckJson return their errors as a list and do not cache the checked file.
 */
#include "platform/core/resources.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/core/layers.h"
#include "platform/core/log.h"
#include "platform/core/template_compiler.h"
#include "platform/core/types.h"

namespace fs = std::filesystem;

namespace platform {

namespace {

// Keys are resource paths without root or extension: "units/tank" stands for units/tank.json below
// root. `assets` receives an entry after a successful load, while `templates` also holds those
// being compiled and those that failed.
struct Cache {
  std::string root = std::string(CONVOY_DEFAULT_DATA_DIR) + "/Resources";
  std::map<std::string, std::unique_ptr<DataAsset>> assets;
  std::map<std::string, std::unique_ptr<Template>> templates;
  // Why a template or asset failed: reported once, and given again to later requests.
  std::map<std::string, std::string> failed;
  std::set<std::string> not_assets;  // files a folder listing read and found to be no data asset
  std::set<std::string> in_progress;
};

// Built on first use, so it is ready whenever the first request comes.
Cache& C() {
  static Cache c;
  return c;
}

// "units/tank" gives "tank"; a path without a slash is returned whole.
std::string StemOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string JoinErrors(const std::vector<std::string>& errors) {
  std::string s;
  for (const auto& e : errors) s += (s.empty() ? "" : "\n") + e;
  return s;
}

// A file whose "$type" is "Scene" goes the template way. A "$type" that is not a string still
// counts as an asset here, and is then reported as an unknown type.
bool IsAssetJson(const json& j) { return j.is_object() && j.contains("$type") && j["$type"] != "Scene"; }

// Applies the fields of a data-asset JSON object; returns false on errors (collected in ctx).
void ReadAssetFields(DataAsset* a, const AssetType& type, const json& j, LoadContext& ctx) {
  for (auto it = j.begin(); it != j.end(); ++it) {
    if (it.key() == "$type" || it.key() == "$comment") continue;
    PathScope s(ctx, it.key());
    const FieldDesc* f = type.fields.Find(it.key());
    // An unknown field is an error, but the loop goes on so that one pass collects the errors of
    // the whole file.
    if (!f) {
      ctx.Error("unknown field \"" + it.key() + "\" of " + type.name);
      continue;
    }
    // CheckJson passes a null asset, and then values are checked without being stored.
    if (a)
      f->apply(a, it.value(), ctx);
    else
      f->check(it.value(), ctx);
  }
}

}  // namespace

// Cached entries are keyed by path relative to the root, so they would answer for the wrong folder
// if they outlived the change. Pointers obtained earlier become invalid.
void Resources::SetRoot(const std::string& dir) {
  ClearCache();
  C().root = dir;
}
const std::string& Resources::Root() { return C().root; }

// Keeps paths relative and below the root: "/a", "a/../b", "a//b" and anything with a backslash
// are refused.
bool Resources::IsValidPath(const std::string& path) {
  if (path.empty() || path.front() == '/' || path.find('\\') != std::string::npos) return false;
  std::stringstream ss(path);
  std::string part;
  while (std::getline(ss, part, '/'))
    if (part.empty() || part == ".." || part == ".") return false;
  return true;
}

std::string Resources::FileOf(const std::string& path) { return C().root + "/" + path + ".json"; }

// The extension is added first, so a folder "units" does not count unless there is also a
// units.json. A file system error reads as absent.
bool Resources::Exists(const std::string& path) {
  std::error_code ec;
  return IsValidPath(path) && fs::is_regular_file(FileOf(path), ec);
}

// Searches subfolders too. An invalid or missing folder gives an empty list, and as the empty path
// is invalid the root itself cannot be listed.
std::vector<std::string> Resources::List(const std::string& folder) {
  std::vector<std::pair<std::string, std::string>> found;  // (name, path)
  if (!IsValidPath(folder)) return {};
  const fs::path dir = fs::path(C().root) / folder;
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return {};
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file() || it->path().extension() != ".json") continue;
    // Brings the file back to the form that FileOf takes: units/tank.json below the root becomes
    // "units/tank".
    std::string rel = fs::relative(it->path(), C().root).replace_extension().generic_string();
    found.emplace_back(it->path().stem().string(), rel);
  }
  // Directory order is unspecified, so sorting makes the result repeatable. The name counts before
  // the path: "b/ant" comes before "a/bee".
  std::sort(found.begin(), found.end());
  std::vector<std::string> out;
  for (auto& f : found) out.push_back(f.second);
  return out;
}

json Resources::ReadJson(const std::string& path) {
  if (!IsValidPath(path)) throw DataError("\"" + path + "\": not a valid resource path");
  const std::string file = FileOf(path);
  std::ifstream in(file, std::ios::binary);
  if (!in) throw DataError(file + ": missing (resource \"" + path + "\")");
  try {
    // The last two arguments make bad input throw and make comments in the JSON a syntax error.
    return json::parse(in, nullptr, true, false);
  } catch (const json::parse_error& e) {
    throw DataError(file + ": invalid JSON: " + e.what());
  }
}

// With `required` a failure throws DataError, otherwise it returns null. `parsed` lets a caller
// that has already read the file hand over its JSON, which must live until the call returns.
DataAsset* Resources::LoadAsset(const std::string& path, std::type_index /*type*/, bool required, const json* parsed) {
  Cache& c = C();
  if (auto it = c.assets.find(path); it != c.assets.end()) {
    if (required && !it->second) throw DataError(FileOf(path) + ": asset failed to load");
    return it->second.get();
  }
  auto fail = [&](const std::string& msg) -> DataAsset* {
    // emplace succeeds only for the first failure of a path, so the message is logged once, while
    // required requests throw each time.
    if (c.failed.emplace(path, msg).second) LogError(msg);
    if (required) throw DataError(msg);
    return nullptr;
  };
  if (auto why = c.failed.find(path); why != c.failed.end()) return fail(why->second);
  json read;
  if (!parsed) {
    try {
      read = ReadJson(path);
    } catch (const DataError& e) {
      return fail(e.what());
    }
  }
  const json& j = parsed ? *parsed : read;
  if (!IsAssetJson(j)) return fail(FileOf(path) + ": not a data asset (no \"$type\")");
  const std::string tname = j["$type"].is_string() ? j["$type"].get<std::string>() : "";
  const AssetType* at = TypeRegistry::Get().FindAsset(tname);
  if (!at || !at->create) return fail(FileOf(path) + ": /$type: unknown asset type \"" + tname + "\"");
  std::unique_ptr<DataAsset> a(at->create());
  a->name_ = StemOf(path);
  a->path_ = path;
  std::vector<std::string> errors;
  LoadContext ctx(FileOf(path), &errors);
  // Marks the asset while its fields are read. If A refers to B and B back to A, LoadAssetForField
  // finds A here and reports an error in B; B then fails, and so does A.
  c.in_progress.insert(path);
  ReadAssetFields(a.get(), *at, j, ctx);
  c.in_progress.erase(path);
  // The half-filled asset is destroyed on return and does not reach the cache. Other assets that
  // its fields loaded stay there.
  if (!errors.empty()) return fail(JoinErrors(errors));
  // Runs once all fields have been applied without error, and before the asset can be found in the
  // cache.
  a->OnLoaded();
  DataAsset* raw = a.get();
  c.assets[path] = std::move(a);
  return raw;
}

// A path that names a file gives that one asset; otherwise the folder is searched. Files that fail
// are logged and left out.
std::vector<DataAsset*> Resources::LoadAllAssets(const std::string& folder) {
  std::vector<DataAsset*> out;
  if (Exists(folder)) {
    if (DataAsset* a = LoadAsset(folder, typeid(DataAsset), false)) out.push_back(a);
    return out;
  }
  Cache& c = C();
  for (const auto& p : List(folder)) {
    if (auto it = c.assets.find(p); it != c.assets.end()) {
      if (it->second) out.push_back(it->second.get());
      continue;
    }
    // Files already known to be broken or of another kind are not read again on later listings.
    if (c.not_assets.count(p) || c.failed.count(p)) continue;
    json j;
    try {
      j = ReadJson(p);
    } catch (const DataError& e) {
      // Recorded as LoadAsset would do it, so a later request gets the same reason without a
      // second log entry.
      c.failed.emplace(p, e.what());
      LogError(e.what());
      continue;
    }
    if (!IsAssetJson(j)) {
      c.not_assets.insert(p);
      continue;
    }
    if (DataAsset* a = LoadAsset(p, typeid(DataAsset), false, &j)) out.push_back(a);
  }
  return out;
}

DataAsset* LoadAssetForField(const std::string& path, std::type_index type, LoadContext& ctx) {
  if (!Resources::IsValidPath(path)) {
    ctx.Error("\"" + path + "\" is not a valid resource path");
    return nullptr;
  }
  // Must come before LoadAsset: an unfinished asset is not in the cache yet, so loading it again
  // would recurse without end.
  if (C().in_progress.count(path)) {
    ctx.Error("asset \"" + path + "\" refers back to itself");
    return nullptr;
  }
  if (!Resources::Exists(path)) {
    ctx.Error("no resource \"" + path + "\" (" + Resources::FileOf(path) + ")");
    return nullptr;
  }
  DataAsset* a = nullptr;
  try {
    a = Resources::LoadAsset(path, type, true);
  } catch (const DataError&) {
    // The full reason is logged under the asset's own file; the referring file gets this short
    // error and therefore fails as well.
    ctx.Error("asset \"" + path + "\" failed to load");
    return nullptr;
  }
  return a;
}

const Template* Resources::LoadTemplate(const std::string& path) {
  try {
    return RequireTemplate(path);
  } catch (const DataError&) {
    return nullptr;  // already logged
  }
}

const Template* Resources::RequireTemplate(const std::string& path) {
  Cache& c = C();
  if (auto it = c.templates.find(path); it != c.templates.end()) {
    // Failed templates stay in the map, as others compiled in the meantime may point to them.
    // Later requests throw the recorded reason without compiling again.
    if (it->second->failed_) {
      auto why = c.failed.find(path);
      throw DataError(why != c.failed.end() ? why->second : FileOf(path) + ": template failed to load");
    }
    return it->second.get();
  }
  auto t = std::make_unique<Template>();
  Template* raw = t.get();
  raw->name_ = StemOf(path);
  raw->path_ = path;
  // Cached before compiling, so that a reference back to this path finds this object instead of
  // starting a second compile.
  c.templates[path] = std::move(t);
  std::vector<std::string> errors;
  try {
    json j = ReadJson(path);
    if (IsAssetJson(j)) {
      errors.push_back(FileOf(path) + ": is a data asset, not a template");
    } else {
      raw->compiling_ = true;
      TemplateCompiler(FileOf(path), &errors).CompileFile(*raw, j);
      raw->compiling_ = false;
    }
  } catch (const DataError& e) {
    errors.push_back(e.what());
  }
  if (!errors.empty()) {
    // CompileFile may have thrown before the mark was taken off above.
    raw->compiling_ = false;
    raw->failed_ = true;
    const std::string msg = JoinErrors(errors);
    LogError(msg);
    c.failed[path] = msg;
    throw DataError(msg);
  }
  return raw;
}

std::vector<const Template*> Resources::LoadAllTemplates(const std::string& folder) {
  std::vector<const Template*> out;
  if (Exists(folder)) {
    if (auto* t = LoadTemplate(folder)) out.push_back(t);
    return out;
  }
  for (const auto& p : List(folder)) {
    json j;
    try {
      j = ReadJson(p);
    } catch (const DataError& e) {
      LogError(e.what());
      continue;
    }
    // Data assets in the folder are skipped quietly; passing them to LoadTemplate would log them
    // as errors.
    if (IsAssetJson(j)) continue;
    if (auto* t = LoadTemplate(p)) out.push_back(t);
  }
  return out;
}

const Template* LoadTemplateForField(const std::string& path, LoadContext& ctx) {
  if (!Resources::IsValidPath(path)) {
    ctx.Error("\"" + path + "\" is not a valid resource path");
    return nullptr;
  }
  if (!Resources::Exists(path)) {
    ctx.Error("no template \"" + path + "\" (" + Resources::FileOf(path) + ")");
    return nullptr;
  }
  // A template that is being compiled (a reference back to an outer one) is returned as it is.
  if (auto it = C().templates.find(path); it != C().templates.end() && it->second->IsCompiling()) return it->second.get();
  try {
    // A template that failed throws here, and the error added below makes the failure known to the
    // referring file too.
    return Resources::RequireTemplate(path);
  } catch (const DataError&) {
    ctx.Error("template \"" + path + "\" failed to load");
    return nullptr;
  }
}

std::vector<std::string> Resources::Check(const std::string& path) {
  json j;
  try {
    j = ReadJson(path);
  } catch (const DataError& e) {
    return {e.what()};
  }
  return CheckJson(path, j);
}

// An empty result means that no errors were found.
std::vector<std::string> Resources::CheckJson(const std::string& path, const json& j) {
  std::vector<std::string> errors;
  if (IsAssetJson(j)) {
    LoadContext ctx(FileOf(path), &errors);
    const std::string tname = j["$type"].is_string() ? j["$type"].get<std::string>() : "";
    const AssetType* at = TypeRegistry::Get().FindAsset(tname);
    if (!at) {
      PathScope s(ctx, "$type");
      ctx.Error("unknown asset type \"" + tname + "\"");
      return errors;
    }
    ctx.checking = true;
    // Makes a reference back to the checked asset an error, just as in a real load.
    C().in_progress.insert(path);
    ReadAssetFields(nullptr, *at, j, ctx);
    C().in_progress.erase(path);
    return errors;
  }
  // Compiled into a local object that is gone on return, so the cache entry for this path is
  // neither used nor replaced by it.
  Template scratch;
  scratch.name_ = StemOf(path);
  scratch.path_ = path;
  TemplateCompiler(FileOf(path), &errors).CompileFile(scratch, j);
  return errors;
}

// Destroys each cached asset and template, so no pointer from an earlier load may be used
// afterwards. Forgetting the failures lets files corrected on disk be tried again.
void Resources::ClearCache() {
  layers::Reset();
  Cache& c = C();
  c.assets.clear();
  c.templates.clear();
  c.failed.clear();
  c.not_assets.clear();
  c.in_progress.clear();
}

}  // namespace platform
