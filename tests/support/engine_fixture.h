// A fixture that drives engine steps in-process: TEMP names a fresh working
// folder for the test, the engine state is at its start (resetEngineState),
// the settings are at their defaults, sinks record fatal reports and progress
// steps instead of ending the process, and texts go to standard output as in
// the compiler. The engine state and TEMP are put back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace qvtest {

class EngineFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  static const std::vector<std::string>& fatal() { return fatal_; }
  static const std::vector<int>& progress() { return progress_; }

  TempDir work_;

 private:
  // TEMP also steers where later TempDirs are made, so it is restored.
  bool hadTemp_ = false;
  std::string savedTemp_;
  static void recordFatal(const char* message);
  static void recordProgress(int step);
  static std::vector<std::string> fatal_;
  static std::vector<int> progress_;
};

}  // namespace qvtest
