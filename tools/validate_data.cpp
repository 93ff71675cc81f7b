// Checks every data file of the game and prints each problem with its file and JSON path.
// Usage: validate-data [RESOURCE_FOLDER]
#include <iostream>

#include "platform/platform.h"

int main(int argc, char** argv) {
  if (argc > 2 || (argc == 2 && std::string(argv[1]) == "--help")) {
    std::cerr << "usage: validate-data [RESOURCE_FOLDER]\n";
    return 2;
  }
  if (argc == 2) platform::Resources::SetRoot(argv[1]);
  platform::log::SetQuiet(true);
  platform::Engine engine;  // some checks build objects
  const auto errors = platform::ValidateAllData();
  for (const auto& e : errors) std::cout << e << "\n";
  if (!errors.empty()) {
    std::cout << errors.size() << " problem(s) in " << platform::Resources::Root() << "\n";
    return 1;
  }
  std::cout << "data OK: " << platform::Resources::Root() << "\n";
  return 0;
}
