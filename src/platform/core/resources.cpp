/*
 * Finds, reads and caches game resources: a path becomes a file under the root, its text a
 * depth-limited JSON document, and that either a data asset or a template, depending on "$type".
 * Fields that refer to other resources come back in through LoadAssetForField and
 * LoadTemplateForField, so one load can run inside another. Results, failures and the loads in
 * progress share one process-wide cache, keyed by resource path. Problems travel as DataError or
 * as lists of messages; a failure is remembered, and later requests for that path get the same
 * reason. The check functions run the same validation without caching the checked file.
 */
#include "platform/core/resources.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <unordered_set>

#include "platform/core/layers.h"
#include "platform/core/log.h"
#include "platform/core/template_compiler.h"
#include "platform/core/types.h"

namespace fs = std::filesystem;

namespace platform {

namespace {

struct Cache {
  // Holds until SetRoot replaces it. Cache keys are relative to this folder, so they mean nothing
  // once it changes.
  std::string root = std::string(CONVOY_DEFAULT_DATA_DIR) + "/Resources";
  // Owned through pointers, so the raw pointers handed out stay good while nested loads add
  // entries; only ClearCache ends them.
  std::map<std::string, std::unique_ptr<DataAsset>> assets;
  std::map<std::string, std::unique_ptr<Template>> templates;
  // Why a template or asset failed: reported once, and given again to later requests.
  std::map<std::string, std::string> failed;
  std::set<std::string> not_assets;  // files a folder listing read and found to be no data asset
  // Templates and assets being loaded inside one another, outermost first, and the same as a set.
  std::vector<std::string> loading;
  // Answers IsBeingLoaded without a scan. The vector beside it keeps the order and the count, and
  // may hold a path twice, which the set cannot.
  std::unordered_set<std::string> loading_set;
};

// Built at the first call, so the cache is ready even when a static initialiser elsewhere asks for
// a resource.
Cache& C() {
  static Cache c;
  return c;
}

std::string StemOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string JoinErrors(const std::vector<std::string>& errors) {
  std::string s;
  for (const auto& e : errors) s += (s.empty() ? "" : "\n") + e;
  return s;
}

// One load inside the loads in progress, for as long as it lasts.
class NestedLoad {
 public:
  // added_ is false when the path was already in progress further out. The inner guard then leaves
  // the set entry to the outer one; otherwise IsBeingLoaded would answer no while the outer load
  // still runs.
  explicit NestedLoad(const std::string& path) : added_(C().loading_set.insert(path).second) {
    C().loading.push_back(path);
  }
  ~NestedLoad() {
    // back() is this guard's own path only because guards end in reverse order of their creation,
    // so keep them as scoped locals. The set entry goes first, while the path can still be read.
    if (added_) C().loading_set.erase(C().loading.back());
    C().loading.pop_back();
  }
  NestedLoad(const NestedLoad&) = delete;
  NestedLoad& operator=(const NestedLoad&) = delete;

 private:
  bool added_;
};

// Tells the two kinds of file apart: an object whose "$type" is anything but "Scene" is a data
// asset, the rest is handled as a template. A "$type" that is not a string, such as 5, also counts
// as an asset and is then refused as unknown type "".
bool IsAssetJson(const json& j) { return j.is_object() && j.contains("$type") && j["$type"] != "Scene"; }

// Applies the fields of a data-asset JSON object; returns false on errors (collected in ctx).
void ReadAssetFields(DataAsset* a, const AssetType& type, const json& j, LoadContext& ctx) {
  // An error does not end the loop, so one pass reports the problems of all fields. With a null
  // `a` the values are only checked and nothing is written.
  for (auto it = j.begin(); it != j.end(); ++it) {
    if (it.key() == "$type" || it.key() == "$comment") continue;
    PathScope s(ctx, it.key());
    const FieldDesc* f = type.fields.Find(it.key());
    if (!f) {
      ctx.Error("unknown field \"" + it.key() + "\" of " + type.name);
      continue;
    }
    if (a)
      f->apply(a, it.value(), ctx);
    else
      f->check(it.value(), ctx);
  }
}

}  // namespace

void Resources::SetRoot(const std::string& dir) {
  // Cached entries came from the old folder under the same relative paths, so keeping them would
  // serve old content for the new root.
  ClearCache();
  C().root = dir;
}
const std::string& Resources::Root() { return C().root; }

bool Resources::IsValidPath(const std::string& path) {
  // Keeps a path inside the root before it is joined to it: "/etc/x", "a/../b", "a//b" and the
  // empty path are all refused.
  if (path.empty() || path.front() == '/' || path.find('\\') != std::string::npos) return false;
  std::stringstream ss(path);
  std::string part;
  while (std::getline(ss, part, '/'))
    if (part.empty() || part == ".." || part == ".") return false;
  return true;
}

std::string Resources::FileOf(const std::string& path) { return C().root + "/" + path + ".json"; }

bool Resources::Exists(const std::string& path) {
  std::error_code ec;
  return IsValidPath(path) && fs::is_regular_file(FileOf(path), ec);
}

std::vector<std::string> Resources::List(const std::string& folder) {
  std::vector<std::pair<std::string, std::string>> found;  // (name, path)
  if (!IsValidPath(folder)) return {};
  const fs::path dir = fs::path(C().root) / folder;
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return {};
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->path().extension() != ".json") continue;
    // Listed whatever it is, so that a load names a folder or a pipe there (without opening it)
    // instead of passing over it; a folder of that name is not searched.
    std::error_code kind;
    // Has to come before the loop's increment, which is where the iterator would step into the
    // folder.
    if (it->is_directory(kind)) it.disable_recursion_pending();
    // The path relative to the root, without its extension, is what the loaders take:
    // <root>/Levels/Level1.json becomes "Levels/Level1".
    std::string rel = fs::relative(it->path(), C().root).replace_extension().generic_string();
    found.emplace_back(it->path().stem().string(), rel);
  }
  // Sorts by file name first and by path only among equal names, so "B/alpha" comes before
  // "A/beta". This makes the order independent of how the file system lists entries.
  std::sort(found.begin(), found.end());
  std::vector<std::string> out;
  for (auto& f : found) out.push_back(f.second);
  return out;
}

