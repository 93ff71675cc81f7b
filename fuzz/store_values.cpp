// Fuzz target: a preference store file made from the input is opened through the platform store, and
// every progress value is loaded through the game's own loaders (squad numbers, progress, item flags,
// the SDK's legacy keys). The game must start on whatever it finds: every value lands in its range,
// and what it then saves reads back the same.
//
// Input: first byte even: the rest is the store file itself. First byte odd: bits 1-3 choose the
// table's schema, and the rest is rows of
//   key kind (0 text, 1 blob, 2 NULL, 3 integer, else a game key by index), key length, key bytes,
//   value kind (0 64-bit integer, 1 real, 2 text, 3 blob, else NULL), value length, value bytes.
#include <sqlite3.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "framework/progress/game_variables.h"
#include "framework/services/asset_path.h"
#include "framework/services/asset_provider.h"
#include "framework/services/save_load_service.h"
#include "framework/settings/game_settings.h"
#include "platform/platform.h"
#include "publisher/external_data.h"

namespace fs = std::filesystem;

namespace {

// The default key kinds index this list by keyKind % 21, so kind 4 gives "SoldierCount" and kind
// 21 wraps to "LevelNumber"; the first four names are reached only by wrapping, since kinds 0 to 3
// have cases of their own. Reordering or inserting names changes what existing inputs mean.
const char* const kGameKeys[] = {"LevelNumber", "LevelEnergy",  "LevelCoin",     "CoinsCount",     "SoldierCount",
                                 "SupportCount", "CardVeteran", "CardSwat",      "soldierInSquad", "soldierSquad",
                                 "supportInSquad", "supportSquad", "OpenSwat",   "SelectVeteran",  "LockMiner",
                                 "UUID",         "cStatus",     "levelCount",    "interCount",     "rewardCount",
                                 "InitSended"};

// The index comes from three bits of the first input byte, so there must be exactly eight entries.
// WriteRows treats index 7 as the table with another name, so that one must stay last.
const char* const kSchemas[] = {
    "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, value)",
    "CREATE TABLE prefs (key TEXT PRIMARY KEY, value)",
    "CREATE TABLE prefs (key TEXT, value)",
    "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, value, extra)",
    "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, value INTEGER)",
    "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, value) WITHOUT ROWID",
    "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, value); CREATE INDEX by_value ON prefs (value)",
    "CREATE TABLE other (key TEXT PRIMARY KEY NOT NULL, value)",
};

// A cursor over input bytes it does not own; the fuzzer's buffer must outlive it.
struct Reader {
  const uint8_t* p;
  size_t left;
  bool Byte(uint8_t& b) {
    if (!left) return false;
    b = *p++;
    --left;
    return true;
  }
  // Takes what is there when fewer than n bytes are left: asking for 200 with 5 left gives those
  // 5, and the next Byte then fails and ends the row loop.
  std::string Bytes(size_t n) {
    n = std::min(n, left);
    std::string s(reinterpret_cast<const char*>(p), n);
    p += n;
    left -= n;
    return s;
  }
};

// A store built row by row: the shapes a damaged or hand-edited file may take.
void WriteRows(const std::string& file, Reader in, int schema) {
  sqlite3* db = nullptr;
  // SQLite usually hands back a handle even when opening fails, so the failure path closes it too.
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) {
    sqlite3_close(db);
    return;
  }
  sqlite3_exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
  sqlite3_exec(db, kSchemas[schema], nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  // Columns are named because schema 3 has a third one. If preparing fails, insert stays null and
  // the loop below does not run, leaving a store with no rows.
  sqlite3_prepare_v2(db, schema == 7 ? "INSERT INTO other VALUES (?1, ?2)" : "INSERT OR REPLACE INTO prefs (key, value) VALUES (?1, ?2)",
                     -1, &insert, nullptr);
  uint8_t keyKind, keyLength, valueKind, valueLength;
  // The cap bounds the work per input. A row cut off before its value header is dropped, while one
  // cut off inside its value is written with the shorter value.
  for (int rows = 0; rows < 64 && insert; ++rows) {
    if (!in.Byte(keyKind) || !in.Byte(keyLength)) break;
    const std::string key = in.Bytes(keyLength);
    if (!in.Byte(valueKind) || !in.Byte(valueLength)) break;
    const std::string value = in.Bytes(valueLength);
    // A stepped statement refuses new bindings until it is reset, so the reset comes before every
    // bind.
    sqlite3_reset(insert);
    sqlite3_clear_bindings(insert);
    switch (keyKind) {
      case 0: sqlite3_bind_text(insert, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT); break;
      case 1: sqlite3_bind_blob(insert, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT); break;
      case 2: sqlite3_bind_null(insert, 1); break;
      // The length byte doubles as the integer key, shifted to -128 to 127: 130 gives 2. That many
      // key bytes have already been consumed from the input.
      case 3: sqlite3_bind_int64(insert, 1, static_cast<int64_t>(keyLength) - 128); break;
      default: sqlite3_bind_text(insert, 1, kGameKeys[keyKind % std::size(kGameKeys)], -1, SQLITE_STATIC); break;
    }
    // Short values fill only the first bytes of the zeroed number: on a little-endian machine the
    // bytes 01 02 read as 513. Bytes past the eighth are ignored here. The real below is made the
    // same way, so it can be an infinity or a NaN, which SQLite stores as NULL.
    int64_t number = 0;
    std::memcpy(&number, value.data(), std::min(value.size(), sizeof number));
    double real = 0;
    std::memcpy(&real, value.data(), std::min(value.size(), sizeof real));
    switch (valueKind) {
      case 0: sqlite3_bind_int64(insert, 2, number); break;
      case 1: sqlite3_bind_double(insert, 2, real); break;
      case 2: sqlite3_bind_text(insert, 2, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT); break;
      case 3: sqlite3_bind_blob(insert, 2, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT); break;
      default: sqlite3_bind_null(insert, 2); break;
    }
    // The result is ignored on purpose of the test: a row that breaks a constraint, such as a NULL
    // key under NOT NULL, is skipped and the next one is tried.
    sqlite3_step(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_close(db);
}

// Aborting is what makes a broken rule count as a crash, both under libFuzzer and in a plain
// replay.
void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "store_values: %s\n", what);
  std::abort();
}

// What the game holds after loading; compared across a save and a second load.
struct Loaded {
  int level, energyLevel, energy, coins, income, soldierPrice, supportPrice, veteran, swat, energyPrice, coinsPrice;
  int inSquad, squads, supportsInSquad, supportSquads;
  std::string flags;
  bool operator==(const Loaded&) const = default;
};

// The loaders and the settings share one store object, and vars keeps company with the store and
// assets it was given pointers to, so it is declared after them and would be destroyed first.
struct Game {
  platform::Engine engine;
  game::SaveLoadService store;
  game::AssetProvider assets;
  std::unique_ptr<game::GameVariables> vars;
  game::GameSettings* settings = nullptr;

