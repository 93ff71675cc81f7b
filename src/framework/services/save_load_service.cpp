/*
 * Maps the typed save and load calls onto the main preference store. Saves go through SaveValue,
 * which writes and then commits; the TryLoad calls go through TryLoadValue, which tests for the
 * key first; the plain loads read directly with the caller's default. Booleans have no storage of
 * their own and travel through the integer methods.
 */
#include "framework/services/save_load_service.h"

#include "platform/core/log.h"
#include "platform/core/prefs.h"

namespace game {

namespace {
platform::PrefStore& Store() { return platform::PrefStore::Main(); }

// These overloads let the templates below choose the store's typed call from the value's type.
// They must stay declared above the templates, since argument-dependent lookup would not find them
// for an int or float.
void Set(const std::string& key, int v) { Store().SetInt(key, v); }
void Set(const std::string& key, float v) { Store().SetFloat(key, v); }
void Set(const std::string& key, const std::string& v) { Store().SetString(key, v); }
int Get(const std::string& key, int def) { return Store().GetInt(key, def); }
float Get(const std::string& key, float def) { return Store().GetFloat(key, def); }
std::string Get(const std::string& key, const std::string& def) { return Store().GetString(key, def); }

// Every write is committed to the device before it returns.
template <class T>
void SaveValue(const std::string& key, const T& value) {
  Set(key, value);
  Store().Save();
}

// Asks whether the key exists before reading; a missing key gives false and the type's zero value.
template <class T>
bool TryLoadValue(const std::string& key, T& value) {
  value = T{};
  // Without this test a stored 0 and a missing key would look the same, as both would read as 0.
  if (!Store().HasKey(key)) return false;
  value = Get(key, T{});
  return true;
}
}  // namespace

void SaveLoadService::SaveInt(const std::string& saveKey, int value) { SaveValue(saveKey, value); }
bool SaveLoadService::TryLoadInt(const std::string& saveKey, int& value) { return TryLoadValue(saveKey, value); }
// A missing key gives defaultValue with no sign that it was missing; TryLoadInt is the call that
// tells the two apart.
int SaveLoadService::LoadInt(const std::string& saveKey, int defaultValue) { return Get(saveKey, defaultValue); }

void SaveLoadService::SaveFloat(const std::string& saveKey, float value) { SaveValue(saveKey, value); }
bool SaveLoadService::TryLoadFloat(const std::string& saveKey, float& value) { return TryLoadValue(saveKey, value); }
float SaveLoadService::LoadFloat(const std::string& saveKey, float defaultValue) { return Get(saveKey, defaultValue); }

void SaveLoadService::SaveString(const std::string& saveKey, const std::string& value) { SaveValue(saveKey, value); }
bool SaveLoadService::TryLoadString(const std::string& saveKey, std::string& value) {
  return TryLoadValue(saveKey, value);
}
std::string SaveLoadService::LoadString(const std::string& saveKey, const std::string& defaultValue) {
  return Get(saveKey, defaultValue);
}

void SaveLoadService::SaveBool(const std::string& saveKey, bool value) { SaveInt(saveKey, value ? 1 : 0); }

bool SaveLoadService::TryLoadBool(const std::string& saveKey, bool& value) {
  int stored = 0;
  const bool found = TryLoadInt(saveKey, stored);
  // The result and the value answer different questions: a stored 2 returns true, as the key
  // exists, but sets value to false.
  value = found && stored == 1;
  return found;
}

bool SaveLoadService::LoadBool(const std::string& saveKey, bool defaultValue) {
  // The default is coded as 1 or 0 too, so a missing key with default true compares 1 == 1. A
  // stored 2 gives false even then.
  return LoadInt(saveKey, defaultValue ? 1 : 0) == 1;
}

void SaveLoadService::CleanAllData() {
  Store().DeleteAll();
  platform::LogInfo("DELETE ALL");
}

}  // namespace game
