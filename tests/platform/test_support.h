// Helpers for platform tests: a headless engine with a clean resource cache.
#pragma once

#include <gtest/gtest.h>

#include "platform/platform.h"

namespace testing_support {

// Calls of operator new so far in this test program.
long HeapAllocations();

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Resources::SetRoot(std::string(CONVOY_TEST_DATA_DIR) + "/Resources");
    engine_ = std::make_unique<platform::Engine>();
  }
  void TearDown() override {
    engine_.reset();
    platform::Resources::SetRoot(std::string(CONVOY_DEFAULT_DATA_DIR) + "/Resources");
  }
  platform::Engine& engine() { return *engine_; }
  platform::World& world() { return engine_->world(); }
  void Frames(int n) { engine_->StepFrames(n); }

  std::unique_ptr<platform::Engine> engine_;
};

}  // namespace testing_support
