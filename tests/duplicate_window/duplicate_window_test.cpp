// The window "重複ファイル" offscreen: the groups it shows, rules and ticks, the one-file-stays
// refusal, trash and move as one batch taken back byte for byte, and the check again before acting.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "core/capabilities.h"
#include "core/task_queue.h"
#include "duplicate_window/duplicate_window.h"
#include "duplicates/dupes_fixture.h"
#include "fileops/trash_command.h"
#include "similar/picture_fingerprint.h"
#include "similar/picture_set.h"
#include "similar/similar_grouping.h"
#include "support/accessible_names.h"
#include "support/scripted_dialogs.h"

namespace tandrel {
namespace {

using testing::DupesFolder;
using testing::pattern_bytes;

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

bool exists(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0;
}

class DuplicateWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
      if (const char* old = std::getenv(name)) saved_.emplace_back(name, old);
      else saved_.emplace_back(name, std::nullopt);
    }
    ::setenv("XDG_CACHE_HOME", folder_.path("cache").c_str(), 1);
    ::setenv("XDG_STATE_HOME", folder_.path("state").c_str(), 1);
    ::mkdir(folder_.path("Trash").c_str(), 0755);
    ::mkdir(folder_.path("Trash/files").c_str(), 0755);
    capabilities().trash_available = true;
    // A trash of the test, shaped as the desktop's (undo takes back only from such a place).
    set_trash_function([this](const std::string& path, QString* reason, TrashedItem* where) {
      const std::string place = folder_.path("Trash/files/") + std::to_string(++trashed_);
      if (::rename(path.c_str(), place.c_str()) != 0) {
        *reason = QStringLiteral("ゴミ箱が受け付けません");
        return false;
      }
      where->file = place;
      return true;
    });
  }
  void TearDown() override {
    delete window_;
    set_trash_function({});
    for (const auto& [name, value] : saved_) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
    process_ui_tasks();
  }

  // Three groups: big (3 copies), mid (2 copies + a hard link), small (2 copies).
  void make_files() {
    big = {folder_.write("keep/big", pattern_bytes(50000, 1)),
           folder_.write("a/big copy", pattern_bytes(50000, 1)),
           folder_.write("b/deeper/big copy", pattern_bytes(50000, 1))};
    mid = {folder_.write("a/mid", pattern_bytes(20000, 2)), folder_.hard_link("a/mid", "b/mid link"),
           folder_.write("keep/mid", pattern_bytes(20000, 2))};
    small = {folder_.write("b/small", pattern_bytes(3000, 3)),
             folder_.write("keep/small", pattern_bytes(3000, 3))};
    folder_.write("a/near big", pattern_bytes(50000, 1, 7));
    folder_.write("b/alone", pattern_bytes(100, 4));
  }

  std::vector<std::string> all_paths() const {
    std::vector<std::string> paths = {big[1], small[0], mid[0], big[0], mid[1], big[2], small[1], mid[2],
                                      folder_.path("a/near big"), folder_.path("b/alone")};
    return paths;
  }

  DuplicateWindow* open(std::vector<std::string> paths) {
    window_ = new DuplicateWindow(std::make_shared<const std::vector<std::string>>(std::move(paths)));
    window_->resize(1200, 680);
    wait_until_filled();
    return window_;
  }

  void wait_until_filled() {
    // Bounded only so that a fault ends the test; nothing here measures time.
    for (int turn = 0; turn < 60000 && !window_->filled(); ++turn) {
      process_ui_tasks();
      QCoreApplication::processEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(window_->filled());
    process_ui_tasks();
  }

  // The paths of each group as the window lists them.
  std::vector<std::vector<std::string>> shown_groups() const {
    std::vector<std::vector<std::string>> groups;
    for (const FileGroup& group : window_->selection().groups()) {
      groups.emplace_back();
      for (const GroupMember& member : group.members) groups.back().push_back(member.path);
    }
    return groups;
  }

  std::vector<std::vector<bool>> ticks() const {
    std::vector<std::vector<bool>> all;
    const GroupSelection& selection = window_->selection();
    for (std::size_t g = 0; g < selection.groups().size(); ++g) {
      all.emplace_back();
      for (std::size_t m = 0; m < selection.groups()[g].members.size(); ++m)
        all.back().push_back(selection.ticked(g, m));
    }
    return all;
  }

  void choose_rule(KeepRule rule) {
    QComboBox* box = window_->rule_box();
    box->setCurrentIndex(box->findData(int(rule)));
    window_->apply_selected_rule();
  }

  DupesFolder folder_;
  testing::ScriptedDialogs dialogs_;
  DuplicateWindow* window_ = nullptr;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
  int trashed_ = 0;
  std::vector<std::string> big, mid, small;
};

