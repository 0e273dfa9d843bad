/*
 * Checks how make_search_request turns a FormState and an optional refine target into a
 * SearchJobRequest. Folder texts are trimmed and blank ones dropped, while keyword and exclusion
 * slots are trimmed but keep their positions. Size texts become optional numbers, full-width forms
 * included. The refine list copies the target's files only when refine_search is non-zero and a
 * target is given.
 */
#include "search/controller_request.h"
#include "search/window_registry.h"

#include <gtest/gtest.h>

namespace tandrel {
namespace {

// A minimal target that is no widget; only get_target_files matters to the request.
struct Target final : RefineTarget {
  std::vector<std::string> files;
  std::vector<std::string> get_target_files() const override { return files; }
  void update_button_appearance() override {}
};

TEST(SearchRequest, TextsAreTrimmedAndEmptyFoldersDropped) {
  FormState form;
  // Blank and whitespace-only folders vanish, and tabs and newlines count as padding: "\t/x\n"
  // becomes "/x".
  form.folders = {"  /data/写真 ", "", "   ", "/tmp", "\t/x\n"};
  // Keywords keep their empty slots, and the ideographic space U+3000 is trimmed like any other
  // space.
  form.keywords = {" a ", "", "b", "  ", "", "全角\u3000"};
  form.exclusions = {"", " tmp", ""};
  form.start_date = " 2024-01-01 ";
  form.end_date = "";
  form.search_mode = "OR";
  form.subfolder = 0;

  const SearchJobRequest request = make_search_request(form, nullptr);
  EXPECT_EQ(request.folders, (std::vector<std::string>{"/data/写真", "/tmp", "/x"}));
  EXPECT_EQ(request.keywords, (std::vector<std::string>{"a", "", "b", "", "", "全角"}));
  EXPECT_EQ(request.exclusions, (std::vector<std::string>{"", "tmp", ""}));
  EXPECT_EQ(request.start_date, "2024-01-01");
  EXPECT_EQ(request.end_date, "");
  EXPECT_EQ(request.mode, "OR");
  EXPECT_FALSE(request.sub_folders);
  EXPECT_FALSE(request.refine);
}

TEST(SearchRequest, SizeTexts) {
  struct Case {
    QString text;
    std::optional<double> bound;
  };
  const Case cases[] = {
      {"", std::nullopt}, {"   ", std::nullopt}, {"abc", std::nullopt}, {" 0.5 ", 0.5},
      {"10", 10.0},       {"-1", -1.0},         {"1KB", std::nullopt},
      // Typed in full width through a Japanese input method.
      {"５", 5.0}, {"１０", 10.0}, {"１．５", 1.5}, {"\u3000２\u3000", 2.0}, {"－１", -1.0},
      {"＋０．２５", 0.25}, {"１ＫＢ", std::nullopt}, {"五", std::nullopt},
  };
  for (const Case& c : cases) {
    FormState form;
    form.size_min = c.text;
    form.size_max = c.text;
    const SearchJobRequest request = make_search_request(form, nullptr);
    EXPECT_EQ(request.size_min, c.bound) << c.text.toStdString();
    EXPECT_EQ(request.size_max, c.bound) << c.text.toStdString();
  }
}

TEST(SearchRequest, RefineListIsACopyOfTheTargetFilesWhenRefineIsOn) {
  Target target;
  target.files = {"/a", "/b"};
  struct Case {
    int refine;
    const RefineTarget* target;
    std::vector<std::string> refine_list;
  };
  const Case cases[] = {
      {1, &target, {"/a", "/b"}},
      {7, &target, {"/a", "/b"}},
      {0, &target, {}},
      {1, nullptr, {}},
  };
  for (const Case& c : cases) {
    FormState form;
    form.refine_search = c.refine;
    const SearchJobRequest request = make_search_request(form, c.target);
    // Any non-zero value switches refine on; 7 behaves like 1.
    EXPECT_EQ(request.refine, c.refine != 0);
    EXPECT_EQ(request.refine_list, c.refine_list);
  }
  FormState form;
  form.refine_search = 1;
  const SearchJobRequest request = make_search_request(form, &target);
  // The target changes after the request was built, to show that the list was copied rather than
  // referenced.
  target.files.push_back("/c");
  EXPECT_EQ(request.refine_list.size(), 2u) << "a later change of the window does not reach the request";
}

}  // namespace
}  // namespace tandrel
