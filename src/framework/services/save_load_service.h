// Typed values under string keys in the preference store; every Save... commits the store to the
// device before it returns, except inside a platform::PrefStore::Batch (a level end), whose end makes
// one commit of all of them. A boolean is stored as the integer 1 or 0 and only 1 reads as true.
#pragma once

#include <string>

#include "framework/services/all_services.h"

namespace game {

class ISaveLoadService : public IService {
 public:
  virtual void SaveInt(const std::string& saveKey, int value) = 0;
  virtual bool TryLoadInt(const std::string& saveKey, int& value) = 0;
  virtual int LoadInt(const std::string& saveKey, int defaultValue) = 0;
  virtual void SaveFloat(const std::string& saveKey, float value) = 0;
  virtual bool TryLoadFloat(const std::string& saveKey, float& value) = 0;
  virtual float LoadFloat(const std::string& saveKey, float defaultValue) = 0;
  virtual void SaveString(const std::string& saveKey, const std::string& value) = 0;
  virtual bool TryLoadString(const std::string& saveKey, std::string& value) = 0;
  virtual std::string LoadString(const std::string& saveKey, const std::string& defaultValue) = 0;
  virtual void SaveBool(const std::string& saveKey, bool value) = 0;
  virtual bool TryLoadBool(const std::string& saveKey, bool& value) = 0;
  virtual bool LoadBool(const std::string& saveKey, bool defaultValue) = 0;
  // Deletes every key of the store (other parts of the app included); does not save afterwards.
  virtual void CleanAllData() = 0;
};

// On platform::PrefStore::Main().
class SaveLoadService final : public ISaveLoadService {
 public:
  void SaveInt(const std::string& saveKey, int value) override;
  bool TryLoadInt(const std::string& saveKey, int& value) override;
  int LoadInt(const std::string& saveKey, int defaultValue) override;
  void SaveFloat(const std::string& saveKey, float value) override;
  bool TryLoadFloat(const std::string& saveKey, float& value) override;
  float LoadFloat(const std::string& saveKey, float defaultValue) override;
  void SaveString(const std::string& saveKey, const std::string& value) override;
  bool TryLoadString(const std::string& saveKey, std::string& value) override;
  std::string LoadString(const std::string& saveKey, const std::string& defaultValue) override;
  void SaveBool(const std::string& saveKey, bool value) override;
  bool TryLoadBool(const std::string& saveKey, bool& value) override;
  bool LoadBool(const std::string& saveKey, bool defaultValue) override;
  void CleanAllData() override;
};

}  // namespace game
