// The loader with a scripted engine: attempts and pauses, the pool's width, order of taking and
// of delivery, jobs added while it runs, and engines that fail.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "gallery/gallery_loader.h"
#include "gallery_fixture.h"

namespace tandrel {
namespace {

using namespace std::chrono_literals;
using testing::FakeEngine;
using testing::settle;

// One delivered tile as seen by the sink; only the image's size is kept, and its format goes to a
// separate list.
struct Delivery {
  std::size_t tile;
  std::string path;
  QSize size;
};

// Collects what a loader delivers; any thread.
class Sink {
 public:
  // The returned sink captures `this`, so the Sink must outlive every loader using it; workers
  // call it from their own threads, hence the lock.
  GalleryTileSink function() {
    return [this](std::size_t tile, const std::string& path, QImage image) {
      std::lock_guard lock(mutex_);
      deliveries_.push_back({tile, path, image.size()});
      // Kept alongside `deliveries_`, so formats()[i] belongs to deliveries()[i].
      formats_.push_back(image.format());
    };
  }
  std::vector<Delivery> deliveries() const {
    std::lock_guard lock(mutex_);
    return deliveries_;
  }
  std::vector<QImage::Format> formats() const {
    std::lock_guard lock(mutex_);
    return formats_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Delivery> deliveries_;
  std::vector<QImage::Format> formats_;
};

std::vector<GalleryJob> jobs_for(std::initializer_list<const char*> paths) {
  // `jobs.size()` is read before each push, so each job's tile is its position: the first path
  // gets tile 0.
  std::vector<GalleryJob> jobs;
  for (const char* path : paths) jobs.push_back({jobs.size(), path});
  return jobs;
}

// At most three attempts, with a 500 ms pause after each one that yields no image, the last one
// included: success on attempt n gives n calls and n−1 pauses, and never succeeding gives three of
// each; a throw counts as no image.
TEST(GalleryRetry, ThreeAttemptsEachFollowedByHalfASecondWhenNothingComes) {
  const struct {
    const char* what;
    int image_on_attempt;  // 0: never
    bool throws;
    int calls;
    int pauses;
  } cases[] = {
      {"first attempt", 1, false, 1, 0},
      {"second attempt", 2, false, 2, 1},
      {"third attempt", 3, false, 3, 2},
      {"no image", 0, false, 3, 3},
      {"engine throws", 0, true, 3, 3},
  };
  for (const auto& c : cases) {
    int calls = 0;
    std::vector<std::chrono::milliseconds> pauses;
    const GalleryEngine engine{[&](const std::string& path, QSize box) {
                                 EXPECT_EQ(path, "/p/x.jpg");
                                 EXPECT_EQ(box, QSize(80, 80));
                                 ++calls;
                                 if (c.throws) throw std::runtime_error("broken");
                                 // Attempts are counted from 1, so an `image_on_attempt` of 0
                                 // never matches and every attempt returns a null image.
                                 return calls == c.image_on_attempt ? FakeEngine::filled({8, 6}) : QImage();
                               },
                               [&](std::chrono::milliseconds pause) { pauses.push_back(pause); }};
    const QImage image = get_thumbnail_with_retry("/p/x.jpg", QSize(80, 80), engine);
    EXPECT_EQ(image.isNull(), c.image_on_attempt == 0) << c.what;
    EXPECT_EQ(calls, c.calls) << c.what;
    EXPECT_EQ(pauses, std::vector<std::chrono::milliseconds>(std::size_t(c.pauses), 500ms)) << c.what;
  }
}

TEST(GalleryLoader, FourWorkersTakeTheJobsInOrderAndDeliverAsTheyFinish) {
  FakeEngine engine;
  // With the gate shut, every worker that takes a job blocks inside the engine, so the number of
  // calls seen is the number of workers.
  engine.shut_gate();
  Sink sink;
  std::vector<GalleryJob> jobs;
  for (int i = 0; i < 12; ++i) jobs.push_back({std::size_t(i), "/p/" + std::to_string(i)});
  GalleryLoader::start(jobs, QSize(40, 40), gallery_engine(), sink.function());
  ASSERT_TRUE(engine.wait_for_waiting(4));
  // Gives a fifth worker, if one existed, time to enter the engine before the calls are counted.
  std::this_thread::sleep_for(20ms);  // a fifth worker, if there were one, would be in by now
  const auto first_calls = engine.calls();
  ASSERT_EQ(first_calls.size(), 4u);
  std::set<std::string> first_paths;
  for (const auto& call : first_calls) first_paths.insert(call.first);
  // The first four calls are for jobs 0 to 3, which shows that the jobs are taken from the front
  // in submission order.
  EXPECT_EQ(first_paths, (std::set<std::string>{"/p/0", "/p/1", "/p/2", "/p/3"}));
  engine.open_gate();
  ASSERT_TRUE(settle());
  EXPECT_EQ(engine.most_at_once(), 4);
  const auto deliveries = sink.deliveries();
  ASSERT_EQ(deliveries.size(), 12u);
  std::set<std::size_t> tiles;
  for (const auto& d : deliveries) {
    tiles.insert(d.tile);
    EXPECT_EQ(d.path, "/p/" + std::to_string(d.tile));
    // The fake engine fills the whole box, so each delivered image is the requested 40 x 40.
    EXPECT_EQ(d.size, QSize(40, 40));
  }
  EXPECT_EQ(tiles.size(), 12u);
}

// Job 0's answer spins for up to about two seconds until tile 1 has been delivered, so tile 1
// finishing first must also reach the sink first; this needs at least two workers, which the
// default pool has.
TEST(GalleryLoader, DeliveryFollowsCompletionNotSubmission) {
  FakeEngine engine;
  // Job 0 waits until job 1 has been delivered.
  Sink sink;
  std::atomic<bool> one_delivered{false};
  engine.set_answer([&](const std::string& path, QSize box) {
    if (path == "/p/0") {
      for (int i = 0; i < 2000 && !one_delivered; ++i) std::this_thread::sleep_for(1ms);
    }
    return FakeEngine::filled(box);
  });
  auto inner = sink.function();
  GalleryLoader::start(jobs_for({"/p/0", "/p/1"}), QSize(10, 10), gallery_engine(),
                       [&](std::size_t tile, const std::string& path, QImage image) {
                         inner(tile, path, std::move(image));
                         if (tile == 1) one_delivered = true;
                       });
  ASSERT_TRUE(settle());
  const auto deliveries = sink.deliveries();
  ASSERT_EQ(deliveries.size(), 2u);
  EXPECT_EQ(deliveries[0].tile, 1u);
  EXPECT_EQ(deliveries[1].tile, 0u);
}

// The "none" and "throws" jobs each use all three attempts and three pauses, six in all, and
// deliver nothing. The images that do arrive are converted: an alpha image becomes
// ARGB32_Premultiplied and an RGB888 image becomes RGB32.
TEST(GalleryLoader, JobsWithoutImageDeliverNothingAndImagesArriveInPixmapLayout) {
  FakeEngine engine;
  engine.set_answer([](const std::string& path, QSize box) {
    if (path == "/p/none") return QImage();
    if (path == "/p/throws") throw std::runtime_error("decoder fell over");
    QImage image(box, path == "/p/alpha" ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    image.fill(Qt::red);
    return image;
  });
  Sink sink;
  GalleryLoader::start(jobs_for({"/p/none", "/p/rgb", "/p/throws", "/p/alpha"}), QSize(16, 16),
                       gallery_engine(), sink.function());
  ASSERT_TRUE(settle());
  const auto deliveries = sink.deliveries();
  ASSERT_EQ(deliveries.size(), 2u);
  EXPECT_EQ(engine.calls_for("/p/none"), 3);
  EXPECT_EQ(engine.calls_for("/p/throws"), 3);
  EXPECT_EQ(engine.pauses().size(), 6u);
  for (std::size_t i = 0; i < deliveries.size(); ++i) {
    EXPECT_EQ(sink.formats()[i], deliveries[i].path == "/p/alpha" ? QImage::Format_ARGB32_Premultiplied
                                                                   : QImage::Format_RGB32);
  }
}

// A pool of one worker (the last argument). Job 0 is held at the gate while job 7 is added, and
// job 7 runs next, ahead of jobs 1 and 2. Once settle() has seen the pool end, add_job refuses
// with false and the engine is never called for that job.
TEST(GalleryLoader, AddedJobsGoFirstAndAreRefusedOnceThePoolHasEnded) {
  FakeEngine engine;
  engine.shut_gate();
  Sink sink;
  auto loader = GalleryLoader::start(jobs_for({"/p/0", "/p/1", "/p/2"}), QSize(10, 10), gallery_engine(),
                                     sink.function(), 1);
  ASSERT_TRUE(engine.wait_for_waiting(1));
  EXPECT_TRUE(loader->add_job({7, "/p/7"}));
  engine.open_gate();
  ASSERT_TRUE(settle());
  std::vector<std::string> order;
  for (const auto& call : engine.calls()) order.push_back(call.first);
  EXPECT_EQ(order, (std::vector<std::string>{"/p/0", "/p/7", "/p/1", "/p/2"}));
  EXPECT_FALSE(loader->add_job({8, "/p/8"}));
  EXPECT_EQ(engine.calls_for("/p/8"), 0);
}

}  // namespace
}  // namespace tandrel