namespace {

// Builds the document as the parser reads it, refusing nesting past the limit before it goes deeper
// (the copies, checks and teardown of a value recurse on its depth) and numbers past a double, with
// the JSON path of the value either way.
class DepthLimitedBuilder {
 public:
  // Keeps a reference to the file name, so the caller's string must outlive the builder.
  explicit DepthLimitedBuilder(const std::string& file) : file_(file) {}
  json Take() { return std::move(root_); }

  bool null() { return Put(nullptr); }
  bool boolean(bool v) { return Put(v); }
  bool number_integer(json::number_integer_t v) { return Put(v); }
  bool number_unsigned(json::number_unsigned_t v) { return Put(v); }
  bool number_float(json::number_float_t v, const std::string&) { return Put(v); }
  bool string(std::string& v) { return Put(std::move(v)); }
  bool binary(json::binary_t& v) { return Put(json::binary(std::move(v))); }
  bool start_object(size_t) { return Open(json::object()); }
  bool start_array(size_t) { return Open(json::array()); }
  bool key(std::string& k) {
    // The parser reports a member's key before its value; it waits here for Slot, and afterwards
    // still names the member in Where.
    open_.back().key = std::move(k);
    return true;
  }
  bool end_object() { return Close(); }
  bool end_array() { return Close(); }
  bool parse_error(size_t, const std::string& token, const json::exception& e) {
    // Id 406 is the JSON library's number overflow, as for 1e999. Both branches throw, so parsing
    // ends here and no half-built document is returned.
    if (e.id == 406) throw DataError(file_ + ": " + Where() + ": the number " + token + " is too large");
    throw DataError(file_ + ": invalid JSON: " + e.what());
  }

 private:
  struct Container {
    json* node;
    std::string key;  // of the member being read, in an object
  };

