/*
 * Keeps typed key and value settings in memory and writes them to a one-table SQLite file. Open
 * checks the file and loads its rows into values_, and from then on the getters read only that
 * map. Set, DeleteKey and DeleteAll change the map at once and note the change in dirty_ or
 * delete_all_; Save turns those notes into one transaction, or leaves it to the end of the
 * outermost Batch. A file that is damaged or laid out differently is moved aside and replaced by a
 * fresh store, while one that merely cannot be reached stays where it is. Without an open database
 * the map still works, but Commit returns false.
 */
#include "platform/core/prefs.h"

#include <sqlite3.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>

#include "platform/core/log.h"
#include "platform/core/safe_files.h"

namespace platform {

namespace fs = std::filesystem;

namespace {
// Drops SQLite's message text after freeing it; a caller that wants the reason asks sqlite3_errmsg
// before running anything else on the connection.
bool Exec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
  if (err) sqlite3_free(err);
  return rc == SQLITE_OK;
}

// Owns one prepared statement for its scope. When preparing fails, s stays null, which callers
// test before stepping; finalizing null does nothing.
struct Stmt {
  sqlite3_stmt* s = nullptr;
  Stmt(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &s, nullptr); }
  ~Stmt() { sqlite3_finalize(s); }
  std::string Text(int column) const {
    // The text must be fetched before its byte count, since fetching may convert the column and
    // change its length. A NULL column gives an empty string.
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
    return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(s, column))) : std::string();
  }
};

// A text from the file, fit for one line of the log.
std::string OneLine(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  // The limit counts bytes: a text of 250 bytes becomes its first 200 and three dots.
  return text.size() > 200 ? text.substr(0, 200) + "..." : text;
}

// Only the first text is upper-cased, so b must be given in capitals: "text" matches "TEXT".
bool SameText(std::string a, const char* b) {
  for (char& c : a) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return a == b;
}

// The one table of the store, as the game has always made it.
constexpr const char* kTable = "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, value)";

// What keeps the file from being the store exactly as OpenFile creates it: "" when it is that store
// or holds nothing at all. `hasTable` tells which.
std::string SchemaProblem(sqlite3* db, bool& hasTable) {
  // A new, empty database yields no rows here, which leaves hasTable false and the result empty,
  // so OpenFile goes on to create the table.
  Stmt objects(db, "SELECT type, name, tbl_name, sql FROM sqlite_master");
  if (!objects.s) return sqlite3_errmsg(db);
  hasTable = false;
  bool hasOthers = false;
  std::string sql;
  int rc;
  while ((rc = sqlite3_step(objects.s)) == SQLITE_ROW) {
    const std::string type = objects.Text(0), name = objects.Text(1), table = objects.Text(2);
    if (name == "prefs") {
      if (type != "table") return "its prefs is a " + type + ", not a table";
      sql = objects.Text(3);
      hasTable = true;
    } else if (table == "prefs" && name != "sqlite_autoindex_prefs_1") {
      // An index or trigger of its own could refuse the game's saves.
      return "its prefs table carries the " + type + " " + OneLine(name);
    } else {
      // Other tables count only when prefs is absent: beside a good prefs table they are
      // tolerated, but alone they mark the file as somebody else's. The automatic index of the
      // primary key also lands here, harmlessly, since it cannot exist without its table.
      hasOthers = true;
    }
  }
  if (rc != SQLITE_DONE) return sqlite3_errmsg(db);
  if (!hasTable) return hasOthers ? "it holds no prefs table" : "";

  // These column checks exist to name a precise reason; the comparison with kTable at the end is
  // the stricter test. The columns read are 1 for name, 2 for type, 3 for the NOT NULL flag and 5
  // for the position in the primary key.
  Stmt columns(db, "PRAGMA table_info(prefs)");
  if (!columns.s) return sqlite3_errmsg(db);
  int n = 0;
  bool keyOk = false, keyAllowsNull = false, valueOk = false;
  while (sqlite3_step(columns.s) == SQLITE_ROW) {
    const std::string name = columns.Text(1), type = columns.Text(2);
    const int notNull = sqlite3_column_int(columns.s, 3), pk = sqlite3_column_int(columns.s, 5);
    if (n == 0) {
      const bool textKey = name == "key" && SameText(type, "TEXT") && pk == 1;
      keyOk = textKey && notNull == 1;
      keyAllowsNull = textKey && notNull == 0;
    }
    if (n == 1) valueOk = name == "value" && type.empty() && pk == 0;
    ++n;
  }
  if (n != 2) return "its prefs table has " + std::to_string(n) + " columns, not key and value";
  if (keyAllowsNull) return "its key column allows NULL";
  if (!keyOk) return "its key column is not a text primary key that refuses NULL";
  if (!valueOk) return "its second column is not an untyped value column";
  // Constraints of its own (a check, a unique value, no row ids) could refuse the game's saves.
  if (sql != kTable) return "its prefs table is not laid out as the game makes it: " + OneLine(sql);
  return "";
}

