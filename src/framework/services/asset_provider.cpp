/*
 * Forwards loading to platform::Resources and cloning to platform::Instantiate. The overloads that
 * take a path resolve it with LoadTemplate and pass the result to the matching template overload.
 */
#include "framework/services/asset_provider.h"

namespace game {

using platform::GameObject;
using platform::Template;

// The result is dereferenced without a null test because a missing template raises DataError
// inside LoadTemplate.
GameObject* AssetProvider::Instantiate(const std::string& path) { return Instantiate(*LoadTemplate(path)); }
GameObject* AssetProvider::Instantiate(const std::string& path, const platform::Vec3& at) {
  return Instantiate(*LoadTemplate(path), at);
}
GameObject* AssetProvider::Instantiate(const std::string& path, platform::Transform* parent) {
  return Instantiate(*LoadTemplate(path), parent);
}

GameObject* AssetProvider::Instantiate(const Template& prefab) { return platform::Instantiate(prefab); }
GameObject* AssetProvider::Instantiate(const Template& prefab, const platform::Vec3& at) {
  return platform::Instantiate(prefab, at);
}
GameObject* AssetProvider::Instantiate(const Template& prefab, platform::Transform* parent) {
  return platform::Instantiate(prefab, parent);
}

// Counts templates whatever their root carries, so the number can exceed the size of
// GetAllObjects<T>() for the same folder.
int AssetProvider::GetAssetAmount(const std::string& path) { return static_cast<int>(LoadAllTemplates(path).size()); }

const Template* AssetProvider::LoadTemplate(const std::string& path) { return platform::Resources::RequireTemplate(path); }

std::vector<const Template*> AssetProvider::LoadAllTemplates(const std::string& path) {
  return platform::Resources::LoadAllTemplates(path);
}

// Asks for the base type, so an asset of another kind still loads here and GetDataAsset reports
// the mismatch after its cast.
platform::DataAsset* AssetProvider::LoadDataAsset(const std::string& path) {
  return platform::Resources::LoadAsset(path, typeid(platform::DataAsset), true);
}

std::vector<platform::DataAsset*> AssetProvider::LoadAllDataAssets(const std::string& path) {
  return platform::Resources::LoadAllAssets(path);
}

}  // namespace game
