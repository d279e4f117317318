#include "engine_fixture.h"

#include <cstdlib>

#include "base/locale_services.h"
#include "engine/report.h"
#include "engine/settings.h"

namespace qvtest {

std::vector<std::string> EngineFixture::fatal_;
std::vector<int> EngineFixture::progress_;

void EngineFixture::recordFatal(const char* message) { fatal_.emplace_back(message); }
void EngineFixture::recordProgress(int step) { progress_.push_back(step); }

void EngineFixture::SetUp() {
  const char* temp = std::getenv("TEMP");
  hadTemp_ = temp != nullptr;
  if (hadTemp_) savedTemp_ = temp;
  fatal_.clear();
  progress_.clear();
  ::setenv("TEMP", work_.str().c_str(), 1);
  qv::setFatalSink(recordFatal);
  qv::setProgressSink(recordProgress);
  ASSERT_TRUE(qv::setDefaultSettings());
}

void EngineFixture::TearDown() {
  if (hadTemp_)
    ::setenv("TEMP", savedTemp_.c_str(), 1);
  else
    ::unsetenv("TEMP");
  qv::setFatalSink(nullptr);
  qv::setProgressSink(nullptr);
  qv::g_host = qv::Host::Compiler;
  qv::resetLanguage();
}

}  // namespace qvtest
