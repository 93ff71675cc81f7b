// The template and data-asset loader: any JSON text, as a file of the resource folder, is compiled
// (templates) or read field by field (data assets) into a list of problems, never a fault or a hang.
// References to other resources resolve against the bundled data.
#include <cstdint>
#include <string>

#include "platform/platform.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  platform::log::SetQuiet(true);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  platform::json j;
  try {
    j = platform::Resources::ParseJson(text, "Fuzz/Input.json");
  } catch (const platform::DataError&) {
    return 0;  // refused as the loader refuses it: bad JSON, too deep, a number past a double
  }
  (void)platform::Resources::CheckJson("Fuzz/Input", j);
  return 0;
}
