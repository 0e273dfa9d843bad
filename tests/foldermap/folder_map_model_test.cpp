// The folder-map model: parents, lexical normalisation, hit counts, related folders, their order,
// roots, children and labels.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foldermap/folder_map_model.h"
#include "platform/qt_printers.h"

namespace tandrel {
namespace {

// Turns indices from roots() or children() into folder names through sorted_flds(), keeping their
// order, so expectations read as paths rather than positions.
std::vector<std::string> folders_of(const FolderMapModel& model, std::span<const std::size_t> indices) {
  std::vector<std::string> folders;
  for (std::size_t i : indices) folders.push_back(model.sorted_flds()[i]);
  return folders;
}

TEST(FolderMapPaths, ParentAndNormalisation) {
  struct Case {
    const char* path;
    const char* parent;
  };
  // parent_path works on the text alone. It drops the last component and the run of slashes before
  // it ("/a//b" gives "/a"), ignores one trailing slash ("a/b/" gives "a/b"), keeps a leading run
  // of slashes as the root ("//a" gives "//", "///" stays), and gives "" for a single relative
  // name.
  const Case parents[] = {
      {"/a/b", "/a"}, {"/a", "/"},     {"/", "/"},      {"a", ""},        {"", ""},
      {"a/b/", "a/b"}, {"/a//b", "/a"}, {"//a", "//"}, {"a//b/c.txt", "a//b"}, {"///", "///"},
  };
  for (const auto& c : parents) EXPECT_EQ(parent_path(c.path), c.parent) << c.path;

  struct Normal {
    const char* path;
    const char* folder;
  };
  // normalize_folder folds repeated slashes and "." parts, and lets ".." cancel the name before
  // it. It drops ".." at an absolute root ("/../a" gives "/a") but keeps it in front of a relative
  // path ("a/../../b" gives "../b"), and a path that cancels to nothing becomes ".".
  const Normal normals[] = {
      {"", "."},          {".", "."},          {"./", "."},           {"/", "/"},
      {"//", "/"},        {"/a//b/./c/", "/a/b/c"},                  {"/a/b/../c", "/a/c"},
      {"/..", "/"},       {"/../a", "/a"},     {"a/..", "."},         {"../x", "../x"},
      {"a/../../b", "../b"}, {"./a/./b", "a/b"}, {"../../", "../.."},   {"a/b/../../..", ".."},
  };
  for (const auto& c : normals) EXPECT_EQ(normalize_folder(c.path), c.folder) << c.path;

  // folder_of_hit normalises the hit's folder, so unlike parent_path it puts "//f.txt" in "/" and
  // a bare file name in ".".
  const Normal hits[] = {
      {"f.txt", "."},        {"/f.txt", "/"},        {"/a//b///f.txt", "/a/b"},
      {"./f.txt", "."},      {"a/../f.txt", "."},    {"../f.txt", ".."},
      {"/x/./y/../f", "/x"}, {"//f.txt", "/"},
  };
  for (const auto& c : hits) EXPECT_EQ(folder_of_hit(c.path), c.folder) << c.path;
}

TEST(FolderMapModel, AnAbsoluteTreeStartsAtTheRoot) {
  const FolderMapModel model({"/Users/a/Docs/one.txt"});
  // Every ancestor up to "/" is added even though only the deepest folder holds a hit.
  EXPECT_EQ(model.sorted_flds(),
            (std::vector<std::string>{"/", "/Users", "/Users/a", "/Users/a/Docs"}));
  EXPECT_EQ(folders_of(model, model.roots()), std::vector<std::string>{"/"});
  EXPECT_EQ(folders_of(model, model.children(model.index_of("/Users"))),
            std::vector<std::string>{"/Users/a"});
  EXPECT_EQ(model.label(model.index_of("/")), "/");
  EXPECT_EQ(model.label(model.index_of("/Users")), "Users");
  EXPECT_EQ(model.label(model.index_of("/Users/a")), "a");
  // Only a folder with hits gets the second line with its count; the others show their last name
  // alone, and "/" shows itself.
  EXPECT_EQ(model.label(model.index_of("/Users/a/Docs")), "Docs\n(1件)");
  EXPECT_EQ(model.direct_hits("/Users/a"), 0u);
  EXPECT_EQ(model.parent(model.index_of("/")), FolderMapModel::NO_FOLDER);
}

TEST(FolderMapModel, CountsOnlyHitsDirectlyInAFolder) {
  // Once normalised, "/p//a3.txt" counts for "/p" and "/p/./q/b2.txt" for "/p/q"; hits in "/p/q"
  // do not add to "/p", and "/" stays at zero.
  const FolderMapModel model(
      {"/p/a1.txt", "/p/a2.txt", "/p//a3.txt", "/p/q/b1.txt", "/p/./q/b2.txt"});
  EXPECT_EQ(model.direct_hits("/p"), 3u);
  EXPECT_EQ(model.direct_hits("/p/q"), 2u);
  EXPECT_EQ(model.direct_hits("/"), 0u);
  EXPECT_EQ(model.label(model.index_of("/p")), "p\n(3件)");
  EXPECT_EQ(model.label(model.index_of("/p/q")), "q\n(2件)");
}

TEST(FolderMapModel, AHitInTheRootHighlightsTheRoot) {
  const FolderMapModel model({"/boot.img"});
  // The hit's folder is the root itself, so the model holds that single folder with no children.
  EXPECT_EQ(model.sorted_flds(), std::vector<std::string>{"/"});
  EXPECT_EQ(model.label(0), "/\n(1件)");
  EXPECT_EQ(folders_of(model, model.roots()), std::vector<std::string>{"/"});
  EXPECT_TRUE(model.children(0).empty());
}

TEST(FolderMapModel, FolderOrderBySeparatorsThenCodePoints) {
  const FolderMapModel model({"/b/x.txt", "/a/deep/x.txt", "/B/x.txt", "/a/x.txt", "/é/x.txt",
                              "/Z/x.txt"});
  // Depth comes first, then byte order, which in UTF-8 matches code point order: "B" and "Z" sort
  // before "a", and "é" comes last because its leading byte is above ASCII; "/a/deep" has two
  // separators, so it follows every one-separator folder.
  EXPECT_EQ(model.sorted_flds(), (std::vector<std::string>{"/", "/B", "/Z", "/a", "/b", "/é",
                                                           "/a/deep"}));
  EXPECT_EQ(folders_of(model, model.children(model.index_of("/"))),
            (std::vector<std::string>{"/B", "/Z", "/a", "/b", "/é"}));
}

TEST(FolderMapModel, RelativeHitsEndAtTheWorkingFolder) {
  const FolderMapModel model(
      {"x.txt", "a/y.txt", "./a/../a//z.txt", "../up/w.txt", "/abs/v.txt"});
  // Relative and absolute trees share one list: "", ".", ".." and "a" have no separator, while
  // "../up", "/" and "/abs" have one, and "../up" sorts before "/" by its first byte.
  EXPECT_EQ(model.sorted_flds(),
            (std::vector<std::string>{"", ".", "..", "a", "../up", "/", "/abs"}));
  // "" roots the relative tree, with ".", ".." and "a" hanging under it, while "/" roots the
  // absolute one.
  EXPECT_EQ(folders_of(model, model.roots()), (std::vector<std::string>{"", "/"}));
  EXPECT_EQ(folders_of(model, model.children(model.index_of(""))),
            (std::vector<std::string>{".", "..", "a"}));
  EXPECT_EQ(folders_of(model, model.children(model.index_of(".."))),
            std::vector<std::string>{"../up"});
  // "a/y.txt" and "./a/../a//z.txt" both normalise to "a".
  EXPECT_EQ(model.direct_hits("a"), 2u);
  // The empty folder is where relative paths end: shown and opened as the working folder.
  EXPECT_EQ(model.label(model.index_of("")), ".");
  EXPECT_EQ(model.open_path(model.index_of("")), ".");
  EXPECT_EQ(model.label(model.index_of(".")), ".\n(1件)");
  // ".." holds no hit itself, so its label has no count.
  EXPECT_EQ(model.label(model.index_of("..")), "..");
  EXPECT_EQ(model.label(model.index_of("../up")), "up\n(1件)");
  EXPECT_EQ(model.open_path(model.index_of("../up")), "../up");
}

TEST(FolderMapModel, NamesThatAreNotUtf8StayBytesForOpening) {
  // The trailing byte makes this name invalid UTF-8; the model must keep it byte for byte for
  // opening while its label still renders.
  const std::string folder = "/data/caf\xE9";
  const FolderMapModel model({folder + "/f.jpg", "/data/\xE6\x97\xA5\xE6\x9C\xAC/g.jpg"});
  const std::size_t latin = model.index_of(folder);
  ASSERT_NE(latin, FolderMapModel::NO_FOLDER);
  EXPECT_EQ(model.open_path(latin), folder);
  const QString label = model.label(latin);
  // Only the readable prefix and the name-plus-count line structure are checked, not how the odd
  // byte is shown.
  EXPECT_TRUE(label.startsWith("caf")) << label.toStdString();
  EXPECT_EQ(label.count('\n'), 1);
  EXPECT_EQ(model.label(model.index_of("/data/\xE6\x97\xA5\xE6\x9C\xAC")), "日本\n(1件)");
}

TEST(FolderMapModel, AnEmptyListHasNoFolders) {
  const FolderMapModel model({});
  EXPECT_TRUE(model.empty());
  EXPECT_TRUE(model.roots().empty());
  EXPECT_EQ(model.index_of("/"), FolderMapModel::NO_FOLDER);
}

TEST(FolderMapModel, ManyFoldersShareTheirAncestors) {
  std::vector<std::string> hits;
  // i % 1000 sends hits i and i + 1000 to the same folder, so there are 1000 folders of two hits
  // each; with "/data" and "/" that gives 1002.
  for (int i = 0; i < 2000; ++i) hits.push_back("/data/d" + std::to_string(i % 1000) + "/f" + std::to_string(i));
  const FolderMapModel model(hits);
  EXPECT_EQ(model.size(), 1002u);
  EXPECT_EQ(model.children(model.index_of("/data")).size(), 1000u);
  EXPECT_EQ(model.direct_hits("/data/d7"), 2u);
}

}  // namespace
}  // namespace tandrel