  // Places a value in the innermost open container, or as the root, and returns its final address.
  // Those addresses stay valid in open_ because a container gets no new element while one of its
  // children is still open. A repeated key replaces the earlier value.
  json* Slot(json&& v) {
    if (open_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    Container& top = open_.back();
    if (top.node->is_array()) {
      top.node->push_back(std::move(v));
      return &top.node->back();
    }
    json& slot = (*top.node)[top.key];
    slot = std::move(v);
    return &slot;
  }
  bool Put(json&& v) {
    Slot(std::move(v));
    return true;
  }
  bool Open(json&& container) {
    // Tested before the container is stored: with 256 already open, the 257th is refused and the
    // document never grows that deep.
    if (static_cast<int>(open_.size()) >= Resources::kMaxJsonDepth)
      throw DataError(file_ + ": " + Where() + ": nested more than " + std::to_string(Resources::kMaxJsonDepth) +
                      " levels deep");
    open_.push_back({Slot(std::move(container)), {}});
    return true;
  }
  bool Close() {
    open_.pop_back();
    return true;
  }
  // The JSON path of the value being read.
  std::string Where() const {
    // For {"a": [1, [2, X]]} with X being read, the root gives "a", the outer array holds 2
    // elements and gives 1, the inner one holds 1 and gives 1: "/a/1/1".
    std::string p;
    for (const Container& o : open_) {
      // An array holds the open members of those below it already; the innermost one's next is its size.
      const size_t index = o.node->size() - (&o == &open_.back() ? 0 : 1);
      p += "/" + (o.node->is_array() ? std::to_string(index) : o.key);
    }
    return p.empty() ? "/" : p;
  }

  const std::string& file_;
  json root_;
  std::vector<Container> open_;
};

std::string KindOfFile(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "not a regular file";
}

// The bytes of a resource file. Only a regular file is opened: a pipe would block the game for good and
// a folder reads as nothing. The open does not block either, and the file is checked again once
// open, in case it was swapped in between.
std::string ReadRegularFile(const std::string& file, const std::string& path) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) {
    // ENOTDIR means that a part of the path meant as a folder is a file, so the resource is just
    // as missing as with ENOENT.
    if (errno == ENOENT || errno == ENOTDIR) throw DataError(file + ": missing (resource \"" + path + "\")");
    throw DataError(file + ": cannot be read: " + std::strerror(errno));
  }
  if (!S_ISREG(st.st_mode)) throw DataError(file + ": is " + KindOfFile(st.st_mode) + ", not a data file");
  // O_NOCTTY keeps a terminal device from becoming the controlling terminal, and O_CLOEXEC keeps
  // the descriptor out of programs started meanwhile.
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) throw DataError(file + ": cannot be read: " + std::strerror(errno));
  std::string bytes;
  std::string failure;
  if (::fstat(fd, &st) != 0) {
    // Failures from here on are noted rather than thrown, so that the descriptor is closed before
    // the exception leaves.
    failure = file + ": cannot be read: " + std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    failure = file + ": is " + KindOfFile(st.st_mode) + ", not a data file";
  } else {
    char buf[65536];
    while (true) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n == 0) break;
      if (n < 0) {
        // A signal interrupted the read before it delivered any bytes; the file is fine, so the
        // read is tried again.
        if (errno == EINTR) continue;
        failure = file + ": cannot be read: " + std::strerror(errno);
        break;
      }
      bytes.append(buf, static_cast<size_t>(n));
    }
  }
  ::close(fd);
  if (!failure.empty()) throw DataError(failure);
  return bytes;
}

}  // namespace

json Resources::ParseJson(const std::string& text, const std::string& file) {
  DepthLimitedBuilder builder(file);
  // The flags make text after the document an error and refuse comments. The result needs no test,
  // since the builder throws on a bad document.
  json::sax_parse(text, &builder, json::input_format_t::json, true, false);
  return builder.Take();
}

// The path rules for resources are not applied here, so an absolute file name works. The name also
// stands in for the resource path in messages.
json Resources::ReadJsonFile(const std::string& file) { return ParseJson(ReadRegularFile(file, file), file); }

json Resources::ReadJson(const std::string& path) {
  if (!IsValidPath(path)) throw DataError("\"" + path + "\": not a valid resource path");
  const std::string file = FileOf(path);
  return ParseJson(ReadRegularFile(file, path), file);
}

// Looks in the loaded assets, then in the known failures, and only then at the file. A failure
// either throws or gives nullptr, depending on `required`.
DataAsset* Resources::LoadAsset(const std::string& path, std::type_index /*type*/, bool required, const json* parsed) {
  Cache& c = C();
  if (auto it = c.assets.find(path); it != c.assets.end()) {
    if (required && !it->second) throw DataError(FileOf(path) + ": asset failed to load");
    return it->second.get();
  }
  auto fail = [&](const std::string& msg) -> DataAsset* {
    // emplace succeeds only for the first failure of a path, so the log gets the message once,
    // while later requests still receive it.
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
  {
    // Covers just the reading of the fields, where references load other assets. OnLoaded runs
    // after the guard has ended, so it does not count as nested.
    NestedLoad nested(path);
    ReadAssetFields(a.get(), *at, j, ctx);
  }
  if (!errors.empty()) return fail(JoinErrors(errors));
  a->OnLoaded();
  DataAsset* raw = a.get();
  // Entered only when complete, so a failed asset is simply freed. While its fields are read it is
  // therefore not in the cache, and a reference back to it is caught by IsBeingLoaded.
  c.assets[path] = std::move(a);
  return raw;
}

std::vector<DataAsset*> Resources::LoadAllAssets(const std::string& folder) {
  std::vector<DataAsset*> out;
  // A file of that exact name wins over a folder of the same name.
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
    // Files already known as templates or as broken are not read again by later listings.
    if (c.not_assets.count(p) || c.failed.count(p)) continue;
    json j;
    try {
      j = ReadJson(p);
    } catch (const DataError& e) {
      c.failed.emplace(p, e.what());
      LogError(e.what());
      continue;
    }
    if (!IsAssetJson(j)) {
      c.not_assets.insert(p);
      continue;
    }
    // Hands over the JSON already read for the "$type" test, so the file is not read twice.
    if (DataAsset* a = LoadAsset(p, typeid(DataAsset), false, &j)) out.push_back(a);
  }
  return out;
}

