/*
 * Runs the game unless parsing yields an exit code, even 0.
 */
#include "app/host.h"

int main(int argc, char** argv) {
  app::Options options;
  if (auto code = app::ParseOptions(argc, argv, options)) return *code;
  return app::Run(options);
}
