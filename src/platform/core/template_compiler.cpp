/*
 * Compiles template JSON into trees of TemplateNode and builds live objects from them.
 * TemplateCompiler checks keys, fields and limits, copies the nodes of an instanced template into
 * the node that names it, and collects object references through a RefBinder so that they are
 * checked once the tree they point into is complete. TemplateBuilder follows the same pattern on
 * live objects: fields are applied while the tree is created, references are deferred, then bound,
 * and only then are the engine parts attached and the tree woken. Both sides must agree on the
 * scope a reference starts from, which scope_root marks.
 */
#include "platform/core/template_compiler.h"

#include <algorithm>

#include "platform/core/game_object.h"
#include "platform/core/layers.h"
#include "platform/core/log.h"
#include "platform/core/resources.h"
#include "platform/core/scene.h"
#include "platform/core/types.h"
#include "platform/core/world.h"

namespace platform {

// A reference met while compiling, kept until its scope is complete. The path starts at the
// scope's root, where is the JSON location for messages, and accepts tests whether an object fits
// the field's type.
struct PendingCheck {
  std::string path;
  std::string where;
  bool (*accepts)(const Object*);
};

namespace {

// Splits "Body/Gun#Weapon" into ("Body/Gun", "Weapon").
std::pair<std::string, std::string> SplitRef(const std::string& ref) {
  const size_t hash = ref.find('#');
  // Without '#' the component part is empty, which callers read as the object itself or whatever
  // on it fits. "#Weapon" gives an empty path, meaning the root.
  if (hash == std::string::npos) return {ref, ""};
  return {ref.substr(0, hash), ref.substr(hash + 1)};
}

// Follows one name per level and returns null as soon as a part has no match; an empty path
// returns the root. For "Body/Gun", pos goes 0, 5, 9 and the loop ends past size 8. Among siblings
// of the same name the first wins.
template <class Node, class ChildFn>
Node* FindByPath(Node* root, const std::string& path, ChildFn children_of) {
  Node* cur = root;
  size_t pos = 0;
  while (cur && pos < path.size()) {
    size_t slash = path.find('/', pos);
    if (slash == std::string::npos) slash = path.size();
    const std::string part = path.substr(pos, slash - pos);
    Node* next = nullptr;
    for (Node* c : children_of(cur))
      if (c->name == part) {
        next = c;
        break;
      }
    cur = next;
    pos = slash + 1;
  }
  return cur;
}

std::vector<const TemplateNode*> ChildrenOf(const TemplateNode* n) {
  std::vector<const TemplateNode*> v;
  for (const auto& c : n->children) v.push_back(&c);
  return v;
}

TemplateNode* FindNode(TemplateNode& root, const std::string& path) {
  // The cast is sound because root came in non-const; the const search is shared with CheckRefs.
  return const_cast<TemplateNode*>(FindByPath<const TemplateNode>(&root, path, ChildrenOf));
}

// Whether objects of a component type satisfy `accepts`, tested on a detached scratch instance.
bool TypeAccepts(const ComponentType* type, bool (*accepts)(const Object*)) {
  if (!type->create) return false;
  std::unique_ptr<Component> scratch(type->create());
  return accepts(scratch.get());
}

bool GameObjectAccepts(bool (*accepts)(const Object*)) {
  static GameObject* scratch = new GameObject("scratch");  // never freed: outlives static teardown
  // The transform is asked as well, so a reference to a Transform field may name just the object.
  return accepts(scratch) || accepts(scratch->transform());
}

// Only records references: while compiling there are no live objects, so the assign callback is
// dropped. The vector must outlive the binder.
class CheckBinder final : public RefBinder {
 public:
  explicit CheckBinder(std::vector<PendingCheck>& out) : out_(out) {}
  void Defer(const std::string& path, const std::string& where, bool (*accepts)(const Object*), const char*,
             std::function<void(Object*)>) override {
    out_.push_back({path, where, accepts});
  }