DataAsset* LoadAssetForField(const std::string& path, std::type_index type, LoadContext& ctx) {
  if (!Resources::IsValidPath(path)) {
    ctx.Error("\"" + path + "\" is not a valid resource path");
    return nullptr;
  }
  // Unlike a template, an asset cannot be handed out half read, so a circle of assets is an error.
  // Without this test the load would recurse until the nesting limit.
  if (IsBeingLoaded(path)) {
    ctx.Error("asset \"" + path + "\" refers back to itself");
    return nullptr;
  }
  if (!Resources::Exists(path)) {
    ctx.Error("no resource \"" + path + "\" (" + Resources::FileOf(path) + ")");
    return nullptr;
  }
  if (!RoomToNest(path, ctx)) return nullptr;
  DataAsset* a = nullptr;
  try {
    // Loaded as required so that a failure arrives with its reason, which the referring file's
    // message then quotes.
    a = Resources::LoadAsset(path, type, true);
  } catch (const DataError& e) {
    ctx.Error("asset \"" + path + "\" failed to load: " + FailureCause(e));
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

// Returns a compiled template or throws. A failed one stays in the cache, marked as failed, so the
// next request throws the stored reason without compiling again.
const Template* Resources::RequireTemplate(const std::string& path) {
  Cache& c = C();
  if (auto it = c.templates.find(path); it != c.templates.end()) {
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
  // Cached before compiling, the reverse of assets: a reference back to this template finds the
  // entry and gets its pointer instead of starting a second compile.
  c.templates[path] = std::move(t);
  std::vector<std::string> errors;
  try {
    json j = ReadJson(path);
    if (IsAssetJson(j)) {
      errors.push_back(FileOf(path) + ": is a data asset, not a template");
    } else {
      NestedLoad nested(path);
      raw->compiling_ = true;
      TemplateCompiler(FileOf(path), &errors).CompileFile(*raw, j);
      raw->compiling_ = false;
    }
  } catch (const DataError& e) {
    errors.push_back(e.what());
  }
  if (!errors.empty()) {
    // CompileFile may have thrown past the line that clears this; left set, the template would
    // still be handed out as one in progress.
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
    // Data assets must be passed over here. RequireTemplate would record them as failed, and as
    // assets share that record, LoadAsset would then refuse them.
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
  if (!RoomToNest(path, ctx)) return nullptr;
  try {
    return Resources::RequireTemplate(path);
  } catch (const DataError& e) {
    ctx.Error("template \"" + path + "\" failed to load: " + FailureCause(e));
    return nullptr;
  }
}

// Keeps messages short across nested loads. If A refers to B and B to C, B's message wraps C's
// problem; the wrapping is cut off here, so A's message names B and then directly the problem in
// C.
std::string FailureCause(const DataError& e) {
  static const std::string kWrapped = " failed to load: ";
  std::string first(e.what());
  first = first.substr(0, first.find('\n'));
  // The first problem of the failed file, or (when that was an inner load's failure) the inner cause.
  const size_t at = first.find(kWrapped);
  return at == std::string::npos ? first : first.substr(at + kWrapped.size());
}

bool IsBeingLoaded(const std::string& path) { return C().loading_set.count(path) != 0; }

bool RoomToNest(const std::string& path, LoadContext& ctx) {
  const Cache& c = C();
  // What is loaded (or failed) already is handed out without loading anything inside.
  if (c.loading.size() < Resources::kMaxNesting || c.templates.count(path) || c.assets.count(path) || c.failed.count(path))
    return true;
  // With 64 loads in progress, the message calls this the 65th. front() exists because the list
  // holds at least kMaxNesting entries here.
  ctx.Error("\"" + path + "\" would be the " + std::to_string(c.loading.size() + 1) +
            "th template or asset loaded inside one another, from \"" + c.loading.front() + "\"; at most " +
            std::to_string(Resources::kMaxNesting) + " may be");
  return false;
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
    // Marks the checked path as in progress, so a reference back to it can be recognised and loads
    // made during the check count towards the nesting limit.
    NestedLoad nested(path);
    ReadAssetFields(nullptr, *at, j, ctx);
    return errors;
  }
  NestedLoad nested(path);
  // Compiled into a local object that never enters the cache, so a check neither replaces a loaded
  // template nor marks the path as failed.
  Template scratch;
  scratch.name_ = StemOf(path);
  scratch.path_ = path;
  TemplateCompiler(FileOf(path), &errors).CompileFile(scratch, j);
  return errors;
}

// Destroys every asset and template, so pointers given out earlier dangle. It must not run during
// a load, which still uses its cache entry. The loads in progress are left alone, since their
// NestedLoad guards remove them.
void Resources::ClearCache() {
  layers::Reset();
  Cache& c = C();
  c.assets.clear();
  c.templates.clear();
  c.failed.clear();
  c.not_assets.clear();
}

}  // namespace platform
