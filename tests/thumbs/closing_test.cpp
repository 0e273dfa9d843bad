// Closing the program while a worker waits for a system thumbnailer: the main window's close
// handler releases everything right before std::_Exit, which unwinds nothing.

#include "core/capabilities.h"
#include "platform/exit_cleanup.h"
#include "support/processes.h"
#include "thumbs/thumb_fixtures.h"
#include "thumbs/thumbnail_engine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace tandrel {
namespace {

std::vector<pid_t> read_pids(const std::string& file) {
  std::vector<pid_t> pids;
  std::ifstream in(file);
  for (long pid; in >> pid;) pids.push_back(pid_t(pid));
  return pids;
}

TEST(ClosingTheProgram, LeavesNoThumbnailerAndNoTemporaryFolder) {
  // The process that closes is a fork of this one, which then looks at what it left.
  GTEST_FLAG_SET(death_test_style, "fast");
  test::ThumbSandbox sandbox;
  sandbox.add_slow_thumbnailer("text/plain", true);
  const std::string path = sandbox.file("notes.txt");
  test::write_bytes(path, "hello");
  capabilities().image_support = true;

  EXPECT_EXIT(
      {
        std::thread([path] { get_universal_thumbnail(path, QSize(100, 100)); }).detach();
        for (int i = 0; i < 60000 && read_pids(sandbox.slow_pids()).size() < 2; ++i)
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const bool working = read_pids(sandbox.slow_pids()).size() == 2 &&
                             !std::filesystem::is_empty(sandbox.temp_folder());
        release_before_exit();
        std::_Exit(working ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");

  const auto pids = read_pids(sandbox.slow_pids());
  ASSERT_EQ(pids.size(), 2u) << "the thumbnailer never started";
  for (pid_t pid : pids) EXPECT_TRUE(testing::wait_until_gone(pid)) << pid;
  EXPECT_TRUE(std::filesystem::is_empty(sandbox.temp_folder()));
}

}  // namespace
}  // namespace tandrel
