// Turns template JSON into a checked node tree (internal to the resource loader).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/core/template.h"

namespace platform {

class TemplateCompiler {
 public:
  TemplateCompiler(std::string file, std::vector<std::string>* errors) : ctx_(std::move(file), errors) {}
  void CompileFile(Template& t, const json& j);

 private:
  void CompileNode(const json& j, TemplateNode& out, int depth);
  void ApplyNodeProps(const json& j, TemplateNode& out);
  void CompileComponent(const json& j, TemplateComponent& out);
  void ApplyOverrides(const json& j, TemplateNode& root);
  void CheckRefs(const TemplateNode& scope, const std::vector<struct PendingCheck>& refs);
  // Adds n objects to the tree; false (reported) past the limit.
  bool CountObjects(size_t n);
  LoadContext ctx_;
  int height_ = 0;        // levels of objects in the tree so far
  size_t objects_ = 0;    // objects in the tree so far, those of instanced templates included
  bool too_many_ = false; // past the limit: the rest of the file is skipped
};

// The templates and assets being loaded inside one another (kept by the resource loader): whether a
// path is among them, at the same cost at any depth, and whether one more load may nest inside them
// (reported at the reference when not).
bool IsBeingLoaded(const std::string& path);
bool RoomToNest(const std::string& path, LoadContext& ctx);
// What made a nested load fail, for the message at its reference: the first problem of the file that
// failed first.
std::string FailureCause(const class DataError& e);

}  // namespace platform
