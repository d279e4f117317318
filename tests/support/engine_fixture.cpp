/*
 * Gives each test a known engine state and its own TEMP, and puts both back afterwards. The sinks
 * are static functions without a fixture object, so what they record lives in static vectors
 * shared by all tests of the process; SetUp empties them before the engine can report anything.
 */
#include "engine_fixture.h"

#include <cstdlib>

#include "engine/state.h"
#include "main/compiler_sinks.h"

namespace qvtest {

std::vector<std::string> EngineFixture::fatal_;
std::vector<int> EngineFixture::progress_;

void EngineFixture::recordFatal(const char* message) { fatal_.emplace_back(message); }
void EngineFixture::recordProgress(int step) { progress_.push_back(step); }

void EngineFixture::SetUp() {
  const char* temp = std::getenv("TEMP");
  hadTemp_ = temp != nullptr;
  // Copied at once, because the setenv below may invalidate the pointer from getenv.
  if (hadTemp_) savedTemp_ = temp;
  fatal_.clear();
  progress_.clear();
  ::setenv("TEMP", work_.str().c_str(), 1);
  qv::resetEngineState();
  qv::setFatalSink(recordFatal);
  qv::setProgressSink(recordProgress);
  // Lines the compiler would show go to standard output, where tests capture them.
  qv::setTextSink(qvc::compilerText);
  ASSERT_TRUE(qv::setDefaultSettings());
}

void EngineFixture::TearDown() {
  if (hadTemp_)
    ::setenv("TEMP", savedTemp_.c_str(), 1);
  else
    ::unsetenv("TEMP");
  qv::resetEngineState();
}

}  // namespace qvtest