 private:
  std::vector<PendingCheck>& out_;
};

}  // namespace

void TemplateCompiler::CompileFile(Template& t, const json& j) {
  std::vector<PendingCheck> refs;
  CheckBinder binder(refs);
  ctx_.binder = &binder;
  ctx_.checking = true;
  if (!j.is_object()) {
    ctx_.Error("expected an object, found " + JsonTypeName(j));
    return;
  }
  if (j.contains("$type") && j["$type"] == "Scene") {
    t.is_scene_ = true;
    PathScope s(ctx_, "objects");
    // A scene without "objects" is an empty scene. The conditional yields a temporary, which the
    // const reference keeps alive.
    const json& objs = j.contains("objects") ? j["objects"] : json::array();
    if (!objs.is_array()) {
      ctx_.Error("expected an array of objects");
      return;
    }
    for (size_t i = 0; i < objs.size(); ++i) {
      PathScope si(ctx_, i);
      TemplateNode n;
      n.scope_root = true;
      // Each scene object is a scope of its own. Without the clear, references of earlier objects
      // would be looked up again under this one.
      refs.clear();
      CompileNode(objs[i], n, 0);
      CheckRefs(n, refs);
      t.scene_objects_.push_back(std::move(n));
    }
  } else {
    t.root_.scope_root = true;
    CompileNode(j, t.root_, 0);
    // An unnamed root takes the template's name. A root that instances another template keeps the
    // name copied from there, unless that is still the default.
    if (t.root_.name == "GameObject" && !j.contains("name")) t.root_.name = t.name();
    CheckRefs(t.root_, refs);
  }
  // Templates that instance this one read these totals to check their limits before copying it.
  t.height_ = height_;
  t.objects_ = objects_;
}

// Overwrites only what the JSON states, so it serves plain nodes, instances and overrides alike.
// An instance that gives just a position keeps the rotation and scale of its template.
void TemplateCompiler::ApplyNodeProps(const json& j, TemplateNode& out) {
  if (j.contains("name")) {
    PathScope s(ctx_, "name");
    FieldCodec<std::string>::Read(j["name"], out.name, ctx_);
    // Both characters are separators in reference paths; an object named "A/B" would be looked up
    // as B under A.
    if (out.name.find('/') != std::string::npos || out.name.find('#') != std::string::npos)
      ctx_.Error("object names may not contain '/' or '#'");
  }
  if (j.contains("active")) {
    PathScope s(ctx_, "active");
    FieldCodec<bool>::Read(j["active"], out.active, ctx_);
  }
  if (j.contains("layer")) {
    PathScope s(ctx_, "layer");
    const json& l = j["layer"];
    if (l.is_string()) {
      const int i = layers::FromName(l.get<std::string>());
      if (i < 0)
        ctx_.Error("unknown layer \"" + l.get<std::string>() + "\"");
      else
        out.layer = i;
    } else if (l.is_number_integer() && l.get<int>() >= 0 && l.get<int>() < layers::kCount) {
      out.layer = l.get<int>();
    } else {
      ctx_.Error("expected a layer name or an index 0..31");
    }
  }
  if (j.contains("transform")) {
    PathScope s(ctx_, "transform");
    const json& t = j["transform"];
    if (!t.is_object()) {
      ctx_.Error("expected an object with position, rotation and scale");
    } else {
      for (auto it = t.begin(); it != t.end(); ++it) {
        PathScope f(ctx_, it.key());
        if (it.key() == "position")
          FieldCodec<Vec3>::Read(it.value(), out.position, ctx_);
        else if (it.key() == "rotation")
          FieldCodec<Quat>::Read(it.value(), out.rotation, ctx_);
        else if (it.key() == "scale")
          FieldCodec<Vec3>::Read(it.value(), out.scale, ctx_);
        else
          ctx_.Error("unknown transform field \"" + it.key() + "\" (position, rotation, scale)");
      }
    }
  }
}

// out.type stays null until the entry has passed the checks on its type, and CompileNode drops a
// component without one. Bad fields are reported one by one and do not discard the component.
void TemplateCompiler::CompileComponent(const json& j, TemplateComponent& out) {
  if (!j.is_object()) {
    ctx_.Error("expected a component object, found " + JsonTypeName(j));
    return;
  }
  if (!j.contains("type") || !j["type"].is_string()) {
    ctx_.Error("component without a \"type\"");
    return;
  }
  const std::string tname = j["type"].get<std::string>();
  const ComponentType* type = TypeRegistry::Get().FindComponent(tname);
  if (!type) {
    PathScope s(ctx_, "type");
    ctx_.Error("unknown component type \"" + tname + "\"");
    return;
  }
  if (!type->create) {
    PathScope s(ctx_, "type");
    ctx_.Error("component type \"" + tname + "\" is abstract");
    return;
  }
  out.type = type;
  out.where = ctx_.File() + ": " + ctx_.Where();
  for (auto it = j.begin(); it != j.end(); ++it) {
    if (it.key() == "type" || it.key() == "$comment") continue;
    PathScope s(ctx_, it.key());
    if (it.key() == "enabled") {
      FieldCodec<bool>::Read(it.value(), out.enabled, ctx_);
      continue;
    }
    const FieldDesc* f = type->fields.Find(it.key());
    if (!f) {
      ctx_.Error("unknown field \"" + it.key() + "\" of " + tname);
      continue;
    }
    // The value is checked once here, but kept as JSON, because BuildNode applies it afresh to
    // each instance.
    f->check(it.value(), ctx_);
    out.fields.emplace_back(f, it.value());
  }
}

// depth counts the levels above this node, 0 for a root. Steps run in a fixed order: copy the
// instanced template, apply the node's own properties, add components and children, apply
// overrides, check references.
void TemplateCompiler::CompileNode(const json& j, TemplateNode& out, int depth) {
  if (!j.is_object()) {
    ctx_.Error("expected an object node, found " + JsonTypeName(j));
    return;
  }
  // Once the object limit is hit, the remaining nodes are skipped silently, so the limit is
  // reported once and not for each node.
  if (too_many_) return;
  if (depth >= Resources::kMaxObjectDepth) {
    ctx_.Error("objects nested more than " + std::to_string(Resources::kMaxObjectDepth) +
               " deep, those of instanced templates included");
    return;
  }
  static const char* kKeys[] = {"name", "active", "layer", "transform", "components", "children", "template", "overrides", "$comment"};
  for (auto it = j.begin(); it != j.end(); ++it)
    if (std::find_if(std::begin(kKeys), std::end(kKeys), [&](const char* k) { return it.key() == k; }) == std::end(kKeys)) {
      PathScope s(ctx_, it.key());
      ctx_.Error("unknown key \"" + it.key() + "\" of an object");
    }

  if (j.contains("template")) {
    PathScope s(ctx_, "template");
    const json& p = j["template"];
    if (!p.is_string() || !Resources::IsValidPath(p.get<std::string>())) {
      ctx_.Error("expected a template path");
      return;
    }
    const std::string path = p.get<std::string>();
    if (IsBeingLoaded(path)) {
      ctx_.Error("template \"" + path + "\" contains itself");
      return;
    }
    if (!Resources::Exists(path)) {
      ctx_.Error("no template \"" + path + "\" (" + Resources::FileOf(path) + ")");
      return;
    }
    if (!RoomToNest(path, ctx_)) return;
    const Template* inner = nullptr;
    // A failure of the inner template becomes an error of this file, and compiling goes on to
    // report what else is wrong.
    try {
      inner = Resources::RequireTemplate(path);
    } catch (const DataError& e) {
      ctx_.Error("template \"" + path + "\" failed to load: " + FailureCause(e));
    }
    if (!inner) return;
    if (inner->compiling_) {
      ctx_.Error("template \"" + path + "\" contains itself");
      return;
    }
    // Both refused before the copy: templates each holding two of the next double at every step.
    if (depth + inner->height_ > Resources::kMaxObjectDepth) {
      ctx_.Error("objects nested more than " + std::to_string(Resources::kMaxObjectDepth) + " deep with those of \"" +
                 path + "\"");
      return;
    }
    // The inner total already includes its root, which takes the place of this node, so nothing is
    // added for the node itself.
    if (!CountObjects(inner->objects_)) return;
    // An instance at depth 2 of a template 3 levels high reaches level 5. A plain node counts as
    // one level.
    height_ = std::max(height_, depth + inner->height_);
    // A deep copy: additions and overrides below change this instance only. It replaces all of
    // out, so the node's own properties have to be applied after it.
    out = inner->root();
    out.scope_root = true;
  } else {
    if (!CountObjects(1)) return;
    height_ = std::max(height_, depth + 1);
  }
  ApplyNodeProps(j, out);

  // Everything stated inside an instanced template's entry resolves from that template's root, so its
  // references are checked against it here; those of a plain node are checked by the enclosing scope.
  std::vector<PendingCheck> local;
  // Plain children compiled below also record into local, since they share ctx_. There is no
  // return between the swap and the restore; one added there would leave ctx_ pointing at a dead
  // local.
  CheckBinder local_binder(local);
  RefBinder* outer = ctx_.binder;
  if (j.contains("template")) ctx_.binder = &local_binder;

  if (j.contains("components")) {
    PathScope s(ctx_, "components");
    const json& comps = j["components"];
    if (!comps.is_array()) {
      ctx_.Error("expected an array of components");
    } else {
      for (size_t i = 0; i < comps.size(); ++i) {
        PathScope si(ctx_, i);
        TemplateComponent c;
        CompileComponent(comps[i], c);
        if (c.type) out.components.push_back(std::move(c));
      }
    }
  }
  if (j.contains("children")) {
    PathScope s(ctx_, "children");
    const json& ch = j["children"];
    if (!ch.is_array()) {
      ctx_.Error("expected an array of child objects");
    } else {
      for (size_t i = 0; i < ch.size(); ++i) {
        PathScope si(ctx_, i);
        TemplateNode n;
        CompileNode(ch[i], n, depth + 1);
        out.children.push_back(std::move(n));
      }
    }
  }
  // Overrides come after components and children, so they can also address what this entry has
  // just added.
  if (j.contains("overrides")) {
    PathScope s(ctx_, "overrides");
    if (!j.contains("template"))
      ctx_.Error("overrides apply only to an instanced template");
    else
      ApplyOverrides(j["overrides"], out);
  }
  if (j.contains("template")) {
    // Restored before the siblings are compiled, whose references belong to the enclosing scope.
    // The check waits until now because overrides may hold references too.
    ctx_.binder = outer;
    CheckRefs(out, local);
  }
}

// Adds n only if the total stays within the limit; reaching it exactly is allowed. On refusal
// too_many_ stops the nodes that follow.
bool TemplateCompiler::CountObjects(size_t n) {
  if (objects_ + n <= Resources::kMaxObjects) {
    objects_ += n;
    return true;
  }
  ctx_.Error("more than " + std::to_string(Resources::kMaxObjects) +
             " objects in one template, those of instanced templates included; the rest is not read");
  too_many_ = true;
  return false;
}

void TemplateCompiler::ApplyOverrides(const json& j, TemplateNode& root) {
  if (!j.is_object()) {
    ctx_.Error("expected an object of \"path#Component\": {fields}");
    return;
  }
  for (auto it = j.begin(); it != j.end(); ++it) {
    PathScope s(ctx_, it.key());
    const auto [path, comp] = SplitRef(it.key());
    TemplateNode* node = FindNode(root, path);
    if (!node) {
      ctx_.Error("no object \"" + path + "\" in the instanced template");
      continue;
    }
    if (!it.value().is_object()) {
      ctx_.Error("expected an object of fields");
      continue;
    }
    // A key without '#' addresses the object's own properties. Unknown ones are reported here, as
    // ApplyNodeProps looks only at the keys it knows.
    if (comp.empty()) {
      for (auto f = it.value().begin(); f != it.value().end(); ++f)
        if (f.key() != "name" && f.key() != "active" && f.key() != "layer" && f.key() != "transform") {
          PathScope fs(ctx_, f.key());
          ctx_.Error("unknown object override \"" + f.key() + "\" (name, active, layer, transform)");
        }
      ApplyNodeProps(it.value(), *node);
      continue;
    }
    TemplateComponent* target = nullptr;
    // The type name must match exactly, unlike in references, where a subtype also satisfies the
    // name. With two components of one type the first is taken.
    for (auto& c : node->components)
      if (c.type->name == comp) {
        target = &c;
        break;
      }
    if (!target) {
      ctx_.Error("object \"" + path + "\" has no component " + comp);
      continue;
    }
    for (auto f = it.value().begin(); f != it.value().end(); ++f) {
      PathScope fs(ctx_, f.key());
      if (f.key() == "enabled") {
        FieldCodec<bool>::Read(f.value(), target->enabled, ctx_);
        continue;
      }
      const FieldDesc* fd = target->type->fields.Find(f.key());
      if (!fd) {
        ctx_.Error("unknown field \"" + f.key() + "\" of " + comp);
        continue;
      }
      fd->check(f.value(), ctx_);
      // A field the template already sets is replaced in place, so it is applied once per
      // instance; a new one is appended.
      auto existing = std::find_if(target->fields.begin(), target->fields.end(), [&](auto& p) { return p.first == fd; });
      if (existing != target->fields.end())
        existing->second = f.value();
      else
        target->fields.emplace_back(fd, f.value());
    }
  }
}

void TemplateCompiler::CheckRefs(const TemplateNode& scope, const std::vector<PendingCheck>& refs) {
  for (const auto& r : refs) {
    const auto [path, comp] = SplitRef(r.path);
    const TemplateNode* node = FindByPath<const TemplateNode>(&scope, path, ChildrenOf);
    // The message is built from the location saved with the reference, because ctx_ has by now
    // moved back to the scope being checked.
    const std::string at = ctx_.File() + ": " + r.where + ": ";
    if (!node) {
      if (ctx_.Errors()) ctx_.Errors()->push_back(at + "reference \"" + r.path + "\": no object \"" + path + "\"");
      continue;
    }
    bool ok = false;
    if (!comp.empty()) {
      const ComponentType* want = TypeRegistry::Get().FindComponent(comp);
      if (!want) {
        if (ctx_.Errors()) ctx_.Errors()->push_back(at + "reference \"" + r.path + "\": unknown component type " + comp);
        continue;
      }
      for (const auto& c : node->components) {
        if (!c.type->create) continue;
        std::unique_ptr<Component> scratch(c.type->create());
        // Two conditions on the same component: it is of the named type or a subtype, and it fits
        // the field.
        if (want->is_instance(scratch.get()) && r.accepts(scratch.get())) ok = true;
      }
      // Transforms are not among the components listed in a node, so a "#Transform" reference is
      // tested on a scratch object.
      if (comp == "Transform" && r.accepts(GameObject("scratch").transform())) ok = true;
    } else {
      ok = GameObjectAccepts(r.accepts);
      for (const auto& c : node->components) ok = ok || TypeAccepts(c.type, r.accepts);
    }
    if (!ok && ctx_.Errors())
      ctx_.Errors()->push_back(at + "reference \"" + r.path + "\": the object has no component of the field's type");
  }
}

// Looks only at the components listed on the root. For a scene root_ stays at its default without
// components, so the answer is false.
bool Template::RootHas(bool (*accepts)(const Object*)) const {
  for (const auto& c : root_.components)
    if (TypeAccepts(c.type, accepts)) return true;
  return false;
}

// ---- instantiation ------------------------------------------------------------------------------

class TemplateBuilder final : public RefBinder {
 public:
  // Creates the object, then its components, then its children, so a parent's state is settled
  // before a child reads it. Nothing is woken here; Finish must follow once the whole tree exists.
  GameObject* BuildNode(const TemplateNode& n, Transform* parent, bool top) {
    World& w = World::Current();
    GameObject* go = w.CreateObject(n.name, parent, true);
    go->active_self_ = n.active;
    // Set directly, hence combined here with the parent's state: an active node under an inactive
    // parent is not active in the hierarchy.
    go->active_in_hierarchy_ = (parent ? parent->gameObject()->activeInHierarchy() : true) && n.active;
    go->layer_ = n.layer;
    go->transform()->local_pos_ = n.position;
    go->transform()->local_rot_ = n.rotation;
    go->transform()->local_scale_ = n.scale;
    go->transform()->MarkDirty();
    // The scope holds for this subtree and is put back afterwards. References inside an instanced
    // soldier start at the soldier, those of its next sibling at the outer root again.
    GameObject* saved = scope_;
    if (n.scope_root || top) scope_ = go;
    for (const auto& tc : n.components) {
      Component* c = tc.type->create();
      LoadContext ctx(tc.where, &errors_);
      // Object references met while applying fields go to Defer below, since their targets may not
      // be built yet.
      ctx.binder = this;
      for (const auto& [f, v] : tc.fields) f->apply(c, v, ctx);
      // Done before the component joins the object, so it is already disabled when the tree wakes.
      if (!tc.enabled) c->SetEnabled(false);
      go->AddComponent(*tc.type, c);
      attach_.push_back(c);
    }
    for (const auto& child : n.children) BuildNode(child, go->transform(), false);
    scope_ = saved;
    return go;
  }

