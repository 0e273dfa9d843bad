/*
 * Tests search_files from request to result and progress lines: name matching with keywords,
 * exclusions and AND/OR modes, the sub-folder switch, size and date filters, list mode, the exact
 * progress and warning lines, and the find child process. run collects every progress line through
 * the callback. with_each_source runs a body once with the walker and once with find, chosen
 * through the TANDREL_WALKER variable. FindProgramOverride makes FindProcess run a shell script
 * from write_fake_find, which lets tests script find's output, errors, timing and locale check.
 * Every test that changes process-wide state (the environment, the working folder, the find
 * program, the unread-byte limit) sets it back afterwards.
 */
#include "fixture_files.h"

#include "search/find_process.h"
#include "search/info_record.h"
#include "search/progress_text.h"
#include "search/search_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <sys/stat.h>

namespace tandrel {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAreArray;
using testing::TempTree;

// The result of one search, plus its progress lines in the order the callback received them.
struct ScanRun {
  SearchFilesResult result;
  std::vector<std::string> lines;
};

// The request is taken by value, so the callback that captures `out` is set only on this copy; it
// replaces any callback the caller set.
ScanRun run(SearchFilesRequest request) {
  ScanRun out;
  request.progress_callback = [&](const std::string& line) { out.lines.push_back(line); };
  out.result = search_files(request);
  return out;
}

// Only base names are kept, sorted, so comparisons do not depend on traversal order; for example,
// "img/inside.txt" becomes "inside.txt".
std::vector<std::string> names_of(const std::vector<std::string>& paths) {
  std::vector<std::string> names;
  for (const auto& p : paths) names.push_back(std::filesystem::path(p).filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Runs `body` with the walker and with the find child as the source of paths.
template <typename Body>
void with_each_source(Body body) {
  // The value is copied into a string because a later setenv may invalidate the pointer that
  // getenv returned.
  const char* saved = std::getenv("TANDREL_WALKER");
  const std::string saved_value = saved ? saved : "";
  // The walker runs first, with the variable unset; then find runs, with TANDREL_WALKER=find.
  for (const bool with_find : {false, true}) {
    if (with_find) {
      setenv("TANDREL_WALKER", "find", 1);
    } else {
      unsetenv("TANDREL_WALKER");
    }
    body(with_find);
  }
  // The variable is put back exactly: set to its old value, or unset if it was absent.
  if (saved) {
    setenv("TANDREL_WALKER", saved_value.c_str(), 1);
  } else {
    unsetenv("TANDREL_WALKER");
  }
}

// The names include upper case, non-ASCII letters, a name that is not valid UTF-8, and a file
// whose keyword appears only in its folder's name.
TEST(SearchFilesNames, KeywordsExclusionsAndModes) {
  TempTree tree;
  for (const char* name : {"IMG_0001.JPG", "abc.txt", "report_final.docx", "report_draft.docx",
                           "Ünïcode_Straße.txt", "img/inside.txt", "BAD_\x93\xfa\xff.TXT"}) {
    tree.write(name);
  }
  struct Case {
    const char* label;
    std::vector<std::string> keywords;
    std::vector<std::string> exclusions;
    std::string mode;
    std::vector<std::string> expected;
  };
  // "inside" and "img" together match nothing, because only the file name counts. Empty keywords
  // and exclusions are dropped, so "" excludes nothing, while "." excludes every name, since each
  // one has a dot.
  const std::vector<Case> cases = {
      {"case is ignored", {"img"}, {}, "AND", {"IMG_0001.JPG"}},
      {"folder names do not count", {"inside", "img"}, {}, "AND", {}},
      {"OR needs one keyword", {"ab", "zz"}, {}, "OR", {"abc.txt"}},
      {"AND needs every keyword", {"ab", "zz"}, {}, "AND", {}},
      {"exclusion beats every keyword", {"report", "docx"}, {"draft"}, "AND",
       {"report_final.docx"}},
      {"empty keywords are dropped", {"", "report", ""}, {""}, "AND",
       {"report_draft.docx", "report_final.docx"}},
      {"non-ASCII lower-casing", {"ünïcode_strasse", "straße"}, {}, "OR", {"Ünïcode_Straße.txt"}},
      {"a non-UTF-8 name matches by its ASCII letters", {"bad_"}, {}, "AND",
       {"BAD_\x93\xfa\xff.TXT"}},
      {"an exclusion that every name holds leaves nothing", {}, {"."}, "AND", {}},
  };
  for (const auto& c : cases) {
    SearchFilesRequest request;
    request.folder = tree.root();
    request.keywords = c.keywords;
    request.exclude_keywords = c.exclusions;
    request.search_mode = c.mode;
    // Expected names are sorted to compare with names_of.
    auto expected = c.expected;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names_of(run(request).result.matched), expected) << c.label;
  }
}

// The same request is reused with only sub_folder toggled: off, only top.txt is found; on, the
// nested file is found too.
TEST(SearchFilesNames, SubFoldersOffListsOnlyDirectChildren) {
  TempTree tree;
  tree.write("top.txt");
  tree.write("sub/deep.txt");
  SearchFilesRequest request;
  request.folder = tree.root();
  request.sub_folder = false;
  EXPECT_EQ(names_of(run(request).result.matched), std::vector<std::string>{"top.txt"});
  request.sub_folder = true;
  EXPECT_EQ(names_of(run(request).result.matched),
            (std::vector<std::string>{"deep.txt", "top.txt"}));
}

// Names with a newline, a non-UTF-8 byte, commas and a leading dash must come back byte for byte.
// infos is parallel to matched, index for index, and each record splits back to its path with a
// real mtime.
TEST(SearchFilesNames, AwkwardNamesComeBackAsTheSameBytesAndNameTheirFiles) {
  TempTree tree;
  const std::vector<std::string> names = {"line\nbreak.txt", std::string("sjis_\x93\xfa.txt"),
                                          "comma,in,name.txt", "-dash.txt"};
  for (const auto& name : names) tree.write(name);
  SearchFilesRequest request;
  request.folder = tree.root();
  ScanRun out = run(request);
  EXPECT_EQ(names_of(out.result.matched), [&] {
    auto sorted = names;
    std::sort(sorted.begin(), sorted.end());
    return sorted;
  }());
  ASSERT_EQ(out.result.infos.size(), out.result.matched.size());
  for (size_t i = 0; i < out.result.matched.size(); ++i) {
    struct stat status;
    EXPECT_EQ(stat(out.result.matched[i].c_str(), &status), 0) << out.result.matched[i];
    const auto fields = split_info_record(out.result.infos[i]);
    ASSERT_TRUE(fields);
    EXPECT_EQ(fields->path, out.result.matched[i]);
    EXPECT_NE(fields->mtime, "N/A");
  }
}

// The working folder is moved to the tree and restored at the end, so relative folder names
// resolve inside the tree.
TEST(SearchFilesNames, FolderThatLooksLikeAnOptionOrExpressionIsStillAFolder) {
  // Each relative folder holds one file; the current folder holds a decoy that a folder taken
  // for part of find's expression would list instead.
  const std::vector<std::string> folders = {"-name", "!", "(", ")", ",", "-"};
  TempTree tree;
  tree.write("decoy.txt");
  for (const auto& folder : folders) tree.write(folder + "/file.txt");
  const std::string cwd = std::filesystem::current_path();
  std::filesystem::current_path(tree.root());
  with_each_source([&](bool with_find) {
    for (const auto& folder : folders) {
      SCOPED_TRACE(folder + (with_find ? " (find)" : " (walker)"));
      SearchFilesRequest request;
      request.folder = folder;
      ScanRun out = run(request);
      // These start folders come back with "./" in front, and only their own file is found, never
      // the decoy.
      EXPECT_THAT(out.result.matched, ElementsAre("./" + folder + "/file.txt"));
      EXPECT_THAT(out.lines, ::testing::Not(::testing::Contains(HasSubstr("エラー"))));
      EXPECT_THAT(out.lines, ::testing::Not(::testing::Contains(HasSubstr("見つかりません"))));
    }
    // A relative folder comes back as typed, also from find, which starts elsewhere.
    tree.write("plain/inner/file.txt");
    SearchFilesRequest request;
    request.folder = "plain";
    EXPECT_THAT(run(request).result.matched, ElementsAre("plain/inner/file.txt"));
  });
  std::filesystem::current_path(cwd);
}

// Both a missing path and a regular file give the not-found warning as the third line from the
// end, followed by the progress line and the completion line; rfind(prefix, 0) == 0 tests that a
// line starts with the prefix.
TEST(SearchFilesNames, MissingFolderIsReportedBeforeTheEndLines) {
  TempTree tree;
  const std::string file = tree.write("plain.txt");
  for (const std::string& folder : {tree.path("no_such_folder"), file}) {
    SearchFilesRequest request;
    request.folder = folder;
    const ScanRun out = run(request);
    ASSERT_GE(out.lines.size(), 4u) << folder;
    EXPECT_EQ(out.lines[out.lines.size() - 3], "⚠ フォルダが見つかりません: " + folder);
    EXPECT_EQ(out.lines[out.lines.size() - 2].rfind("検索中... 走査 ", 0), 0u) << folder;
    EXPECT_EQ(out.lines.back().rfind("検索完了。ヒット数: ", 0), 0u) << folder;
  }
}

// 1 MiB is 1048576 bytes and both bounds are inclusive: min = max = 1.0 keeps only exact.bin,
// over.bin at 1048577 bytes exceeds a max of 1.0, and a max of 0.4 drops half.bin at 0.5.
TEST(SearchFilesFilters, SizeBoundsAreInclusiveMebibytes) {
  TempTree tree;
  tree.write("exact.bin", std::string(1048576, 'a'));
  tree.write("over.bin", std::string(1048577, 'a'));
  tree.write("half.bin", std::string(524288, 'a'));
  struct Case {
    std::optional<double> min, max;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {1.0, 1.0, {"exact.bin"}},
      {0.5, std::nullopt, {"exact.bin", "half.bin", "over.bin"}},
      {std::nullopt, 0.4, {}},
      {1.0, std::nullopt, {"exact.bin", "over.bin"}},
  };
  for (const auto& c : cases) {
    SearchFilesRequest request;
    request.folder = tree.root();
    request.size_min = c.min;
    request.size_max = c.max;
    EXPECT_EQ(names_of(run(request).result.matched), c.expected);
  }
}

// Times are set in local time. A one-day window holds both 00:00:00 and 23:59:59, "2024-5-2" is
// accepted without zero padding, and empty strings set no bound.
TEST(SearchFilesFilters, DateWindowRunsFromMidnightToTheLastSecondOfTheEndDay) {
  TempTree tree;
  testing::set_local_mtime(tree.write("last_second.txt"), 2024, 5, 1, 23, 59, 59);
  testing::set_local_mtime(tree.write("next_day.txt"), 2024, 5, 2, 0, 0, 0);
  testing::set_local_mtime(tree.write("first_second.txt"), 2024, 5, 1, 0, 0, 0);
  testing::set_local_mtime(tree.write("day_before.txt"), 2024, 4, 30, 23, 59, 59);
  struct Case {
    std::optional<std::string> start, end;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"2024-05-01", "2024-05-01", {"first_second.txt", "last_second.txt"}},
      {"2024-5-2", std::nullopt, {"next_day.txt"}},
      {std::nullopt, "2024-04-30", {"day_before.txt"}},
      {"", "", {"day_before.txt", "first_second.txt", "last_second.txt", "next_day.txt"}},
  };
  for (const auto& c : cases) {
    SearchFilesRequest request;
    request.folder = tree.root();
    request.start_date = c.start;
    request.end_date = c.end;
    EXPECT_EQ(names_of(run(request).result.matched), c.expected);
  }
}

// The bad forms are: a wrong separator, month 13, February 30, a two-digit year, and trailing
// text. Each throws SearchError before any progress line, although the folder is "/".
TEST(SearchFilesFilters, UnreadableDateFailsBeforeAnythingStarts) {
  for (const char* bad : {"2024/05/01", "2024-13-01", "2024-02-30", "24-05-01", "2024-05-01x"}) {
    SearchFilesRequest request;
    request.folder = "/";
    request.start_date = bad;
    std::vector<std::string> lines;
    request.progress_callback = [&](const std::string& line) { lines.push_back(line); };
    EXPECT_THROW(search_files(request), SearchError) << bad;
    EXPECT_TRUE(lines.empty()) << "no find was started for " << bad;
  }
}

// Without date bounds, a missing file is kept with an "N/A" record of 0.00 MB. Setting the dates,
// even to empty strings, makes status needed, so the missing file is dropped and counted in a
// warning.
TEST(SearchFilesFilters, StatusIsReadOnlyWhenATestNeedsItAndFailuresAreCounted) {
  TempTree tree;
  const std::string present = tree.write("present.txt");
  const std::string missing = tree.path("missing.txt");
  SearchFilesRequest request;
  request.input_file_list = std::vector<std::string>{present, missing};

  ScanRun plain = run(request);
  EXPECT_THAT(plain.result.matched, ElementsAre(present, missing));
  EXPECT_EQ(plain.result.infos[1], "N/A,N/A,0.00," + missing);
  EXPECT_THAT(plain.lines, ::testing::Not(::testing::Contains(HasSubstr("情報を読めず"))));

  request.start_date = "";
  request.end_date = "";
  ScanRun dated = run(request);
  EXPECT_THAT(dated.result.matched, ElementsAre(present));
  EXPECT_THAT(dated.lines, ::testing::Contains("⚠ 情報を読めず除外したファイル: 1件"));
}

// List mode with an empty list still gives its start line, a zero progress line and the completion
// line, and nothing else.
TEST(SearchFilesLines, ListModeWithAnEmptyList) {
  SearchFilesRequest request;
  request.input_file_list = std::vector<std::string>{};
  EXPECT_THAT(run(request).lines,
              ElementsAre("メモリ内絞り込み開始... 0件", "検索中... 走査 0件 / ヒット 0件",
                          "検索完了。ヒット数: 0"));
}

// An empty folder string returns nothing and calls the callback not even once.
TEST(SearchFilesLines, EmptyFolderTextReturnsNothingAndSaysNothing) {
  SearchFilesRequest request;
  request.folder = "";
  ScanRun out = run(request);
  EXPECT_TRUE(out.result.matched.empty());
  EXPECT_TRUE(out.lines.empty());
}

// Of the two files, only a.txt holds the keyword "a", so the counts are 2 scanned and 1 hit.
TEST(SearchFilesLines, FolderScanLines) {
  TempTree tree;
  tree.write("a.txt");
  tree.write("b.txt");
  SearchFilesRequest request;
  request.folder = tree.root();
  request.keywords = std::vector<std::string>{"a"};
  EXPECT_THAT(run(request).lines,
              ElementsAre("OSレベルでファイル走査中 (find)...", "検索中... 走査 2件 / ヒット 1件",
                          "検索完了。ヒット数: 1"));
}

// group_digits puts a comma every three digits from the right, and progress_line groups both of
// its counts.
TEST(SearchFilesLines, DigitGrouping) {
  const std::vector<std::pair<size_t, std::string>> cases = {
      {0, "0"}, {999, "999"}, {1000, "1,000"}, {123456, "123,456"}, {1234567, "1,234,567"}};
  for (const auto& [value, text] : cases) EXPECT_EQ(group_digits(value), text);
  EXPECT_EQ(progress_line(1234567, 1000), "検索中... 走査 1,234,567件 / ヒット 1,000件");
}

// A stand-in for `find` that reports denied folders on its error output.
std::string write_fake_find(const TempTree& tree, const std::string& body) {
  // The script is written with a shebang and mode 0755, so that FindProcess can run it directly as
  // its program.
  const std::string script = tree.write("bin/fake-find", "#!/bin/sh\n" + body);
  chmod(script.c_str(), 0755);
  return script;
}

// Swaps the process-wide program that FindProcess::program() refers to, and restores it in the
// destructor, which also runs when an ASSERT leaves the test early.
class FindProgramOverride {
 public:
  explicit FindProgramOverride(std::string program) : saved_(FindProcess::program()) {
    FindProcess::program() = std::move(program);
  }
  ~FindProgramOverride() { FindProcess::program() = saved_; }

