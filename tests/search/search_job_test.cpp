/*
 * Tests run_search_job end to end through run_job, which collects every progress line and the
 * optional outcome. They check hits and the per-file info records, the refine path over an
 * in-memory list, and the empty, stopped and failing cases. A last test checks which texts
 * parse_size_text reads as numbers. Each test writes its own files into a TempTree and fills a
 * SearchJobRequest, so results depend only on what the test wrote.
 */
#include "fixture_files.h"

#include "search/search_job.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>

namespace tandrel {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing::TempTree;

// outcome stays empty when the job returns none, as on stop or error; lines keeps the progress
// text in the order it was emitted.
struct JobRun {
  std::optional<SearchJobOutcome> outcome;
  std::vector<std::string> lines;
};

JobRun run_job(const SearchJobRequest& request, bool stop = false) {
  JobRun out;
  // The flag is set before the job starts, so stop=true tests a job that is stopped from the
  // outset.
  std::atomic<bool> stop_flag{stop};
  out.outcome = run_search_job(
      request, [&](const std::string& line) { out.lines.push_back(line); }, stop_flag);
  return out;
}

TEST(SearchJob, OverlappingFoldersYieldEachFileOnceWithItsOwnRecord) {
  TempTree tree;
  const std::string inner = tree.write("sub/inner.txt", std::string(2048, 'a'));
  const std::string outer = tree.write("outer.txt");
  SearchJobRequest request;
  // The folders overlap, since sub lies under root, yet each file is listed once, and hits follow
  // folder order: inner from "sub" comes first.
  request.folders = {tree.path("sub"), tree.root()};
  const JobRun out = run_job(request);
  ASSERT_TRUE(out.outcome);
  ASSERT_EQ(out.outcome->hits.size(), 2u);
  EXPECT_EQ(out.outcome->hits[0], inner);
  EXPECT_EQ(out.outcome->hits[1], tree.root() + "/outer.txt");
  ASSERT_EQ(out.outcome->infos.size(), 2u);
  // Info records end with a comma and the path exactly as tree.write returned it.
  EXPECT_THAT(out.outcome->infos[0], ::testing::EndsWith("," + inner));
  EXPECT_THAT(out.outcome->infos[1], ::testing::EndsWith("," + outer));
  EXPECT_EQ(out.outcome->scan_figure, "Unknown(FastMode)");
  EXPECT_THAT(out.lines.back(), StartsWith("検索完了。結果ウィンドウを開きます。(所要時間: "));
  EXPECT_THAT(out.lines.back(), ::testing::EndsWith("秒)"));
}

TEST(SearchJob, RefineCombinesKeywordsWithOrAndIgnoresFolders) {
  TempTree tree;
  const std::string cat = tree.write("cat.jpg");
  const std::string dog = tree.write("dog.jpg");
  const std::string bird = tree.write("bird.jpg");
  tree.write("elsewhere/cat_other.jpg");
  SearchJobRequest request;
  request.refine = true;
  request.refine_list = {cat, dog, bird};
  request.folders = {tree.path("elsewhere")};
  // With refine set, only refine_list is searched, so cat_other.jpg under the listed folder never
  // appears. Hits keep refine_list order, cat then dog, even though mode says AND and one keyword
  // is empty.
  request.keywords = {"cat", "dog", ""};
  request.mode = "AND";
  request.sub_folders = false;
  const JobRun out = run_job(request);
  ASSERT_TRUE(out.outcome);
  EXPECT_THAT(out.outcome->hits, ElementsAre(cat, dog));
  // The first line reports the size of refine_list, here 3.
  EXPECT_EQ(out.lines.front(), "メモリ内絞り込み開始... 3件");
}

TEST(SearchJob, RefineWithAnEmptyListScansTheFolders) {
  TempTree tree;
  const std::string file = tree.write("only.txt");
  SearchJobRequest request;
  request.refine = true;
  request.folders = {tree.root()};
  const JobRun out = run_job(request);
  ASSERT_TRUE(out.outcome);
  EXPECT_THAT(out.outcome->hits, ElementsAre(file));
  // With refine but an empty refine_list, the job falls back to scanning the folders, as its first
  // line shows.
  EXPECT_EQ(out.lines.front(), "OSレベルでファイル走査中 (find)...");
}

TEST(SearchJob, NoFoldersFinishesWithNoHits) {
  const JobRun out = run_job(SearchJobRequest{});
  ASSERT_TRUE(out.outcome);
  EXPECT_TRUE(out.outcome->hits.empty());
  // With no folders, exactly one progress line is emitted.
  ASSERT_EQ(out.lines.size(), 1u);
}

TEST(SearchJob, StopAndFailureFinishWithoutAResult) {
  TempTree tree;
  tree.write("a.txt");
  SearchJobRequest request;
  request.folders = {tree.root()};
  const JobRun stopped = run_job(request, /*stop=*/true);
  EXPECT_FALSE(stopped.outcome);
  EXPECT_THAT(stopped.lines, ElementsAre("検索がユーザーによって停止されました。"));

  // An end date with month 13 makes the job fail: no outcome, and a single error line quoting the
  // date.
  request.end_date = "2024/13/01";
  const JobRun failed = run_job(request);
  EXPECT_FALSE(failed.outcome);
  ASSERT_EQ(failed.lines.size(), 1u);
  EXPECT_THAT(failed.lines[0], StartsWith("スレッドエラー: "));
  EXPECT_THAT(failed.lines[0], HasSubstr("2024/13/01"));
}

TEST(SearchJob, ContentKeywordNarrowsTheList) {
  TempTree tree;
  const std::string yes = tree.write("yes.txt", "contains the Needle here");
  const std::string no = tree.write("no.txt", "nothing");
  SearchJobRequest request;
  request.refine = true;
  request.refine_list = {yes, no};
  // The lowercase keyword matches "Needle", so content matching ignores case here.
  request.content_keyword = "needle";
  const JobRun out = run_job(request);
  ASSERT_TRUE(out.outcome);
  EXPECT_THAT(out.outcome->hits, ElementsAre(yes));
}

TEST(SizeText, ReadsPlainDecimalNumbersOnly) {
  const std::vector<std::pair<std::string, std::optional<double>>> cases = {
      {"", std::nullopt},      {"   ", std::nullopt},  {"abc", std::nullopt},
      {"0.5", 0.5},            {" 10 ", 10.0},         {"-1", -1.0},
      {"+2.5", 2.5},           {".5", 0.5},            {"5.", 5.0},
      {"1e3", 1000.0},         {"1,5", std::nullopt},  {"nan", std::nullopt},
      {"inf", std::nullopt},   {"0x10", std::nullopt}, {"1.2.3", std::nullopt},
      {"0.001", 0.001},
  };
  // Signs, surrounding blanks, a leading or trailing dot and exponents are accepted. Comma
  // decimals, nan, inf, hex and two dots are rejected, and a failing case prints its text.
  for (const auto& [text, expected] : cases) EXPECT_EQ(parse_size_text(text), expected) << text;
}

}  // namespace
}  // namespace tandrel