TEST_F(DuplicateWindowTest, ShowsProvenGroupsLargestWasteFirstWithHardLinksMarked) {
  make_files();
  open(all_paths());
  EXPECT_EQ(window_->windowTitle(), QStringLiteral("重複ファイル"));
  EXPECT_EQ(shown_groups(), (std::vector<std::vector<std::string>>{
                                {big[1], big[0], big[2]}, {mid[0], mid[1], mid[2]}, {small[0], small[1]}}));
  QTreeWidget* tree = window_->tree();
  ASSERT_EQ(tree->topLevelItemCount(), 3);
  EXPECT_TRUE(tree->topLevelItem(0)->text(0).startsWith(QStringLiteral("グループ 1 — 48.8 KB × 3 件 (無駄 97.7 KB)")))
      << tree->topLevelItem(0)->text(0).toStdString();
  EXPECT_EQ(tree->topLevelItem(1)->child(0)->text(2), QStringLiteral("ハードリンク"));
  EXPECT_EQ(tree->topLevelItem(1)->child(1)->text(2), QStringLiteral("ハードリンク"));
  EXPECT_EQ(tree->topLevelItem(1)->child(2)->text(2), QString());
  EXPECT_EQ(tree->topLevelItem(0)->child(0)->text(0), QString::fromStdString(big[1]));
  EXPECT_EQ(window_->status_text(), QStringLiteral("グループ: 3  ファイル: 8  チェック済み: 0 件 (0 B)"));
  EXPECT_TRUE(window_->tree()->accessibleName().size() > 0);
}

TEST_F(DuplicateWindowTest, EmptyFilesOnlyWithTheirBoxTicked) {
  const std::string e1 = folder_.write("e1", ""), e2 = folder_.write("e2", "");
  open({e1, e2});
  EXPECT_TRUE(shown_groups().empty());
  window_->include_empty_box()->setChecked(true);  // checks again
  wait_until_filled();
  EXPECT_EQ(shown_groups(), (std::vector<std::vector<std::string>>{{e1, e2}}));
}

TEST_F(DuplicateWindowTest, EachRuleKeepsOneFileAndNeverTicksAHardLink) {
  make_files();
  // Modification times: big[2] newest, big[1] oldest.
  const auto set_mtime = [](const std::string& path, long seconds) {
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
  };
  set_mtime(big[0], 2000);
  set_mtime(big[1], 1000);
  set_mtime(big[2], 3000);
  set_mtime(mid[0], 5000);
  set_mtime(mid[2], 4000);
  set_mtime(small[0], 6000);
  set_mtime(small[1], 7000);
  open(all_paths());
  struct Case {
    KeepRule rule;
    std::vector<std::vector<bool>> ticks;
  };
  // Groups: {big copy (a), big (keep), big copy (b/deeper)}, {mid, mid link, keep/mid},
  // {b/small, keep/small}.
  const Case cases[] = {
      {KeepRule::Newest, {{true, true, false}, {false, false, true}, {true, false}}},
      {KeepRule::Oldest, {{false, true, true}, {false, false, false}, {false, true}}},
      {KeepRule::ShortestPath, {{true, false, true}, {false, false, true}, {false, true}}},
      {KeepRule::FirstInList, {{false, true, true}, {false, false, true}, {false, true}}},
      {KeepRule::InKeepFolder, {{true, false, true}, {false, false, false}, {true, false}}},
  };
  dialogs_.path_answers = {QString::fromStdString(folder_.path("keep"))};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.rule));
    choose_rule(c.rule);
    EXPECT_EQ(ticks(), c.ticks);
  }
  EXPECT_EQ(window_->keep_folder(), folder_.path("keep"));
  // Every group keeps a file, so the refusal never shows.
  for (const auto& call : dialogs_.calls) EXPECT_NE(call.kind, QStringLiteral("warning"));
  EXPECT_EQ(window_->status_text(), QStringLiteral("グループ: 3  ファイル: 8  チェック済み: 3 件 (100.6 KB)"));
}