std::string Number(double d) {
  char text[32];
  // Gives the shortest text that reads back as the same double, so 0.1 shows as 0.1; 32 characters
  // are enough for any double in this form.
  const auto end = std::to_chars(text, text + sizeof text, d).ptr;
  return std::string(text, end);
}

void WarnStored(const std::string& key, const std::string& what, const std::string& reading) {
  LogWarning("Stored \"" + OneLine(key) + "\" " + what + "; reading " + reading);
}
}  // namespace

PrefStore& PrefStore::Main() {
  // As it is never destroyed, Close does not run for it at exit, and changes that were not saved
  // by then are lost.
  static PrefStore* store = new PrefStore();
  return *store;
}

PrefStore::~PrefStore() { Close(); }

size_t PrefStore::LongestPath() {
  // The longest companion file of a store is its rollback journal, "<file>-journal".
  const sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
  const size_t limit = vfs ? static_cast<size_t>(vfs->mxPathname) : 512;
  // With a limit of 512 the result is 504, as the suffix takes 8 characters.
  return limit - std::string("-journal").size();
}

void PrefStore::Close() {
  // Closes once the last statement is finalized: a failed open may close while its statements live.
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
}

PrefStore::Batch::Batch(PrefStore& store) : store_(store) { ++store_.held_; }

PrefStore::Batch::~Batch() {
  // Only the outermost batch commits, and only if Save was called meanwhile. With two nested
  // batches held_ goes 2, 1, 0, and the single commit comes at 0. The result of that commit is not
  // reported to the caller.
  if (--store_.held_ > 0 || !store_.save_held_) return;
  store_.save_held_ = false;
  store_.Commit();
}

