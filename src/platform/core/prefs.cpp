#include "platform/core/prefs.h"

#include <sqlite3.h>

#include <filesystem>

#include "platform/core/clock.h"
#include "platform/core/log.h"

namespace platform {

namespace {
bool Exec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
  if (err) sqlite3_free(err);
  return rc == SQLITE_OK;
}

struct Stmt {
  sqlite3_stmt* s = nullptr;
  Stmt(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &s, nullptr); }
  ~Stmt() { sqlite3_finalize(s); }
};
}  // namespace

PrefStore& PrefStore::Main() {
  static PrefStore* store = new PrefStore();
  return *store;
}

PrefStore::~PrefStore() { Close(); }

void PrefStore::Close() {
  if (db_) sqlite3_close(db_);
  db_ = nullptr;
}

bool PrefStore::OpenFile() {
  if (sqlite3_open_v2(file_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    Close();
    return false;
  }
  sqlite3_busy_timeout(db_, 2000);
  // A committed save must survive the process dying at once after it.
  Exec(db_, "PRAGMA journal_mode=WAL");
  Exec(db_, "PRAGMA synchronous=FULL");
  if (!Exec(db_, "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, value)")) {
    Close();
    return false;
  }
  Stmt check(db_, "PRAGMA quick_check");
  if (!check.s || sqlite3_step(check.s) != SQLITE_ROW ||
      std::string(reinterpret_cast<const char*>(sqlite3_column_text(check.s, 0))) != "ok") {
    Close();
    return false;
  }
  Stmt q(db_, "SELECT key, value FROM prefs");
  if (!q.s) {
    Close();
    return false;
  }
  values_.clear();
  int rc;
  while ((rc = sqlite3_step(q.s)) == SQLITE_ROW) {
    const std::string key = reinterpret_cast<const char*>(sqlite3_column_text(q.s, 0));
    switch (sqlite3_column_type(q.s, 1)) {
      case SQLITE_INTEGER: values_[key] = static_cast<int>(sqlite3_column_int64(q.s, 1)); break;
      case SQLITE_FLOAT: values_[key] = static_cast<float>(sqlite3_column_double(q.s, 1)); break;
      case SQLITE_TEXT: values_[key] = std::string(reinterpret_cast<const char*>(sqlite3_column_text(q.s, 1))); break;
      default: break;
    }
  }
  if (rc != SQLITE_DONE) {
    Close();
    return false;
  }
  return true;
}

bool PrefStore::Open(const std::string& file) {
  Close();
  file_ = file;
  moved_aside_.clear();
  values_.clear();
  dirty_.clear();
  delete_all_ = false;
  if (OpenFile()) return true;
  // Damaged: keep it for inspection under a new name and start fresh.
  namespace fs = std::filesystem;
  std::error_code ec;
  if (fs::exists(file_, ec)) {
    const std::string aside = file_ + ".corrupt-" + std::to_string(SystemClock().UnixSeconds());
    fs::rename(file_, aside, ec);
    for (const char* suffix : {"-wal", "-shm"}) fs::remove(file_ + suffix, ec);
    moved_aside_ = aside;
    LogError("Preference store " + file_ + " is damaged; moved aside to " + aside + " and starting fresh");
  }
  values_.clear();
  if (OpenFile()) return true;
  LogError("Cannot open the preference store " + file_ + ": " + (db_ ? sqlite3_errmsg(db_) : "open failed"));
  return false;
}

void PrefStore::Set(const std::string& key, Value v) {
  values_[key] = v;
  dirty_[key] = std::move(v);
}

std::optional<PrefStore::Value> PrefStore::Get(const std::string& key) const {
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

int PrefStore::GetInt(const std::string& key, int def) const {
  auto v = Get(key);
  return v && std::holds_alternative<int>(*v) ? std::get<int>(*v) : def;
}
float PrefStore::GetFloat(const std::string& key, float def) const {
  auto v = Get(key);
  return v && std::holds_alternative<float>(*v) ? std::get<float>(*v) : def;
}
std::string PrefStore::GetString(const std::string& key, const std::string& def) const {
  auto v = Get(key);
  return v && std::holds_alternative<std::string>(*v) ? std::get<std::string>(*v) : def;
}
bool PrefStore::HasKey(const std::string& key) const { return values_.count(key) > 0; }

void PrefStore::DeleteKey(const std::string& key) {
  values_.erase(key);
  dirty_[key] = std::nullopt;
}

void PrefStore::DeleteAll() {
  values_.clear();
  dirty_.clear();
  delete_all_ = true;
}

bool PrefStore::Save() {
  if (!db_) return false;
  if (dirty_.empty() && !delete_all_) return true;
  if (!Exec(db_, "BEGIN IMMEDIATE")) return false;
  bool ok = true;
  if (delete_all_) ok = Exec(db_, "DELETE FROM prefs");
  {
    Stmt up(db_, "INSERT INTO prefs (key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value");
    Stmt del(db_, "DELETE FROM prefs WHERE key = ?1");
    for (auto& [key, v] : dirty_) {
      if (!ok) break;
      sqlite3_stmt* s = v ? up.s : del.s;
      sqlite3_reset(s);
      sqlite3_clear_bindings(s);
      sqlite3_bind_text(s, 1, key.c_str(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
      if (v) {
        if (auto* i = std::get_if<int>(&*v))
          sqlite3_bind_int64(s, 2, *i);
        else if (auto* f = std::get_if<float>(&*v))
          sqlite3_bind_double(s, 2, *f);
        else {
          const auto& str = std::get<std::string>(*v);
          sqlite3_bind_text(s, 2, str.c_str(), static_cast<int>(str.size()), SQLITE_TRANSIENT);
        }
      }
      ok = sqlite3_step(s) == SQLITE_DONE;
    }
  }
  if (!ok || !Exec(db_, "COMMIT")) {
    LogError("Saving the preference store " + file_ + " failed: " + sqlite3_errmsg(db_));
    Exec(db_, "ROLLBACK");
    return false;
  }
  dirty_.clear();
  delete_all_ = false;
  return true;
}

}  // namespace platform