TEST_F(DuplicateWindowTest, TickingAWholeGroupByHandIsRefusedNamingTheGroup) {
  make_files();
  open(all_paths());
  QTreeWidgetItem* small_group = window_->tree()->topLevelItem(2);
  small_group->child(0)->setCheckState(0, Qt::Checked);
  small_group->child(1)->setCheckState(0, Qt::Checked);
  ASSERT_FALSE(dialogs_.calls.empty());
  EXPECT_EQ(dialogs_.calls.back().kind, QStringLiteral("warning"));
  EXPECT_TRUE(dialogs_.calls.back().text.startsWith(QStringLiteral("グループ 3 (small ほか)")))
      << dialogs_.calls.back().text.toStdString();
  EXPECT_EQ(small_group->child(1)->checkState(0), Qt::Unchecked);
  EXPECT_EQ(ticks()[2], (std::vector<bool>{true, false}));

  // A whole group ticked some other way is refused at the action, and nothing is touched.
  window_->selection().set_ticked(2, 1, true);
  const std::size_t calls = dialogs_.calls.size();
  window_->trash_ticked();
  ASSERT_EQ(dialogs_.calls.size(), calls + 1);
  EXPECT_EQ(dialogs_.calls.back().kind, QStringLiteral("warning"));
  EXPECT_TRUE(dialogs_.calls.back().text.contains(QStringLiteral("グループ 3")));
  EXPECT_TRUE(exists(small[0]) && exists(small[1]));
}

TEST_F(DuplicateWindowTest, TrashAndMoveAreOneBatchEachAndComeBackByteForByte) {
  make_files();
  const std::string big_bytes = read_all(big[0]), small_bytes = read_all(small[0]),
                    mid_bytes = read_all(mid[0]);
  open(all_paths());
  choose_rule(KeepRule::FirstInList);

  dialogs_.yes_no_answers = {true};
  window_->trash_ticked();
  EXPECT_EQ(dialogs_.calls.back().text, QStringLiteral("処理が完了しました。\n成功: 4件, 失敗: 0件"));
  for (const std::string& gone : {big[0], big[2], mid[2], small[1]}) EXPECT_FALSE(exists(gone)) << gone;
  EXPECT_TRUE(exists(big[1]) && exists(mid[0]) && exists(mid[1]) && exists(small[0]));
  // Groups left with one stored file leave the list (the hard links of one file are one).
  EXPECT_TRUE(shown_groups().empty());

  dialogs_.yes_no_answers = {true};
  window_->undo_last_batch();
  EXPECT_TRUE(dialogs_.calls.back().text.contains(QStringLiteral("元に戻しました")))
      << dialogs_.calls.back().text.toStdString();
  wait_until_filled();
  EXPECT_EQ(read_all(big[0]), big_bytes);
  EXPECT_EQ(read_all(big[2]), big_bytes);
  EXPECT_EQ(read_all(small[1]), small_bytes);
  EXPECT_EQ(read_all(mid[2]), mid_bytes);
  EXPECT_EQ(shown_groups().size(), 3u);

  // Move: the ticked files go into a folder the user picks, and come back.
  const std::string target = folder_.path("moved");
  ::mkdir(target.c_str(), 0755);
  choose_rule(KeepRule::FirstInList);
  dialogs_.path_answers = {QString::fromStdString(target)};
  dialogs_.yes_no_answers = {true};
  window_->move_ticked();
  EXPECT_FALSE(exists(big[0]));
  EXPECT_EQ(read_all(target + "/big"), big_bytes);
  EXPECT_EQ(read_all(target + "/mid"), mid_bytes);
  EXPECT_TRUE(shown_groups().empty());
  dialogs_.yes_no_answers = {true};
  window_->undo_last_batch();
  wait_until_filled();
  EXPECT_EQ(read_all(big[0]), big_bytes);
  EXPECT_FALSE(exists(target + "/big"));
  EXPECT_EQ(shown_groups().size(), 3u);
}