  Game() {
    vars = std::make_unique<game::GameVariables>(&store, &assets);
    settings = assets.GetDataAsset<game::GameSettings>(game::AssetPath::GameSettingsPath);
    settings->Construct(&store);
  }

  Loaded Load() {
    settings->Load();
    vars->LoadAll();
    // Filled by position, and nearly every field is an int: a swapped pair would still compile, so
    // keep this order equal to the declaration in Loaded.
    Loaded l{vars->LevelNumber(),
             vars->LevelEnergy().Value(),
             vars->EnergyCount().Value(),
             vars->CoinsCount().Value(),
             vars->LevelCoin().Value(),
             vars->SoldierUpgradePrice(),
             vars->SupportUpgradePrice(),
             vars->CardsVeteranCount().Value(),
             vars->CardsSwatCount().Value(),
             vars->EneryUpgradePrice(),
             vars->CoinsPrice(),
             settings->CountSoldierInSquad(),
             settings->CountSoldierSquad(),
             settings->CountSupportInSquad(),
             settings->CountSupportSquad(),
             {}};
    // Adds three characters per item, in list order: opened, not selected and locked gives "o-l".
    // One string comparison then covers every flag.
    for (const auto* s : vars->AllSettings())
      l.flags += std::string() + (s->IsOpened() ? 'o' : '-') + (s->IsSelected() ? 's' : '-') + (s->IsLocked() ? 'l' : '-');
    Check(l.level >= 0, "a negative level number");
    Check(l.energyLevel >= 0 && l.energyLevel <= game::GameVariables::MaxLevelEnergy, "an energy level out of range");
    // Energy must equal the maximum after a load, whatever amount the store held, and that maximum
    // itself must lie in 300 to 1200.
    Check(l.energy == vars->MaxEnergy() && l.energy >= 300 && l.energy <= 1200, "the energy is not refilled");
    Check(l.coins >= 0 && l.coins <= game::GameVariables::MaxCoinsCount, "a wallet out of range");
    Check(l.income >= 0 && l.coinsPrice >= 250, "an income price below its start");
    // A price of -1 is accepted as a value of its own; 0 and other negatives abort.
    Check(l.soldierPrice == -1 || l.soldierPrice > 0, "a soldier upgrade price out of the table");
    Check(l.supportPrice == -1 || l.supportPrice > 0, "a support upgrade price out of the table");
    Check(l.veteran >= 0 && l.swat >= 0, "negative cards");
    Check(l.energyPrice == -1 || l.energyPrice >= 250, "an energy price out of the table");
    Check(l.inSquad >= 1 && l.inSquad <= game::GameSettings::MaxCountInSquad, "a soldier squad size out of bounds");
    Check(l.supportsInSquad >= 1 && l.supportsInSquad <= game::GameSettings::MaxCountInSquad,
          "a support squad size out of bounds");
    // Soldier squads start at 2 but support squads at 1, and both upper limits are asked of the
    // settings object rather than fixed here.
    Check(l.squads >= 2 && l.squads <= settings->MaxCountSoldierSquad(), "soldier squads out of range");
    Check(l.supportSquads >= 1 && l.supportSquads <= settings->MaxCountSupportSquad(), "support squads out of range");
    return l;
  }
};

// Prefers the memory-backed folder where there is one, as each input rewrites the store. The
// process id keeps parallel fuzzing processes out of each other's files.
fs::path Folder() {
  std::error_code ec;
  const fs::path base = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
  return base / ("convoy-fuzz-store-" + std::to_string(::getpid()));
}

}  // namespace

