#include <gtest/gtest.h>

#include "platform/core/log.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  platform::log::SetQuiet(true);
  return RUN_ALL_TESTS();
}