TEST_F(DuplicateWindowTest, AGroupChangedSinceTheCheckIsSkippedAndReported) {
  make_files();
  open(all_paths());
  choose_rule(KeepRule::FirstInList);
  // The kept file of the big group gets new bytes of the same size after the check.
  testing::wait_for_clock_past(big[1]);
  std::ofstream(big[1], std::ios::binary | std::ios::trunc) << pattern_bytes(50000, 9);
  dialogs_.yes_no_answers = {true};
  window_->trash_ticked();
  EXPECT_EQ(dialogs_.calls.back().text,
            QStringLiteral("処理が完了しました。\n成功: 2件, 失敗: 0件\n変更があったためスキップしたグループ: 1"));
  EXPECT_TRUE(exists(big[0]));
  EXPECT_TRUE(exists(big[2]));
  EXPECT_FALSE(exists(mid[2]));
  EXPECT_FALSE(exists(small[1]));
  // The changed file leaves its group, whose two copies stay unticked; the others leave the list.
  EXPECT_EQ(shown_groups(), (std::vector<std::vector<std::string>>{{big[0], big[2]}}));
  EXPECT_EQ(ticks(), (std::vector<std::vector<bool>>{{false, false}}));
}


// Pictures for the similar mode: a source with a half-size PNG and a JPEG copy, another source
// with a double-size copy, a lone picture, a damaged PNG and a text file.
class SimilarModeTest : public DuplicateWindowTest {
 protected:
  void make_pictures() {
    std::filesystem::create_directories(folder_.path("pics/a"));
    std::filesystem::create_directories(folder_.path("pics/b"));
    const QImage zero = testing::source_picture(0), three = testing::source_picture(3);
    zero_ = {testing::save_picture(zero, folder_.path("pics/a/zero"), "png"),
             testing::save_picture(testing::variant_picture(zero, testing::Variant::Half).first,
                                   folder_.path("pics/b/zero half"), "png"),
             testing::save_picture(zero, folder_.path("pics/b/zero"), "jpg")};
    three_ = {testing::save_picture(three, folder_.path("pics/a/three"), "png"),
              testing::save_picture(testing::variant_picture(three, testing::Variant::Double).first,
                                    folder_.path("pics/b/three double"), "png")};
    lone_ = testing::save_picture(testing::source_picture(6), folder_.path("pics/a/six"), "png");
    broken_ = folder_.write("pics/b/broken.png", "\x89PNG\r\n\x1a\n not the rest");
    text_ = folder_.write("pics/a/notes.txt", "not a picture");
  }
  std::vector<std::string> picture_paths() const {
    std::vector<std::string> paths = zero_;
    paths.insert(paths.end(), three_.begin(), three_.end());
    paths.insert(paths.end(), {lone_, broken_, text_});
    return paths;
  }
  void switch_to_similar() {
    window_->similar_button()->setChecked(true);
    wait_until_filled();
  }
  std::vector<std::string> zero_, three_;
  std::string lone_, broken_, text_;
};

