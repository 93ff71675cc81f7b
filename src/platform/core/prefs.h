// The preference store: typed int / float / string values under string keys, kept in SQLite
// ("prefs.sqlite" in the data folder). Set* changes the value in memory; Save() commits every change
// in one transaction before it returns, so a crash right after Save() loses nothing. A damaged file is
// moved aside (and reported in the log) and the store starts empty.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <variant>

struct sqlite3;

namespace platform {

class PrefStore {
 public:
  using Value = std::variant<int, float, std::string>;

  PrefStore() = default;
  ~PrefStore();
  PrefStore(const PrefStore&) = delete;
  PrefStore& operator=(const PrefStore&) = delete;

  // Opens (or creates) the store file; false when even a fresh file cannot be made.
  bool Open(const std::string& file);
  void Close();
  bool IsOpen() const { return db_ != nullptr; }
  const std::string& File() const { return file_; }
  // Where a damaged store was moved, when Open found one.
  const std::string& MovedAside() const { return moved_aside_; }

  void SetInt(const std::string& key, int v) { Set(key, v); }
  void SetFloat(const std::string& key, float v) { Set(key, v); }
  void SetString(const std::string& key, const std::string& v) { Set(key, v); }
  // The stored value, or the default if the key is missing or holds another type.
  int GetInt(const std::string& key, int def = 0) const;
  float GetFloat(const std::string& key, float def = 0.f) const;
  std::string GetString(const std::string& key, const std::string& def = "") const;
  bool HasKey(const std::string& key) const;
  void DeleteKey(const std::string& key);
  void DeleteAll();
  // Commits every change since the last save; true when it reached the file.
  bool Save();

  // The store of the running game (opened by the host).
  static PrefStore& Main();

 private:
  void Set(const std::string& key, Value v);
  bool OpenFile();
  std::optional<Value> Get(const std::string& key) const;
  sqlite3* db_ = nullptr;
  std::string file_;
  std::string moved_aside_;
  std::map<std::string, Value> values_;
  std::map<std::string, std::optional<Value>> dirty_;  // nullopt: deleted
  bool delete_all_ = false;
};

}  // namespace platform