  void Defer(const std::string& path, const std::string& where, bool (*accepts)(const Object*), const char*,
             std::function<void(Object*)> assign) override {
    pending_.push_back({Ref<GameObject>(scope_), path, where, accepts, std::move(assign)});
  }

  // Binds references first, then attaches, then wakes, so Awake code can use references to any
  // object of the tree. Bad values and missing targets are logged and do not stop the build.
  void Finish(GameObject* root) {
    for (auto& p : pending_) {
      if (!p.assign || !p.scope) continue;
      const auto [path, comp] = SplitRef(p.path);
      Transform* t = path.empty() ? p.scope->transform() : p.scope->transform()->Find(path);
      Object* found = nullptr;
      if (t) {
        GameObject* g = t->gameObject();
        const ComponentType* want = comp.empty() ? nullptr : TypeRegistry::Get().FindComponent(comp);
        // Without a named component the object itself is preferred; otherwise the first component
        // that fits is taken, in list order.
        if (comp.empty() && p.accepts(g)) found = g;
        for (auto& c : g->Components()) {
          if (found) break;
          if (want && !want->is_instance(c.get())) continue;
          if (p.accepts(c.get())) found = c.get();
        }
      }
      if (found)
        p.assign(found);
      else
        LogError(p.where + ": reference \"" + p.path + "\" not found");
    }
    for (const auto& e : errors_) LogError(e);
    // Engine parts come alive before anything wakes.
    for (Component* c : attach_) c->OnAttach();
    World::Current().WakeTree(root);
  }

