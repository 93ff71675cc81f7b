/*
 * Hands text labels to the UI module and remembers the latest text, which Label() stores first, so
 * LastLabel() also works when there is no UI module.
 */
#include "platform/ui/gui.h"

#include "platform/core/types.h"
#include "platform/ui/ui_module.h"

namespace platform {

void GuiBehaviour::OnAttach() {
  if (UiModule* ui = UiModule::Get()) link_.Join(&ui->guis, this);
}

namespace gui {

namespace {
std::string& Last() {
  static std::string s;
  return s;
}
}  // namespace

void Label(const std::string& text, const GuiStyle& style) {
  Last() = text;
  if (UiModule* ui = UiModule::Get()) ui->AddLabel({text, style, {}});
}

const std::string& LastLabel() { return Last(); }

}  // namespace gui
}  // namespace platform
