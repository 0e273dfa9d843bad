// List mode with a content keyword reads several files at once; its hits, info records and end
// lines must be those of reading one file after another.

#include "fixture_files.h"

#include "search/content_match.h"
#include "search/progress_text.h"
#include "search/search_files.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace tandrel {
namespace {

using testing::TempTree;
using testing::make_zip;

// Files of very different sizes, so that the checks finish out of order: every third holds the
// keyword; some are not files at all.
std::vector<std::string> mixed_list(const TempTree& tree) {
  std::vector<std::string> list;
  for (int i = 0; i < 48; ++i) {
    const std::string name = "f" + std::to_string(i);
    const bool hit = i % 3 == 0;
    const size_t filler = (i % 4 == 1) ? (3 << 20) : size_t(100 * i);
    std::string text(filler, 'x');
    text += hit ? " the NEEDLE\n" : " nothing\n";
    if (i % 8 == 5) {
      list.push_back(tree.write(name + ".docx", make_zip({{"word/document.xml", text}})));
    } else if (i % 8 == 6) {
      list.push_back(tree.write(name + ".txt", "\x93\xfa\x96\x7b " + text));  // Shift_JIS
    } else {
      list.push_back(tree.write(name + ".log", text));
    }
  }
  list.insert(list.begin() + 7, tree.path("missing.txt"));
  list.insert(list.begin() + 20, tree.root());
  const std::string fifo = tree.path("pipe.txt");
  mkfifo(fifo.c_str(), 0644);
  list.insert(list.begin() + 30, fifo);
  return list;
}

TEST(ListContent, HitsComeInListOrderAsIfReadOneByOne) {
  TempTree tree;
  const std::vector<std::string> list = mixed_list(tree);
  std::vector<std::string> expected;
  for (const auto& path : list) {
    if (check_content_match(path, "needle")) expected.push_back(path);
  }
  ASSERT_EQ(expected.size(), 16u);

  SearchFilesRequest request;
  request.input_file_list = list;
  request.content_keyword = "needle";
  std::vector<std::string> lines;
  request.progress_callback = [&](const std::string& line) { lines.push_back(line); };
  const SearchFilesResult result = search_files(request);
  EXPECT_EQ(result.matched, expected);
  ASSERT_EQ(result.infos.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(result.infos[i].substr(result.infos[i].size() - expected[i].size()), expected[i]);
  }
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines.end()[-3], progress_line(list.size(), expected.size()));
  EXPECT_EQ(lines.end()[-2], unreadable_line(1));
  EXPECT_EQ(lines.end()[-1], completion_line(expected.size()));
}

TEST(ListContent, StopKeepsTheHitsOfAPrefixOfTheList) {
  TempTree tree;
  const std::vector<std::string> list = mixed_list(tree);
  std::vector<std::string> expected;
  for (const auto& path : list) {
    if (check_content_match(path, "needle")) expected.push_back(path);
  }
  for (const int delay_ms : {0, 5, 20}) {
    std::atomic<bool> stop{delay_ms == 0};
    SearchFilesRequest request;
    request.input_file_list = list;
    request.content_keyword = "needle";
    request.stop_event = &stop;
    std::thread stopper([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
      stop = true;
    });
    const SearchFilesResult result = search_files(request);
    stopper.join();
    // Whenever the flag was seen, the hits are the first hits of the full run.
    ASSERT_LE(result.matched.size(), expected.size()) << delay_ms;
    EXPECT_TRUE(std::equal(result.matched.begin(), result.matched.end(), expected.begin()))
        << delay_ms;
    if (delay_ms == 0) EXPECT_TRUE(result.matched.empty());
  }
}

}  // namespace
}  // namespace tandrel
