// The preference store: typed int / float / string values under string keys, kept in SQLite
// ("prefs.sqlite" in the data folder). Set* changes the value in memory; Save() commits every change
// in one transaction before it returns, so a crash right after Save() loses nothing. Inside a Batch
// the saves are held and made as one commit when the batch ends, so a crash leaves all of them or
// none. A file the game cannot read as its own store (damaged, another schema, keys that are not
// text) is moved aside, reported in the log, and the store starts empty.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>

struct sqlite3;

namespace platform {

class PrefStore {
 public:
  // Integers are kept as the file holds them (64-bit) and narrowed only when read.
  using Value = std::variant<int64_t, double, std::string>;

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

  void SetInt(const std::string& key, int v) { Set(key, int64_t{v}); }
  void SetFloat(const std::string& key, float v) { Set(key, double{v}); }
  void SetString(const std::string& key, const std::string& v) { Set(key, v); }
  // The stored value, or the default if the key is missing or holds text where a number is expected.
  // A number beyond the type's range reads as the nearest value the type holds, and a real number
  // read as an integer is rounded; both with a warning in the log.
  int GetInt(const std::string& key, int def = 0) const;
  float GetFloat(const std::string& key, float def = 0.f) const;
  std::string GetString(const std::string& key, const std::string& def = "") const;
  bool HasKey(const std::string& key) const;
  // Every value as the store holds it now, saved or not.
  const std::map<std::string, Value>& Values() const { return values_; }
  void DeleteKey(const std::string& key);
  void DeleteAll();
  // Commits every change since the last save; true when it reached the file (or, inside a batch,
  // when it was held for the batch's commit).
  bool Save();

  // While one lives, saves of the main store are held; the outermost one's end commits them at once.
  class Batch {
   public:
    explicit Batch(PrefStore& store = Main());
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

   private:
    PrefStore& store_;
  };

  // The store of the running game (opened by the host).
  static PrefStore& Main();
  // The longest absolute path a store file may have: the library must also reach its journal.
  static size_t LongestPath();

 private:
  // Unusable: the file cannot be reached now (locked, no permission), which says nothing of its content.
  enum class OpenResult { Ok, Damaged, Unusable };
  void Set(const std::string& key, Value v);
  OpenResult OpenFile(std::string* why);
  bool Commit();
  std::optional<Value> Get(const std::string& key) const;
  sqlite3* db_ = nullptr;
  std::string file_;
  std::string moved_aside_;
  std::map<std::string, Value> values_;
  std::map<std::string, std::optional<Value>> dirty_;  // nullopt: deleted
  bool delete_all_ = false;
  int held_ = 0;
  bool save_held_ = false;
};

}  // namespace platform