PrefStore::OpenResult PrefStore::OpenFile(std::string* why) {
  // The reason arrives as a string of its own, copied before Close, because SQLite's message
  // belongs to the connection being closed.
  const auto fail = [&](OpenResult result, std::string reason) {
    *why = std::move(reason);
    Close();
    return result;
  };
  // Trouble reaching the file (locked by another run, no permission, a full disk) is no sign of
  // damage; any other failure comes from what the file holds (a damaged header can also make the
  // library report that it is out of memory).
  const auto sqliteFailure = [&](const std::string& what) {
    // The low byte holds the primary code, extended codes adding detail above it: a read error of
    // 266 gives 10, which is SQLITE_IOERR.
    switch (sqlite3_errcode(db_) & 0xff) {
      case SQLITE_BUSY: case SQLITE_LOCKED: case SQLITE_PERM: case SQLITE_CANTOPEN: case SQLITE_READONLY:
      case SQLITE_IOERR: case SQLITE_FULL: case SQLITE_AUTH: case SQLITE_INTERRUPT:
        return fail(OpenResult::Unusable, what + sqlite3_errmsg(db_));
      default:
        return fail(OpenResult::Damaged, what + sqlite3_errmsg(db_));
    }
  };
  std::error_code ec;
  if (fs::exists(file_, ec) && !fs::is_regular_file(file_, ec)) return fail(OpenResult::Damaged, "it is not a file");
  // A failed open can still hand back a connection, which holds the message and has to be closed;
  // fail does both.
  if (sqlite3_open_v2(file_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
    return fail(OpenResult::Unusable, db_ ? sqlite3_errmsg(db_) : "it cannot be opened");
  sqlite3_busy_timeout(db_, 2000);

  // Look before changing anything, so a file that is not the game's is moved aside as it was.
  {
    // Opening does not yet read the file's contents, so a file that is no database is first
    // noticed here. A sound one gives a single row, "ok".
    Stmt check(db_, "PRAGMA quick_check");
    if (!check.s) return sqliteFailure("");
    const int rc = sqlite3_step(check.s);
    if (rc != SQLITE_ROW) return sqliteFailure("");
    if (const std::string result = check.Text(0); result != "ok")
      return fail(OpenResult::Damaged, "it fails its integrity check: " + OneLine(result));
  }
  bool hasTable = false;
  if (std::string problem = SchemaProblem(db_, hasTable); !problem.empty()) return fail(OpenResult::Damaged, problem);

  // Filled apart from values_, so that a failure halfway through the rows leaves no partly loaded
  // store.
  std::map<std::string, Value> values;
  if (hasTable) {
    Stmt q(db_, "SELECT key, value FROM prefs");
    if (!q.s) return sqliteFailure("");
    int rc;
    while ((rc = sqlite3_step(q.s)) == SQLITE_ROW) {
      const int keyType = sqlite3_column_type(q.s, 0);
      if (keyType != SQLITE_TEXT)
        return fail(OpenResult::Damaged, keyType == SQLITE_NULL ? "a key is NULL" : "a key is not text");
      const std::string key = q.Text(0);
      switch (sqlite3_column_type(q.s, 1)) {
        case SQLITE_INTEGER: values[key] = int64_t{sqlite3_column_int64(q.s, 1)}; break;
        case SQLITE_FLOAT: values[key] = sqlite3_column_double(q.s, 1); break;
        case SQLITE_TEXT: values[key] = q.Text(1); break;
        // A blob or NULL is left out of the map, but its row stays in the file until the key is
        // set or deleted.
        default: LogWarning("Stored \"" + OneLine(key) + "\" holds no number or text; it reads as missing"); break;
      }
    }
    if (rc != SQLITE_DONE) return sqliteFailure("");
  }

  // SQLite opens a file it may not write read-only without a word: nothing the player did would be kept.
  if (sqlite3_db_readonly(db_, "main") == 1) return fail(OpenResult::Unusable, "it is read-only");
  // A committed save must survive the process dying at once after it.
  Exec(db_, "PRAGMA journal_mode=WAL");
  Exec(db_, "PRAGMA synchronous=FULL");
  if (!hasTable && !Exec(db_, kTable)) return sqliteFailure("the table cannot be made: ");
  values_ = std::move(values);
  return OpenResult::Ok;
}

bool PrefStore::Open(const std::string& file) {
  Close();
  file_ = file;
  // Changes not yet saved are dropped here, as Close does not commit them.
  moved_aside_.clear();
  values_.clear();
  dirty_.clear();
  delete_all_ = false;
  std::string why;
  const OpenResult first = OpenFile(&why);
  if (first == OpenResult::Ok) return true;
  if (first == OpenResult::Unusable) {
    LogError("Cannot open the preference store " + file_ + ": " + why);
    return false;
  }
  // Not the game's own store: keep it for inspection under a name of its own and start fresh.
  std::string error;
  // OpenFile has closed the connection by now, so the file is not in use by this store while it is
  // renamed.
  const std::string aside = MoveAside(file_, "corrupt", &error);
  if (aside.empty()) {
    LogError("Preference store " + file_ + " cannot be read as the game's own (" + why +
             ") and cannot be moved aside: " + error);
    return false;
  }
  // The journal belongs to the copy; a fresh store must not pick it up.
  std::error_code ec;
  // The write-ahead log can hold commits not yet in the main file, and SQLite finds it by name, so
  // it has to take the copy's new name. The -shm file is only an index that can be rebuilt, so it
  // is deleted.
  if (fs::exists(file_ + "-wal", ec) && !fs::exists(aside + "-wal", ec)) fs::rename(file_ + "-wal", aside + "-wal", ec);
  fs::remove(file_ + "-wal", ec);
  fs::remove(file_ + "-shm", ec);
  moved_aside_ = aside;
  LogError("Preference store " + file_ + " cannot be read as the game's own (" + why + "); moved aside to " + aside +
           " and starting fresh");
  if (OpenFile(&why) == OpenResult::Ok) return true;
  LogError("Cannot open the preference store " + file_ + ": " + why);
  return false;
}

void PrefStore::Set(const std::string& key, Value v) {
  // An unchanged value needs no commit.
  if (auto it = values_.find(key); it != values_.end() && it->second == v) return;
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
  if (!v) return def;
  constexpr int kMin = std::numeric_limits<int>::min(), kMax = std::numeric_limits<int>::max();
  if (auto* i = std::get_if<int64_t>(&*v)) {
    // The stored value is left as it is; only the reading is clamped, so 3000000000 reads as
    // 2147483647.
    if (*i >= kMin && *i <= kMax) return static_cast<int>(*i);
    const int clamped = *i < kMin ? kMin : kMax;
    WarnStored(key, "holds " + std::to_string(*i) + ", beyond a 32-bit integer", std::to_string(clamped));
    return clamped;
  }
  if (auto* d = std::get_if<double>(&*v)) {
    if (std::isnan(*d)) {
      WarnStored(key, "holds NaN where an integer is expected", "the default " + std::to_string(def));
      return def;
    }
    // The limits are tested before rounding, so the cast to int cannot overflow. Halves round away
    // from zero: 2.5 gives 3 and -2.5 gives -3.
    const int rounded = *d >= kMax ? kMax : *d <= kMin ? kMin : static_cast<int>(std::lround(*d));
    WarnStored(key, "holds the real number " + Number(*d) + " where an integer is expected", std::to_string(rounded));
    return rounded;
  }
  WarnStored(key, "holds text where an integer is expected", "the default " + std::to_string(def));
  return def;
}

float PrefStore::GetFloat(const std::string& key, float def) const {
  auto v = Get(key);
  if (!v) return def;
  // Integers convert without a warning, though beyond 2^24 a float cannot hold each one: 16777217
  // reads as 16777216.
  if (auto* i = std::get_if<int64_t>(&*v)) return static_cast<float>(*i);
  if (auto* d = std::get_if<double>(&*v)) {
    constexpr double kMax = std::numeric_limits<float>::max();
    // Infinities and NaN skip the clamp and pass through as they are.
    if (std::isfinite(*d) && std::abs(*d) > kMax) {
      const float clamped = static_cast<float>(*d < 0 ? -kMax : kMax);
      WarnStored(key, "holds " + Number(*d) + ", beyond a float", Number(clamped));
      return clamped;
    }
    return static_cast<float>(*d);
  }
  WarnStored(key, "holds text where a number is expected", "the default " + Number(def));
  return def;
}

std::string PrefStore::GetString(const std::string& key, const std::string& def) const {
  auto v = Get(key);
  if (!v) return def;
  if (auto* s = std::get_if<std::string>(&*v)) return *s;
  WarnStored(key, "holds a number where text is expected", "the default \"" + def + "\"");
  return def;
}

// True for a value of whatever type, so a getter of another type may still answer with its
// default.
bool PrefStore::HasKey(const std::string& key) const { return values_.count(key) > 0; }

void PrefStore::DeleteKey(const std::string& key) {
  values_.erase(key);
  // Noted even if the map lacks the key, so that a row skipped while loading is removed from the
  // file as well.
  dirty_[key] = std::nullopt;
}

void PrefStore::DeleteAll() {
  values_.clear();
  // Earlier changes are pointless once all rows go. Later ones gather anew and are written after
  // the deletion: DeleteAll, then Set of one key, then Save leaves exactly one row.
  dirty_.clear();
  delete_all_ = true;
}

bool PrefStore::Save() {
  if (held_ > 0) {
    save_held_ = true;
    // Inside a batch, true means the save was put off, not that it reached the disk.
    return true;
  }
  return Commit();
}

bool PrefStore::Commit() {
  if (!db_) return false;
  if (dirty_.empty() && !delete_all_) return true;
  // Takes the write lock at the start, so a store locked elsewhere is found out before a row is
  // touched.
  if (!Exec(db_, "BEGIN IMMEDIATE")) return false;
  bool ok = true;
  if (delete_all_) ok = Exec(db_, "DELETE FROM prefs");
  {
    Stmt up(db_, "INSERT INTO prefs (key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value");
    Stmt del(db_, "DELETE FROM prefs WHERE key = ?1");
    for (auto& [key, v] : dirty_) {
      if (!ok) break;
      sqlite3_stmt* s = v ? up.s : del.s;
      // A statement that has been stepped refuses new bindings until it is reset.
      sqlite3_reset(s);
      sqlite3_clear_bindings(s);
      sqlite3_bind_text(s, 1, key.c_str(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
      if (v) {
        if (auto* i = std::get_if<int64_t>(&*v))
          sqlite3_bind_int64(s, 2, *i);
        else if (auto* f = std::get_if<double>(&*v))
          sqlite3_bind_double(s, 2, *f);
        else {
          const auto& str = std::get<std::string>(*v);
          sqlite3_bind_text(s, 2, str.c_str(), static_cast<int>(str.size()), SQLITE_TRANSIENT);
        }
      }
      ok = sqlite3_step(s) == SQLITE_DONE;
    }
  }
  if (ok) CrashPoint(file_ + ": rows written, not yet committed");
  if (!ok || !Exec(db_, "COMMIT")) {
    // The message is read before the rollback, which would replace it.
    LogError("Saving the preference store " + file_ + " failed: " + sqlite3_errmsg(db_));
    Exec(db_, "ROLLBACK");
    return false;
  }
  CrashPoint(file_ + " committed");
  // Cleared only after the commit succeeded; after a failure the changes stay noted and the next
  // Save tries them again.
  dirty_.clear();
  delete_all_ = false;
  return true;
}

}  // namespace platform