// Each input runs one cycle: build the file, open and load, save, reopen, load again and compare.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fs::path folder = [] {
    fs::remove_all(Folder());
    fs::create_directories(Folder());
    platform::Resources::SetRoot(std::string(CONVOY_DEFAULT_DATA_DIR) + "/Resources");
    platform::SetDataDir(Folder().string());
    // The lambda captures nothing, as atexit requires, so it works the path out again. An abort
    // skips exit handlers, so a failed check leaves the folder and its store behind.
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(Folder(), ec);
    });
    return Folder();
  }();
  // Must come after the folder above, whose initializer sets the resource root that the
  // constructor needs to find the settings asset.
  static Game* game = new Game();  // kept for the process: the engine and the loaded assets

  std::error_code ec;
  // Empties the whole folder, not just the store, so no file left by the previous input can affect
  // this one.
  for (const auto& e : fs::directory_iterator(folder, ec)) fs::remove_all(e.path(), ec);
  const std::string file = (folder / "prefs.sqlite").string();
  // A first byte of 5 is odd, so rows follow, and (5 >> 1) & 7 picks schema 2. An empty input
  // writes no file, so the store opens on a missing path; a lone even byte makes an empty file.
  if (size > 0 && (data[0] & 1)) {
    WriteRows(file, Reader{data + 1, size - 1}, (data[0] >> 1) & 7);
  } else if (size > 0) {
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  }

  auto& prefs = platform::PrefStore::Main();
  Check(prefs.Open(file), "the store did not open");
  const Loaded first = game->Load();

  // The SDK's first-launch reads of its legacy keys.
  Vantrel::Internal::SavedData::ExternalData::Reset();
  // Whatever the UUID row holds, or if there is none, the user must come back with an id.
  const auto user = Vantrel::Internal::SavedData::ExternalData::LoadUserData();
  Check(!user.UUID().empty(), "no user id");
  (void)Vantrel::Internal::SavedData::ExternalData::StatsData().LevelCount();

  // A level end saves what was loaded; the next launch reads the same.
  {
    // The braces end the batch before the store is closed below.
    platform::PrefStore::Batch oneCommit;
    game->vars->SaveAll();
    game->settings->Save();
  }
  prefs.Close();
  Check(prefs.Open(file), "the saved store did not open");
  // Only this second open is held to it: the first may meet a damaged input, but this file was
  // saved by the game.
  Check(prefs.MovedAside().empty(), "the game's own save was not readable");
  // The second Load also repeats every range check on the saved values.
  Check(game->Load() == first, "a saved value read back differently");
  // Staying on the same number passes; only a drop, such as an overflow to a negative, fails.
  game->vars->IterateLevelNumber();
  Check(game->vars->LevelNumber() >= first.level, "the level number went back");
  prefs.Close();
  Vantrel::Internal::SavedData::ExternalData::Reset();
  return 0;
}
