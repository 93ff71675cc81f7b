// Object templates: object trees authored as JSON and instantiated into the scene.
//
// A node: {"name", "active", "layer" (name or index), "transform": {"position", "rotation" (Euler
// degrees), "scale"}, "components": [{"type": "Weapon", "<field>": value, ...}], "children": [node]}.
// A component entry (or a component override) may say "enabled": false: it wakes but starts disabled.
// A child may instead instance another template: {"template": "Units/Soldier", "name", "active",
// "transform", "overrides": {"Body/Gun#Weapon": {"_damage": 5}, "Body": {"active": false}},
// "components": [...], "children": [...]}. Object references inside a template name an object path from
// the template's root and optionally a component ("Body/Gun#Weapon", "#Weapon" for the root itself);
// inside an instanced template (and its overrides) they are relative to that template's root.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/core/fields.h"
#include "platform/core/math.h"

namespace platform {

class GameObject;
class Transform;
struct ComponentType;

struct TemplateComponent {
  const ComponentType* type = nullptr;
  std::vector<std::pair<const FieldDesc*, json>> fields;
  std::string where;  // file and JSON path, for messages
  bool enabled = true;
};

struct TemplateNode {
  std::string name = "GameObject";
  bool active = true;
  int layer = 0;
  Vec3 position{0};
  Quat rotation{1, 0, 0, 0};
  Vec3 scale{1};
  std::vector<TemplateComponent> components;
  std::vector<TemplateNode> children;
  bool scope_root = false;  // references below resolve from here
};

class Template {
 public:
  const std::string& name() const { return name_; }
  const std::string& path() const { return path_; }
  const TemplateNode& root() const { return root_; }
  bool IsScene() const { return is_scene_; }
  // True while its file is being compiled (a reference back to it from inside).
  bool IsCompiling() const { return compiling_; }
  const std::vector<TemplateNode>& SceneObjects() const { return scene_objects_; }
  // True when the root object carries a component of the given type (or a subtype).
  bool RootHas(bool (*accepts)(const Object*)) const;

 private:
  friend class Resources;
  friend class TemplateCompiler;
  std::string name_, path_;
  TemplateNode root_;
  bool is_scene_ = false;
  std::vector<TemplateNode> scene_objects_;
  bool compiling_ = false;
  bool failed_ = false;
  int height_ = 0;      // levels of objects, instanced templates included
  size_t objects_ = 0;  // objects it builds, instanced templates included
};

// Builds the tree (engine parts live, references bound), then wakes it: Awake and OnEnable, parent
// before children, inside this call. The template's own pose is kept relative to `parent`.
GameObject* Instantiate(const Template& t, Transform* parent = nullptr);
// At a world position with identity rotation.
GameObject* Instantiate(const Template& t, const Vec3& position);
GameObject* Instantiate(const Template& t, const Vec3& position, const Quat& rotation, Transform* parent = nullptr);
// Instantiates the objects of a scene file as roots of the active scene.
void InstantiateScene(const Template& t);

// A template reference whose root carries a T (GameObject for any template).
template <class T = GameObject>
class Prefab {
 public:
  Prefab() = default;
  explicit Prefab(const Template* t) : tmpl_(t) {}
  const Template* Get() const { return tmpl_; }
  explicit operator bool() const { return tmpl_ != nullptr; }
  bool operator==(const Prefab&) const = default;

  T* Instantiate(Transform* parent = nullptr) const { return Root(platform::Instantiate(*tmpl_, parent)); }
  T* Instantiate(const Vec3& at) const { return Root(platform::Instantiate(*tmpl_, at)); }
  T* Instantiate(const Vec3& at, const Quat& rot, Transform* parent = nullptr) const {
    return Root(platform::Instantiate(*tmpl_, at, rot, parent));
  }

 private:
  static T* Root(GameObject* go);
  const Template* tmpl_ = nullptr;
};

const Template* LoadTemplateForField(const std::string& path, LoadContext& ctx);

template <class T>
struct FieldCodec<Prefab<T>> {
  static void Read(const json& j, Prefab<T>& out, LoadContext& ctx) {
    if (j.is_null() || (j.is_string() && j.get<std::string>().empty())) {
      out = Prefab<T>();
      return;
    }
    if (!j.is_string()) {
      ctx.Error("expected a template path, found " + JsonTypeName(j));
      return;
    }
    const Template* t = LoadTemplateForField(j.get<std::string>(), ctx);
    if (!t) return;
    if constexpr (!std::is_same_v<T, GameObject>) {
      if (!t->RootHas([](const Object* o) { return dynamic_cast<const T*>(o) != nullptr; })) {
        ctx.Error("template \"" + j.get<std::string>() + "\" has no " + Demangle(typeid(T).name()) + " on its root");
        return;
      }
    }
    out = Prefab<T>(t);
  }
};

}  // namespace platform

#include "platform/core/game_object.h"

template <class T>
T* platform::Prefab<T>::Root(GameObject* go) {
  if (!go) return nullptr;
  if constexpr (std::is_same_v<T, GameObject>)
    return go;
  else
    return go->GetComponent<T>();
}
