#pragma once
// The gallery's thumbnail loader: one per refresh, a loader thread with its own pool of worker
// threads that takes the jobs in the order given and hands each thumbnail to a sink as it
// completes. Nothing here touches a widget or a QPixmap: the sink runs on a worker thread and
// is expected to post a task to the main thread. Loaders are never stopped; they end when their
// jobs are done, also after their gallery has gone.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QImage>
#include <QSize>

namespace tandrel {

inline constexpr int GALLERY_POOL_WORKERS = 4;
inline constexpr int THUMBNAIL_ATTEMPTS = 3;
inline constexpr std::chrono::milliseconds THUMBNAIL_RETRY_PAUSE{500};

// What the loader calls: the engine and the pause between attempts. Both run on pool workers.
// With `shared_cache`, the desktop's shared thumbnail cache (thumbs/shared_thumbnail_cache.h)
// stands before the attempts: a valid entry is the answer and a failure record ends the job at
// once; what the attempts make (or fail to make) is recorded there.
struct GalleryEngine {
  std::function<QImage(const std::string& path, QSize box)> thumbnail;
  std::function<void(std::chrono::milliseconds)> pause;
  bool shared_cache = false;
};

// get_universal_thumbnail through the shared cache and a plain sleep, unless a test installed
// others (a test's own engine has the shared cache only when it asks for it). Main thread.
GalleryEngine gallery_engine();
// An engine with an empty member restores that member's default. Main thread.
void set_gallery_engine(GalleryEngine engine);

// Up to THUMBNAIL_ATTEMPTS calls of the engine; the first image ends it. After every attempt
// without an image (the last included) the worker pauses THUMBNAIL_RETRY_PAUSE. An exception of
// the engine counts as an attempt without an image. With the shared cache, the attempts ask for
// the cache folder's box and the image is fitted into `size` afterwards. Never throws.
QImage get_thumbnail_with_retry(const std::string& path, QSize size, const GalleryEngine& engine);

struct GalleryJob {
  std::size_t tile = 0;
  std::string path;
};

// A refresh's jobs, made one at a time on the loader's threads as they are taken: job i comes
// from data that `job_at` owns (shared with the window), so handing a refresh of any size to a
// loader copies no paths on the main thread. `job_at` runs on any thread and must only read.
struct GalleryJobList {
  std::size_t count = 0;
  std::function<GalleryJob(std::size_t index)> job_at;
};

// The list of jobs given one by one, shared by the loader's threads.
GalleryJobList make_job_list(std::vector<GalleryJob> jobs);

// Receives each thumbnail in completion order, on the worker that made it; jobs without an
// image produce no call.
using GalleryTileSink = std::function<void(std::size_t tile, const std::string& path, QImage image)>;
// Told of each job that ended without an image, on the worker; optional.
using GalleryMissSink = std::function<void(std::size_t tile)>;

class GalleryLoader final {
 public:
  // Starts the loader thread, which starts its pool and ends with it. The loader keeps itself
  // alive while it runs; the returned handle is only needed for add_job.
  static std::shared_ptr<GalleryLoader> start(GalleryJobList jobs, QSize box, GalleryEngine engine,
                                              GalleryTileSink sink, int workers = GALLERY_POOL_WORKERS,
                                              GalleryMissSink on_miss = {});
  static std::shared_ptr<GalleryLoader> start(std::vector<GalleryJob> jobs, QSize box,
                                              GalleryEngine engine, GalleryTileSink sink,
                                              int workers = GALLERY_POOL_WORKERS,
                                              GalleryMissSink on_miss = {});

  // Puts a job before every job not yet taken. False when the pool has already ended (the
  // caller then starts another loader). Any thread.
  bool add_job(GalleryJob job);

  // Loader threads (and their pools) of every gallery still running. Any thread.
  static int running();

  struct State;
  explicit GalleryLoader(std::shared_ptr<State> state) : state_(std::move(state)) {}
  GalleryLoader(const GalleryLoader&) = delete;
  GalleryLoader& operator=(const GalleryLoader&) = delete;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace tandrel
