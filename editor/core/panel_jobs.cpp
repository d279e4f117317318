#include "panel_jobs.h"

#include <QMetaObject>
#include <utility>

#if defined(__GLIBC__)
#include <malloc.h>  // malloc_trim, mallopt
#endif

namespace glosswork {

namespace {

// How soon a run that could not have the engine is tried again.
constexpr int kRetryMs = 150;

// Blocks from this size up are mapped apart: large enough that the many
// small blocks of a list never are.
constexpr int kMappedBlockBytes = 1 << 20;

}  // namespace

void releaseFreedMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

void mapLargeBlocksApart() {
#if defined(__GLIBC__)
  mallopt(M_MMAP_THRESHOLD, kMappedBlockBytes);
#endif
}

PanelJob::PanelJob(Prepare prepare, int delayMs, QObject* parent)
    : QObject(parent), m_prepare(std::move(prepare)), m_delayMs(delayMs) {
  m_delay.setSingleShot(true);
  connect(&m_delay, &QTimer::timeout, this, &PanelJob::start);
}

PanelJob::~PanelJob() {
  if (m_thread) {
    m_stop->store(true);
    m_thread->join();
  }
}

void PanelJob::request() {
  m_wanted = true;
  if (running()) {
    m_superseded = true;
    m_stop->store(true);
    return;
  }
  m_delay.start(m_delayMs);
}

void PanelJob::requestNow() { requestIn(0); }

void PanelJob::requestIn(int delayMs) {
  m_wanted = true;
  if (running()) {
    m_superseded = true;
    m_stop->store(true);
    return;
  }
  m_delay.start(delayMs);
}

void PanelJob::stop() {
  m_delay.stop();
  if (!m_thread) return;
  m_stop->store(true);
  m_thread->join();
  m_thread.reset();
  m_wanted = true;
  // The run's own report of its end is still queued: it finds no thread and
  // is dropped.
}

void PanelJob::start() {
  if (running() || !m_wanted) return;
  Work work = m_prepare();
  m_wanted = false;
  if (!work) return;
  m_superseded = false;
  m_stop = std::make_shared<std::atomic<bool>>(false);
  auto stop = m_stop;
  m_thread = std::make_unique<std::thread>([this, work = std::move(work), stop]() mutable {
    Outcome outcome = work(*stop);
    work = nullptr;  // the job's snapshot of the rows goes here
    // A build holds a few times the list while it runs; what it freed
    // stays in this thread's heap unless handed back.
    releaseFreedMemory();
    QMetaObject::invokeMethod(
        this,
        [this, outcome, stop] {
          // A run that stop() waited for has been dealt with.
          if (!m_thread || m_stop != stop) return;
          ended(outcome);
        },
        Qt::QueuedConnection);
  });
}

void PanelJob::ended(Outcome outcome) {
  m_thread->join();
  m_thread.reset();
  if (m_superseded) {
    m_superseded = false;
    m_delay.start(m_delayMs);
    return;
  }
  if (outcome == Outcome::Again) {
    m_wanted = true;
    m_delay.start(kRetryMs);
    return;
  }
  emit finished();
  // A run the taker asked for keeps the quiet time it was asked with.
  if (m_wanted && !m_delay.isActive()) m_delay.start(m_delayMs);
}

}  // namespace glosswork