 private:
  std::string saved_;
};

// Of the four error lines, only the two denied reports under the data folder count, giving 2. The
// script exits with status 3 before printing the hit unless LC_ALL is C, so a matched hit shows
// that the child ran under the C locale.
TEST(SearchFilesFind, DeniedReportsAreCountedAndRunsUnderCLocale) {
  TempTree tree;
  const std::string hit = tree.write("data/hit.txt");
  const std::string data = tree.path("data");
  FindProgramOverride fake(write_fake_find(tree,
      "echo \"find: '" + data + "/a': Permission denied\" >&2\n"
      "echo \"find: '" + data + "/b': Operation not permitted\" >&2\n"
      "echo \"find: '" + data + "/c': No such file or directory\" >&2\n"
      "echo \"find: Failed to restore initial working directory: " + data + ": Permission denied\" >&2\n"
      "[ \"$LC_ALL\" = C ] || exit 3\n"
      "printf '%s\\0' '" + hit + "'\n"));
  SearchFilesRequest request;
  request.folder = tree.path("data");
  ScanRun out = run(request);
  EXPECT_THAT(out.result.matched, ElementsAre(hit));
  EXPECT_THAT(out.lines, ::testing::Contains(HasSubstr(
                             "⚠ 許可がなく中を調べられなかったフォルダ/ファイル: 2件")));
}

// Only find's own report of a path of the walk as denied counts; the name is read back from
// find's quoting (C escapes between apostrophes, under LC_ALL=C).
TEST(SearchFilesFind, DeniedLinesAreReadAgainstTheStartPoint) {
  // A line counts only if it starts with the program path or "find", quotes a path at or under the
  // start point (a trailing slash on the start point is allowed), decodes its escapes, and ends
  // right after the reason. "/database" is not under "/data".
  const struct {
    const char* line;
    const char* start_point;
    bool denied;
  } cases[] = {
      {"find: '/data/a': Permission denied", "/data", true},
      {"find: '/data': Permission denied", "/data", true},
      {"find: '/data/a/b': Operation not permitted", "/data", true},
      {"find: '/data/a': Permission denied", "/data/", true},
      {"/usr/bin/find: '/data/a': Permission denied", "/data", true},
      {"find: '/data/den\\'ied': Permission denied", "/data", true},
      {"find: '/data/x\\ny': Permission denied", "/data", true},
      {"find: '/data/\\303\\251': Permission denied", "/data", true},
      {"find: '/data/back\\\\slash': Permission denied", "/data", true},
      // The folder find could not go back to, read only up to the last colon.
      {"find: Failed to restore initial working directory: /data: Permission denied", "/data", false},
      {"find: Failed to restore initial working directory: /home/me: Permission denied", "/", false},
      // A missing start point that has the words in its name.
      {"find: '/tmp/Permission denied': No such file or directory", "/tmp/Permission denied", false},
      {"find: '/tmp/x\\': Permission denied': No such file or directory", "/tmp/x': Permission denied",
       false},
      // A path outside the walk, a sibling that only shares the start of the name, broken quoting.
      {"find: '/elsewhere/a': Permission denied", "/data", false},
      {"find: '/database/a': Permission denied", "/data", false},
      {"find: '/data/a'b': Permission denied", "/data", false},
      {"find: /data/a: Permission denied", "/data", false},
      {"find: '/data/a': Permission denied (again)", "/data", false},
      {"other: '/data/a': Permission denied", "/data", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(find_reports_denied(c.line, "/usr/bin/find", c.start_point), c.denied) << c.line;
  }
}

// A start folder the system refuses for its name says why, in Japanese, and both sources of
// paths give the same lines.
TEST(SearchFilesLines, StartFolderTheSystemRefusesIsNamedWithItsReason) {
  // A single name of 300 characters is longer than the systems in common use allow for one name,
  // so opening the start folder fails for that reason rather than for absence.
  TempTree tree;
  const std::string folder = tree.path(std::string(300, 'n'));
  // Indexed by with_find: 0 holds the walker's lines and 1 holds find's.
  std::vector<std::string> lines_of[2];
  with_each_source([&](bool with_find) {
    SearchFilesRequest request;
    request.folder = folder;
    lines_of[with_find] = run(request).lines;
  });
  EXPECT_EQ(lines_of[0], lines_of[1]);
  EXPECT_THAT(lines_of[0], ::testing::Contains("⚠ フォルダを開けませんでした: " + folder +
                                               "（名前またはパスが長すぎます）"));
  EXPECT_THAT(lines_of[0], ::testing::Not(::testing::Contains(HasSubstr("見つかりません"))));
}

// The hint at the end of the line depends on whether __APPLE__ is defined.
TEST(SearchFilesLines, DeniedLineEndsWithTheHintOfThisPlatform) {
#ifdef __APPLE__
  EXPECT_EQ(denied_line(3),
            "⚠ 許可がなく中を調べられなかったフォルダ/ファイル: 3件（macOSの「システム設定 > "
            "プライバシーとセキュリティ」でアクセスを許可すると検索できます）");
#else
  EXPECT_EQ(denied_line(3),
            "⚠ 許可がなく中を調べられなかったフォルダ/ファイル: 3件（フォルダのアクセス権を確認するか、"
            "読み取りを許可されたユーザーで実行すると検索できます）");
#endif
}

// The second path follows a 0.3 s pause and has no NUL terminator, so both reading while the child
// runs and taking the final unterminated path at end of output are needed for both matches.
TEST(SearchFilesFind, ListingIsReadWhileFindStillWrites) {
  TempTree tree;
  const std::string first = tree.write("data/first.txt");
  const std::string second = tree.write("data/second.txt");
  // Pauses between paths, and the last one without its terminator.
  FindProgramOverride fake(write_fake_find(tree,
      "printf '%s\\0' '" + first + "'\nsleep 0.3\nprintf '%s' '" + second + "'\n"));
  SearchFilesRequest request;
  request.folder = tree.path("data");
  EXPECT_THAT(run(request).result.matched, ElementsAre(first, second));
}

// Five paths arrive 0.3 s apart. The second line must be a progress line that does not show the
// final 5/5 counts, which shows it was sent while find was still listing.
TEST(SearchFilesFind, SlowListingStillReportsProgressDuringTheScan) {
  TempTree tree;
  std::string body;
  for (int i = 0; i < 5; ++i) {
    body += "printf '%s\\0' '" + tree.write("data/f" + std::to_string(i) + ".txt") + "'\nsleep 0.3\n";
  }
  FindProgramOverride fake(write_fake_find(tree, body));
  SearchFilesRequest request;
  request.folder = tree.path("data");
  const ScanRun out = run(request);
  ASSERT_EQ(out.result.matched.size(), 5u);
  // Start line, at least one line while `find` was still listing, then the three end lines.
  ASSERT_GE(out.lines.size(), 4u);
  EXPECT_THAT(out.lines[1], ::testing::StartsWith("検索中... 走査 "));
  EXPECT_NE(out.lines[1], "検索中... 走査 5件 / ヒット 5件");
}

// A program that cannot start gives exactly four lines: the start line, the error line and then
// the two end lines, with zero counts.
TEST(SearchFilesFind, CommandThatCannotStartStillEndsTheScan) {
  FindProgramOverride missing("/nonexistent/find");
  SearchFilesRequest request;
  request.folder = "/tmp";
  ScanRun out = run(request);
  ASSERT_EQ(out.lines.size(), 4u);
  EXPECT_EQ(out.lines[0], "OSレベルでファイル走査中 (find)...");
  EXPECT_THAT(out.lines[1], HasSubstr("OSコマンド実行エラー: "));
  EXPECT_EQ(out.lines[2], "検索中... 走査 0件 / ヒット 0件");
  EXPECT_EQ(out.lines[3], "検索完了。ヒット数: 0");
}

// exec makes sleep the child process itself, so ending the child ends the wait. The stop flag is
// set on the first line, so no path is kept even though the hit is printed twice, yet both end
// lines still appear.
TEST(SearchFilesFind, StopFlagEndsTheChildAndKeepsTheEndLines) {
  TempTree tree;
  // A `find` that lists one file and then would keep running for a long time.
  const std::string hit = tree.write("data/one.txt");
  FindProgramOverride fake(write_fake_find(
      tree, "printf '%s\\0' '" + hit + "' '" + hit + "'\nexec sleep 30\n"));
  std::atomic<bool> stop{false};
  SearchFilesRequest request;
  request.folder = tree.path("data");
  request.stop_event = &stop;
  std::vector<std::string> lines;
  request.progress_callback = [&](const std::string& line) {
    lines.push_back(line);
    stop = true;  // set as soon as the scan has begun
  };
  const auto result = search_files(request);
  EXPECT_TRUE(result.matched.empty());
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[lines.size() - 2], "検索中... 走査 0件 / ヒット 0件");
  EXPECT_EQ(lines.back(), "検索完了。ヒット数: 0");
}

// 1572864 bytes is 1.5 MiB, which formats as "1.50". The mtime is 19 characters long with '/'
// after the year, and the commas in the name do not break the split.
TEST(InfoRecord, PathWithCommasSurvivesTheSplit) {
  TempTree tree;
  const std::string path = tree.write("a,b,c.txt", std::string(1572864, 'x'));
  SearchFilesRequest request;
  request.input_file_list = std::vector<std::string>{path};
  const ScanRun out = run(request);
  ASSERT_EQ(out.result.infos.size(), 1u);
  const auto fields = split_info_record(out.result.infos[0]);
  ASSERT_TRUE(fields);
  EXPECT_EQ(fields->path, path);
  EXPECT_EQ(fields->size, "1.50");
  EXPECT_EQ(fields->mtime.size(), 19u);
  EXPECT_EQ(fields->mtime[4], '/');
}

// Bytes are divided by 1048576 and rounded to two decimals: 5242 is 0.00499 and gives 0.00, 5243
// is 0.00500 and gives 0.01, and 12949913 is 12.3499994 and gives 12.35.
TEST(InfoRecord, SizeHasTwoDecimals) {
  const std::vector<std::pair<long long, std::string>> cases = {
      {0, "0.00"}, {1048576, "1.00"}, {5242, "0.00"}, {5243, "0.01"}, {12949913, "12.35"}};
  for (const auto& [bytes, text] : cases) EXPECT_EQ(format_size_mb(bytes), text) << bytes;
}

}  // namespace
}  // namespace tandrel

