// Loads assets by resource path and makes objects from templates. Nothing is cached here and nothing
// is ever copied: every load of a path yields the one in-memory asset or template the engine keeps.
//
// A missing template or data asset raises platform::DataError naming the file, so a game that lacks
// one of its resources stops at start-up with that message instead of running on an empty reference.
#pragma once

#include <string>
#include <vector>

#include "framework/services/all_services.h"
#include "platform/core/game_object.h"
#include "platform/core/resources.h"
#include "platform/core/template.h"

namespace game {

class IAssetProvider : public IService {
 public:
  // Clones of the template at a path (or of a given template): as it stands, at a world position with
  // identity rotation, or as a child of `parent` with the template's pose taken relative to it.
  virtual platform::GameObject* Instantiate(const std::string& path) = 0;
  virtual platform::GameObject* Instantiate(const std::string& path, const platform::Vec3& at) = 0;
  virtual platform::GameObject* Instantiate(const std::string& path, platform::Transform* parent) = 0;
  virtual platform::GameObject* Instantiate(const platform::Template& prefab) = 0;
  virtual platform::GameObject* Instantiate(const platform::Template& prefab, const platform::Vec3& at) = 0;
  virtual platform::GameObject* Instantiate(const platform::Template& prefab, platform::Transform* parent) = 0;

  // The same, returning the clone's T (nullptr if the template's root has none; the clone stays).
  template <class T>
  T* Instantiate(const std::string& path) {
    return ComponentOf<T>(Instantiate(path));
  }
  template <class T>
  T* Instantiate(const std::string& path, const platform::Vec3& at) {
    return ComponentOf<T>(Instantiate(path, at));
  }
  template <class T>
  T* Instantiate(const std::string& path, platform::Transform* parent) {
    return ComponentOf<T>(Instantiate(path, parent));
  }
  template <class T>
  T* Instantiate(const platform::Prefab<T>& prefab) {
    return prefab ? ComponentOf<T>(Instantiate(*prefab.Get())) : nullptr;
  }
  template <class T>
  T* Instantiate(const platform::Prefab<T>& prefab, const platform::Vec3& at) {
    return prefab ? ComponentOf<T>(Instantiate(*prefab.Get(), at)) : nullptr;
  }
  template <class T>
  T* Instantiate(const platform::Prefab<T>& prefab, platform::Transform* parent) {
    return prefab ? ComponentOf<T>(Instantiate(*prefab.Get(), parent)) : nullptr;
  }

  // The template at `path` whose root carries a T (no clone); empty if its root has no T.
  template <class T = platform::GameObject>
  platform::Prefab<T> GetObject(const std::string& path) {
    const platform::Template* t = LoadTemplate(path);
    return RootCarries<T>(*t) ? platform::Prefab<T>(t) : platform::Prefab<T>();
  }
  // Every template in the folder whose root carries a T, in name order.
  template <class T = platform::GameObject>
  std::vector<platform::Prefab<T>> GetAllObjects(const std::string& path) {
    std::vector<platform::Prefab<T>> out;
    for (const platform::Template* t : LoadAllTemplates(path))
      if (RootCarries<T>(*t)) out.emplace_back(t);
    return out;
  }
  // The data asset at `path`; raises DataError when it is missing or not a T.
  template <class T>
  T* GetDataAsset(const std::string& path) {
    platform::DataAsset* a = LoadDataAsset(path);
    auto* t = dynamic_cast<T*>(a);
    if (!t)
      throw platform::DataError(platform::Resources::FileOf(path) + ": is not a " +
                                platform::Demangle(typeid(T).name()));
    return t;
  }
  // Every data asset of type T in the folder, in name order; a path naming one asset gives that one.
  template <class T>
  std::vector<T*> GetAllDataAssets(const std::string& path) {
    std::vector<T*> out;
    for (platform::DataAsset* a : LoadAllDataAssets(path))
      if (auto* t = dynamic_cast<T*>(a)) out.push_back(t);
    return out;
  }
  // The number of templates in the folder (every one is loaded to count it).
  virtual int GetAssetAmount(const std::string& path) = 0;

  virtual const platform::Template* LoadTemplate(const std::string& path) = 0;
  virtual std::vector<const platform::Template*> LoadAllTemplates(const std::string& path) = 0;
  virtual platform::DataAsset* LoadDataAsset(const std::string& path) = 0;
  virtual std::vector<platform::DataAsset*> LoadAllDataAssets(const std::string& path) = 0;

 private:
  template <class T>
  static T* ComponentOf(platform::GameObject* go) {
    if constexpr (std::is_same_v<T, platform::GameObject>)
      return go;
    else
      return go ? go->GetComponent<T>() : nullptr;
  }
  template <class T>
  static bool RootCarries(const platform::Template& t) {
    if constexpr (std::is_same_v<T, platform::GameObject>)
      return true;
    else
      return t.RootHas([](const platform::Object* o) { return dynamic_cast<const T*>(o) != nullptr; });
  }
};

// On platform::Resources.
class AssetProvider final : public IAssetProvider {
 public:
  using IAssetProvider::Instantiate;
  platform::GameObject* Instantiate(const std::string& path) override;
  platform::GameObject* Instantiate(const std::string& path, const platform::Vec3& at) override;
  platform::GameObject* Instantiate(const std::string& path, platform::Transform* parent) override;
  platform::GameObject* Instantiate(const platform::Template& prefab) override;
  platform::GameObject* Instantiate(const platform::Template& prefab, const platform::Vec3& at) override;
  platform::GameObject* Instantiate(const platform::Template& prefab, platform::Transform* parent) override;
  int GetAssetAmount(const std::string& path) override;
  const platform::Template* LoadTemplate(const std::string& path) override;
  std::vector<const platform::Template*> LoadAllTemplates(const std::string& path) override;
  platform::DataAsset* LoadDataAsset(const std::string& path) override;
  std::vector<platform::DataAsset*> LoadAllDataAssets(const std::string& path) override;
};

}  // namespace game
