// `tandrel DIR...`: which arguments become folder entries, and what the form keeps.

#include "app/folder_arguments.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tandrel {
namespace {

// The working directory is moved into the sandbox so that relative arguments resolve there. Each
// kept folder comes back absolute and normalised, with its trailing slash or "/." removed.
TEST(FolderArguments, FoldersInOrderUpToFiveOthersIgnoredWithALine) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string root = QFile::encodeName(dir.path()).toStdString();
  // "caf\xe9" is not valid UTF-8 and must pass through byte for byte.
  const std::string names[] = {"a", "b c", "caf\xe9", "d", "e", "f"};
  for (const std::string& name : names) std::filesystem::create_directory(root + "/" + name);
  std::ofstream(root + "/file.txt") << "x";
  const QString previous = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(dir.path()));

  const FolderArguments sorted = sort_folder_arguments(
      {"a/", root + "/file.txt", "./b c", root + "/no such", root + "/caf\xe9", "", root + "/d/.",
       "e", "f"});
  // The old working directory is restored before any ASSERT can end the test early.
  QDir::setCurrent(previous);
  const std::vector<std::string> expected = {root + "/a", root + "/b c", root + "/caf\xe9",
                                             root + "/d", root + "/e"};
  EXPECT_EQ(sorted.folders, expected);
  // Four lines: a plain file, a missing path, the empty argument (nothing after the colon) and
  // "f", the sixth folder, past the limit of five.
  ASSERT_EQ(sorted.ignored_lines.size(), 4u);
  EXPECT_EQ(sorted.ignored_lines[0], "フォルダではないため無視しました: " + root + "/file.txt");
  EXPECT_EQ(sorted.ignored_lines[1], "フォルダではないため無視しました: " + root + "/no such");
  EXPECT_EQ(sorted.ignored_lines[2], "フォルダではないため無視しました: ");
  EXPECT_EQ(sorted.ignored_lines[3], "検索フォルダは 5 つまでのため無視しました: f");
}

TEST(FolderArguments, ReplaceOnlyTheEntriesTheyFill) {
  FormState state;
  // Every entry is filled, so the check can see which ones the arguments overwrite.
  for (int i = 0; i < FOLDER_ENTRY_COUNT; ++i) state.folders[i] = QStringLiteral("/old/%1").arg(i);
  state.keywords[0] = QStringLiteral("kept");
  FolderArguments arguments;
  arguments.folders = {"/new/one", "/new/two"};
  apply_folder_arguments(arguments, state);
  EXPECT_EQ(state.folders[0], QStringLiteral("/new/one"));
  EXPECT_EQ(state.folders[1], QStringLiteral("/new/two"));
  EXPECT_EQ(state.folders[2], QStringLiteral("/old/2"));
  EXPECT_EQ(state.folders[4], QStringLiteral("/old/4"));
  EXPECT_EQ(state.keywords[0], QStringLiteral("kept"));

  // Empty arguments leave every entry as it was.
  apply_folder_arguments(FolderArguments{}, state);
  EXPECT_EQ(state.folders[0], QStringLiteral("/new/one")) << "no arguments change nothing";
}

}  // namespace
}  // namespace tandrel