namespace tandrel {
namespace {

// 200000 paths of about 55 bytes come to about 11 MB, far past the 256 KiB unread limit set below.
// exec makes tr the child, so pausing the child pauses the writer. Each path must arrive once and
// in order, and at least one pause must be counted.
TEST(FindListing, FindIsPausedWhileFarAheadAndNothingIsLost) {
  TempTree tree;
  std::string lines;
  constexpr int COUNT = 200000;
  for (int i = 0; i < COUNT; ++i) {
    lines += "/no/such/folder/with/a/rather/long/name/file_" + std::to_string(i) + ".txt\n";
  }
  const std::string listing = tree.write("listing.txt", lines);
  // The writer is the child itself, so pausing the child pauses the listing.
  FindProgramOverride fake(write_fake_find(tree, "exec tr '\\n' '\\0' < '" + listing + "'\n"));
  // The limit is process-wide, so it is saved here and restored after finish.
  const off_t saved_limit = FindProcess::max_unread_bytes();
  FindProcess::max_unread_bytes() = 256 << 10;

  FindProcess find;
  std::string error;
  ASSERT_TRUE(find.start("/ignored", true, error)) << error;
  size_t count = 0;
  bool in_order = true;
  find.read_paths([&](std::string_view path) {
    in_order = in_order && path.ends_with("file_" + std::to_string(count) + ".txt");
    ++count;
    // A slow reader: the listing runs ahead.
    if (count % 20000 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return true;
  });
  find.finish();
  FindProcess::max_unread_bytes() = saved_limit;
  EXPECT_EQ(count, size_t(COUNT));
  EXPECT_TRUE(in_order);
  EXPECT_GT(find.pause_count(), 0);
}

}  // namespace
}  // namespace tandrel