 private:
  struct Pending {
    Ref<GameObject> scope;
    std::string path, where;
    bool (*accepts)(const Object*);
    std::function<void(Object*)> assign;
  };
  GameObject* scope_ = nullptr;
  // Scratch of one instantiation; pooled, since bullets and units are built during play.
  PooledVector<Pending> pending_;
  PooledVector<Component*> attach_;
  std::vector<std::string> errors_;
};

namespace {
GameObject* BuildAndWake(const TemplateNode& root, Transform* parent, const Vec3* pos, const Quat* rot) {
  TemplateBuilder b;
  GameObject* go = b.BuildNode(root, parent, true);
  // The pose is set before Finish, so Awake and OnEnable see the final one. A null pointer leaves
  // the template's own value relative to the parent.
  if (pos) go->transform()->SetPosition(*pos);
  if (rot) go->transform()->SetRotation(*rot);
  b.Finish(go);
  return go;
}
}  // namespace

GameObject* Instantiate(const Template& t, Transform* parent) { return BuildAndWake(t.root(), parent, nullptr, nullptr); }

GameObject* Instantiate(const Template& t, const Vec3& position) {
  // Passed explicitly, because a null rotation would keep the one authored in the template.
  const Quat identity(1, 0, 0, 0);
  return BuildAndWake(t.root(), nullptr, &position, &identity);
}

GameObject* Instantiate(const Template& t, const Vec3& position, const Quat& rotation, Transform* parent) {
  return BuildAndWake(t.root(), parent, &position, &rotation);
}

void InstantiateScene(const Template& t) {
  // Each object gets its own builder and is awake before the next one is built, so an Awake cannot
  // count on later objects of the scene.
  for (const auto& n : t.SceneObjects()) BuildAndWake(n, nullptr, nullptr, nullptr);
}

}  // namespace platform
