#include "gallery/gallery_loader.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/thread_priority.h"
#include "thumbs/box_fit.h"
#include "thumbs/shared_thumbnail_cache.h"
#include "thumbs/thumbnail_engine.h"

namespace tandrel {
namespace {

std::atomic<int> loaders_running{0};

GalleryEngine& installed_engine() {
  static GalleryEngine engine;
  return engine;
}

// The pixel layout a QPixmap keeps, so that turning the thumbnail into one on the main thread
// is no conversion.
QImage in_pixmap_format(QImage image) {
  if (image.isNull()) return image;
  const QImage::Format format =
      image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
  return image.format() == format ? image : image.convertToFormat(format);
}

}  // namespace

struct GalleryLoader::State {
  std::mutex mutex;
  GalleryJobList jobs;                // in the order given
  std::size_t next = 0;               // the first job of `jobs` not yet taken
  std::deque<GalleryJob> added;       // taken before `jobs`
  bool ended = false;                 // no worker takes jobs any more
  QSize box;
  GalleryEngine engine;
  GalleryTileSink sink;
  GalleryMissSink on_miss;

  bool take(GalleryJob& job) {
    for (;;) {
      std::size_t index = 0;
      {
        std::lock_guard lock(mutex);
        if (!added.empty()) {
          job = std::move(added.front());
          added.pop_front();
          return true;
        }
        if (next >= jobs.count) return false;
        index = next++;
      }
      // Made outside the lock: the other workers need not wait for a path to be copied. A job
      // that cannot be made (no memory for its path) ends as a job without an image.
      try {
        job = jobs.job_at(index);
        return true;
      } catch (...) {
      }
    }
  }

  void run(const GalleryJob& job) {
    QImage image = get_thumbnail_with_retry(job.path, box, engine);
    if (image.isNull()) {
      try {
        if (on_miss) on_miss(job.tile);
      } catch (...) {
      }
      return;
    }
    try {
      sink(job.tile, job.path, in_pixmap_format(std::move(image)));
    } catch (...) {
    }
  }
};

GalleryEngine gallery_engine() {
  GalleryEngine engine = installed_engine();
  if (!engine.thumbnail) {
    engine.thumbnail = [](const std::string& path, QSize box) {
      return get_universal_thumbnail(path, box);
    };
    engine.shared_cache = true;
  }
  if (!engine.pause) engine.pause = [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); };
  return engine;
}

void set_gallery_engine(GalleryEngine engine) { installed_engine() = std::move(engine); }

QImage get_thumbnail_with_retry(const std::string& path, QSize size, const GalleryEngine& engine) {
  std::optional<SharedThumbnailEntry> entry;
  if (engine.shared_cache) {
    try {
      entry.emplace(path, size);
      if (!entry->usable()) entry.reset();
      if (entry) {
        if (QImage cached = entry->look_up(); !cached.isNull()) return cached;
        if (entry->failed_before()) return {};
      }
    } catch (...) {
      entry.reset();
    }
  }
  const QSize making = entry ? entry->making_box() : size;
  for (int attempt = 0; attempt < THUMBNAIL_ATTEMPTS; ++attempt) {
    try {
      QImage image = engine.thumbnail(path, making);
      if (!image.isNull()) {
        if (!entry) return image;
        entry->store(image);
        if (image.format() != QImage::Format_RGB888 && image.format() != QImage::Format_RGBA8888)
          image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
        return fit_image_into_box(image, size, ResampleFilter::Lanczos);
      }
    } catch (...) {
    }
    try {
      engine.pause(THUMBNAIL_RETRY_PAUSE);
    } catch (...) {
    }
  }
  try {
    if (entry) entry->store_failure();
  } catch (...) {
  }
  return {};
}

GalleryJobList make_job_list(std::vector<GalleryJob> jobs) {
  auto shared = std::make_shared<const std::vector<GalleryJob>>(std::move(jobs));
  return {shared->size(), [shared](std::size_t index) { return (*shared)[index]; }};
}

std::shared_ptr<GalleryLoader> GalleryLoader::start(std::vector<GalleryJob> jobs, QSize box,
                                                    GalleryEngine engine, GalleryTileSink sink,
                                                    int workers, GalleryMissSink on_miss) {
  return start(make_job_list(std::move(jobs)), box, std::move(engine), std::move(sink), workers,
               std::move(on_miss));
}

std::shared_ptr<GalleryLoader> GalleryLoader::start(GalleryJobList jobs, QSize box, GalleryEngine engine,
                                                    GalleryTileSink sink, int workers,
                                                    GalleryMissSink on_miss) {
  auto state = std::make_shared<State>();
  state->jobs = std::move(jobs);
  state->box = box;
  state->engine = std::move(engine);
  state->sink = std::move(sink);
  state->on_miss = std::move(on_miss);
  ++loaders_running;
  try {
    // Detached: a loader must not keep the process alive at exit.
    std::thread([state, workers] {
      const auto work = [&state] {
        // Pool workers yield to the main thread.
        lower_thread_priority();
        GalleryJob job;
        while (state->take(job)) state->run(job);
      };
      std::vector<std::thread> pool;
      try {
        for (int i = 0; i < std::max(1, workers); ++i) pool.emplace_back(work);
      } catch (const std::exception&) {
        // No more threads to be had: the workers that did start do the jobs.
      }
      if (pool.empty()) work();
      for (std::thread& worker : pool) worker.join();
      {
        std::lock_guard lock(state->mutex);
        state->ended = true;
      }
      // A job added after the last worker looked.
      work();
      --loaders_running;
    }).detach();
  } catch (const std::exception&) {
    std::lock_guard lock(state->mutex);
    state->ended = true;
    --loaders_running;
  }
  return std::make_shared<GalleryLoader>(std::move(state));
}

bool GalleryLoader::add_job(GalleryJob job) {
  std::lock_guard lock(state_->mutex);
  if (state_->ended) return false;
  state_->added.push_back(std::move(job));
  return true;
}

int GalleryLoader::running() { return loaders_running.load(); }

}  // namespace tandrel
