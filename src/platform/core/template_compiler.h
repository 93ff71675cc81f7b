// Turns template JSON into a checked node tree (internal to the resource loader).
#pragma once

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
  LoadContext ctx_;
  std::vector<std::string> nesting_;  // templates being instanced, to catch cycles
};

}  // namespace platform