TEST_F(SimilarModeTest, GroupsMostFilesFirstShowsPictureDetailsAndListsTheUndecodable) {
  make_pictures();
  open(picture_paths());
  EXPECT_EQ(window_->rule_box()->findData(int(KeepRule::MostPixels)), -1) << "identical mode";
  switch_to_similar();
  EXPECT_EQ(window_->mode(), DuplicateMode::Similar);
  EXPECT_EQ(shown_groups(), (std::vector<std::vector<std::string>>{
                                {zero_[0], zero_[1], zero_[2]}, {three_[0], three_[1]}}));
  QTreeWidget* tree = window_->tree();
  ASSERT_EQ(tree->topLevelItemCount(), 2);
  EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("グループ 1 — 3 件 — 似た画像 (似ている)"));
  const QTreeWidgetItem* half = tree->topLevelItem(0)->child(1);
  EXPECT_EQ(half->text(0), QString::fromStdString(zero_[1]));
  EXPECT_EQ(half->text(2), QStringLiteral("240×180"));
  EXPECT_EQ(half->text(4), QStringLiteral("PNG"));
  EXPECT_EQ(tree->topLevelItem(0)->child(2)->text(2), QStringLiteral("480×360"));
  EXPECT_EQ(tree->topLevelItem(0)->child(2)->text(4), QStringLiteral("JPEG"));
  EXPECT_EQ(tree->topLevelItem(1)->child(1)->text(2), QStringLiteral("960×720"));
  EXPECT_FALSE(tree->topLevelItem(0)->child(0)->text(3).isEmpty());
  // The small picture of a row in view arrives from the thumbnail engine.
  for (int turn = 0; turn < 3000 && tree->topLevelItem(0)->child(0)->icon(0).isNull(); ++turn) {
    process_ui_tasks();
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_FALSE(tree->topLevelItem(0)->child(0)->icon(0).isNull());
  // Choosing a group shows its pictures side by side in the preview.
  window_->resize(1280, 658);
  tree->setCurrentItem(tree->topLevelItem(0));
  for (int turn = 0; turn < 3000 && window_->preview()->pixmap().isNull(); ++turn) {
    process_ui_tasks();
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_FALSE(window_->preview()->pixmap().isNull());
  // The damaged picture is listed, never grouped; the text file is no picture at all.
  ASSERT_EQ(window_->undecodable().size(), 1u);
  EXPECT_EQ(window_->undecodable()[0].path, broken_);
  EXPECT_TRUE(window_->status_text().contains(QStringLiteral("画像として扱えないファイル: 1 件")))
      << window_->status_text().toStdString();
  EXPECT_GE(window_->rule_box()->findData(int(KeepRule::MostPixels)), 0);
  EXPECT_GE(window_->rule_box()->findData(int(KeepRule::LargestFile)), 0);
  // Back to identical content: the picture rules leave the drop-down, no group of copies here.
  window_->identical_button()->setChecked(true);
  wait_until_filled();
  EXPECT_TRUE(shown_groups().empty());
  EXPECT_EQ(window_->rule_box()->findData(int(KeepRule::MostPixels)), -1);
}

// The level regroups the fingerprints of the check; nothing is decoded again. A cropped copy is
// made that matches its source at the loosest level only.
TEST_F(SimilarModeTest, TheModeSwitchAndTheLevelRegroupWithoutDecodingAgain) {
  make_pictures();
  const std::vector<SimilarityLevel>& levels = similarity_levels();
  const QImage source = testing::source_picture(1);
  const std::string base = testing::save_picture(source, folder_.path("pics/a/one"), "png");
  const PictureFingerprint base_print = fingerprint_picture_file(base).fingerprint;
  std::string loose_copy;
  for (int percent = 4; percent <= 40 && loose_copy.empty(); percent += 2) {
    const int dx = source.width() * percent / 200, dy = source.height() * percent / 200;
    const std::string candidate = testing::save_picture(
        source.copy(dx, dy, source.width() - 2 * dx, source.height() - 2 * dy),
        folder_.path("pics/b/one cropped " + std::to_string(percent)), "png");
    const PictureFingerprint print = fingerprint_picture_file(candidate).fingerprint;
    if (!fingerprints_match(base_print, print, levels.front().threshold) &&
        fingerprints_match(base_print, print, levels.back().threshold))
      loose_copy = candidate;
    else
      std::filesystem::remove(candidate);
  }
  ASSERT_FALSE(loose_copy.empty()) << "no crop lies between the strictest and the loosest level";
  std::vector<std::string> paths = picture_paths();
  paths.insert(paths.end(), {base, loose_copy});
  open(paths);
  switch_to_similar();
  EXPECT_EQ(window_->picture_checks(), 1);
  const auto holds_pair = [&] {
    for (const auto& group : shown_groups())
      if (std::find(group.begin(), group.end(), base) != group.end())
        return std::find(group.begin(), group.end(), loose_copy) != group.end();
    return false;
  };
  // The files change after the check: a new decode would see other pictures.
  std::ofstream(zero_[1], std::ios::binary | std::ios::trunc) << "no longer a picture";
  window_->level_box()->setCurrentIndex(int(levels.size()) - 1);
  wait_until_filled();
  EXPECT_TRUE(holds_pair());
  EXPECT_TRUE(window_->tree()->topLevelItem(0)->text(0).endsWith(QStringLiteral("(ゆるい)")));
  bool half_grouped = false;
  for (const auto& group : shown_groups())
    half_grouped = half_grouped || std::find(group.begin(), group.end(), zero_[1]) != group.end();
  EXPECT_TRUE(half_grouped) << "the half-size copy is grouped by its fingerprint, not read again";
  window_->level_box()->setCurrentIndex(0);
  wait_until_filled();
  EXPECT_FALSE(holds_pair());
  EXPECT_TRUE(window_->tree()->topLevelItem(0)->text(0).endsWith(QStringLiteral("(ほぼ同一)")));
  // Away to identical content and back: the same fingerprints, the level kept.
  window_->identical_button()->setChecked(true);
  wait_until_filled();
  switch_to_similar();
  EXPECT_EQ(window_->level_box()->currentIndex(), 0);
  EXPECT_FALSE(holds_pair());
  EXPECT_EQ(window_->picture_checks(), 1);
}

TEST_F(SimilarModeTest, EachPictureRuleKeepsItsFile) {
  make_pictures();
  open(picture_paths());
  switch_to_similar();
  // Groups: {a/zero.png 480x360, b/zero half.png 240x180, b/zero.jpg 480x360},
  // {a/three.png 480x360, b/three double.png 960x720}.
  // All but the largest file, the earlier one on a tie.
  const auto all_but_largest = [](const std::vector<std::string>& group) {
    std::size_t kept = 0;
    for (std::size_t i = 1; i < group.size(); ++i)
      if (std::filesystem::file_size(group[i]) > std::filesystem::file_size(group[kept])) kept = i;
    std::vector<bool> ticks(group.size(), true);
    ticks[kept] = false;
    return ticks;
  };
  struct Case {
    KeepRule rule;
    std::vector<std::vector<bool>> ticks;
  };
  const Case cases[] = {
      {KeepRule::MostPixels, {{false, true, true}, {true, false}}},
      {KeepRule::LargestFile, {all_but_largest(zero_), all_but_largest(three_)}},
      {KeepRule::FirstInList, {{false, true, true}, {false, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.rule));
    choose_rule(c.rule);
    EXPECT_EQ(ticks(), c.ticks);
  }
  for (const auto& call : dialogs_.calls) EXPECT_NE(call.kind, QStringLiteral("warning"));
}

TEST_F(SimilarModeTest, OneFileStaysByRuleAndByHand) {
  make_pictures();
  open(picture_paths());
  switch_to_similar();
  choose_rule(KeepRule::MostPixels);
  // By hand: ticking the file the rule kept would leave the group empty.
  QTreeWidgetItem* three = window_->tree()->topLevelItem(1);
  three->child(1)->setCheckState(0, Qt::Checked);
  ASSERT_FALSE(dialogs_.calls.empty());
  EXPECT_EQ(dialogs_.calls.back().kind, QStringLiteral("warning"));
  EXPECT_TRUE(dialogs_.calls.back().text.startsWith(QStringLiteral("グループ 2 (three.png ほか)")))
      << dialogs_.calls.back().text.toStdString();
  EXPECT_EQ(three->child(1)->checkState(0), Qt::Unchecked);
  // Ticked some other way, the action refuses and touches nothing.
  window_->selection().set_ticked(0, 0, true);
  const std::size_t calls = dialogs_.calls.size();
  window_->trash_ticked();
  ASSERT_EQ(dialogs_.calls.size(), calls + 1);
  EXPECT_TRUE(dialogs_.calls.back().text.contains(QStringLiteral("グループ 1")));
  for (const std::string& path : zero_) EXPECT_TRUE(exists(path)) << path;
}

TEST_F(SimilarModeTest, TrashComesBackByteForByteThroughTheJournal) {
  make_pictures();
  std::vector<std::string> bytes;
  for (const std::string& path : picture_paths()) bytes.push_back(read_all(path));
  open(picture_paths());
  switch_to_similar();
  choose_rule(KeepRule::MostPixels);
  dialogs_.yes_no_answers = {true};
  window_->trash_ticked();
  EXPECT_EQ(dialogs_.calls.back().text, QStringLiteral("処理が完了しました。\n成功: 3件, 失敗: 0件"));
  EXPECT_FALSE(exists(zero_[1]) || exists(zero_[2]) || exists(three_[0]));
  EXPECT_TRUE(shown_groups().empty());
  dialogs_.yes_no_answers = {true};
  window_->undo_last_batch();
  wait_until_filled();
  const std::vector<std::string> paths = picture_paths();
  for (std::size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(read_all(paths[i]), bytes[i]) << paths[i];
  EXPECT_EQ(shown_groups().size(), 2u);
  EXPECT_EQ(window_->mode(), DuplicateMode::Similar);
}

// Similar pictures are not copies of each other: before acting, each file of a group with a tick
// must be as it was fingerprinted, or the group is skipped.
TEST_F(SimilarModeTest, AGroupWhoseFileChangedSinceTheCheckIsSkipped) {
  make_pictures();
  open(picture_paths());
  switch_to_similar();
  choose_rule(KeepRule::MostPixels);
  // The kept picture of the first group is touched after the check (same bytes, new times).
  testing::wait_for_clock_past(zero_[0]);
  const timespec now[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
  ::utimensat(AT_FDCWD, zero_[0].c_str(), now, 0);
  dialogs_.yes_no_answers = {true};
  window_->trash_ticked();
  EXPECT_EQ(dialogs_.calls.back().text,
            QStringLiteral("処理が完了しました。\n成功: 1件, 失敗: 0件\n変更があったためスキップしたグループ: 1"));
  for (const std::string& path : zero_) EXPECT_TRUE(exists(path)) << path;
  EXPECT_FALSE(exists(three_[0]));
}

// Every control is named for a screen reader and reached with Tab, in the order they stand.
TEST_F(SimilarModeTest, EveryControlIsNamedAndOnTheTabPath) {
  make_pictures();
  open(picture_paths());
  EXPECT_EQ(testing::unnamed_controls(window_).join(QStringLiteral(", ")).toStdString(), "");
  switch_to_similar();
  EXPECT_EQ(testing::unnamed_controls(window_).join(QStringLiteral(", ")).toStdString(), "");
  std::vector<QWidget*> controls;
  for (QWidget* child : window_->findChildren<QWidget*>())
    if ((qobject_cast<QAbstractButton*>(child) || qobject_cast<QComboBox*>(child) ||
         qobject_cast<QTreeWidget*>(child)) && child->isEnabled())
      controls.push_back(child);
  ASSERT_GE(controls.size(), 10u);
  std::vector<QWidget*> reached;
  QWidget* at = window_->include_empty_box();
  for (int step = 0; step < 64; ++step, at = at->nextInFocusChain())
    if (std::find(controls.begin(), controls.end(), at) != controls.end() &&
        std::find(reached.begin(), reached.end(), at) == reached.end() &&
        (at->focusPolicy() & Qt::TabFocus))
      reached.push_back(at);
  for (QWidget* control : controls)
    EXPECT_NE(std::find(reached.begin(), reached.end(), control), reached.end())
        << control->metaObject()->className() << " " << control->accessibleName().toStdString();
}

// On a laptop screen (1280x720 less a panel) the window and all of its controls fit.
TEST_F(SimilarModeTest, FitsALaptopScreenInBothModes) {
  make_pictures();
  open(picture_paths());
  for (const bool similar : {false, true}) {
    SCOPED_TRACE(similar);
    if (similar) switch_to_similar();
    EXPECT_LE(window_->minimumSizeHint().width(), 1280);
    EXPECT_LE(window_->minimumSizeHint().height(), 658);
    window_->resize(1280, 658);
    window_->show();
    QApplication::processEvents();
    for (QWidget* child : window_->findChildren<QWidget*>()) {
      if (!child->isVisible() || child->parentWidget() != window_) continue;
      const QRect box(child->mapTo(window_, QPoint(0, 0)), child->size());
      EXPECT_TRUE(window_->rect().contains(box)) << child->metaObject()->className();
    }
    for (QPushButton* button : window_->findChildren<QPushButton*>())
      EXPECT_GE(button->width(), button->minimumSizeHint().width()) << button->text().toStdString();
    // A look at the window under a real display: TANDREL_SCREENSHOT_DIR=... xvfb-run.
    if (const char* dir = std::getenv("TANDREL_SCREENSHOT_DIR")) {
      if (similar) window_->tree()->setCurrentItem(window_->tree()->topLevelItem(0));
      for (int turn = 0; turn < 500 && !(similar && !window_->tree()->topLevelItem(0)->child(0)->icon(0).isNull() &&
                                         !window_->preview()->pixmap().isNull());
           ++turn) {
        process_ui_tasks();
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      window_->grab().save(QString::fromUtf8(dir) + (similar ? "/duplicates-similar.png" : "/duplicates-identical.png"));
    }
  }
}

// Small pictures are asked for near the view only: a long list costs what a screenful costs.
TEST_F(DuplicateWindowTest, ThumbnailsAreAskedForTheRowsNearTheViewOnly) {
  std::vector<std::string> paths;
  for (int g = 0; g < 400; ++g)
    for (int copy = 0; copy < 2; ++copy)
      paths.push_back(folder_.write("many/" + std::to_string(g) + "-" + std::to_string(copy),
                                    pattern_bytes(100 + std::size_t(g), unsigned(g))));
  open(paths);
  window_->resize(1280, 658);
  window_->show();
  QApplication::processEvents();
  for (int turn = 0; turn < 20; ++turn) {
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const std::size_t first = window_->thumbnails_requested();
  EXPECT_GT(first, 0u);
  EXPECT_LT(first, 200u);
  // Scrolled to the end, the rows there are asked for too.
  window_->tree()->scrollToBottom();
  for (int turn = 0; turn < 20; ++turn) {
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_GT(window_->thumbnails_requested(), first);
  EXPECT_LT(window_->thumbnails_requested(), 400u);
}

}  // namespace
}  // namespace tandrel
