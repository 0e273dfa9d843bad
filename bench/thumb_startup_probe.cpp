// Preloaded into build/tandrel by bench/thumb_startup.sh: writes the wall-clock time (ns since
// the epoch) once the first top-level window has painted, then ends the process. Needs no
// change to the application itself.

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

void report_and_exit() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const char* out = std::getenv("TANDREL_STARTUP_PROBE_OUT");
  FILE* file = out ? std::fopen(out, "w") : stdout;
  if (file) {
    std::fprintf(file, "%lld\n", (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
    std::fflush(file);
  }
  _exit(0);
}

class FirstPaint final : public QObject {
 public:
  bool eventFilter(QObject* target, QEvent* event) override {
    if (!seen_ && event->type() == QEvent::Paint && target->isWidgetType() &&
        static_cast<QWidget*>(target)->isWindow()) {
      seen_ = true;
      // After this paint and the backing-store flush that follows it.
      QTimer::singleShot(0, [] { report_and_exit(); });
    }
    return false;
  }

 private:
  bool seen_ = false;
};

void install_probe() { QCoreApplication::instance()->installEventFilter(new FirstPaint); }

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(install_probe)
