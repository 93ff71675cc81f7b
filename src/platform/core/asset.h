// Data assets: settings records loaded from "data/Resources/<path>.json", one shared instance per path.
#pragma once

#include <string>

#include "platform/core/object.h"

namespace platform {

class DataAsset : public Object {
 public:
  // The asset's name is its file stem ("Settings/GameSettings" -> "GameSettings").
  const std::string& name() const { return name_; }
  const std::string& path() const { return path_; }
  // Called once after the fields are read.
  virtual void OnLoaded() {}

 private:
  friend class Resources;
  std::string name_;
  std::string path_;
};

}  // namespace platform
