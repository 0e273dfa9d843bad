#pragma once
// The window "重複ファイル": groups of files that a check found alike, with a tick per file,
// selection rules, and trash and move of the ticked files as one batch that can be undone.
// The check runs on a worker that reaches this window only through posted tasks; the window
// keeps the groups and ticks in a widget-free GroupSelection. Main thread.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "duplicates/group_selection.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace tandrel {

class PreviewDescriptionView;

struct DuplicateReport;

class DuplicateWindow final : public QWidget {
  Q_OBJECT

 public:
  // Starts checking `paths` at once.
  DuplicateWindow(std::shared_ptr<const std::vector<std::string>> paths, QWidget* parent = nullptr);
  ~DuplicateWindow() override;

  void start_check();
  void stop_check();
  bool checking() const { return checking_; }
  // True once the last result is fully in the list.
  bool filled() const { return !checking_ && fill_next_ >= selection_.groups().size(); }

  void apply_selected_rule();
  void choose_keep_folder();
  void trash_ticked();
  void move_ticked();
  void undo_last_batch();

  GroupSelection& selection() { return selection_; }
  QTreeWidget* tree() const { return tree_; }
  QComboBox* rule_box() const { return rule_box_; }
  QCheckBox* include_empty_box() const { return include_empty_; }
  QLabel* preview() const { return preview_; }
  PreviewDescriptionView* preview_description() const { return preview_description_; }
  QString status_text() const;
  const std::string& keep_folder() const { return keep_folder_; }
  // Ticks one file as a click on its box would (refused when it would tick a whole group).
  void tick_file(std::size_t group, std::size_t member, bool ticked);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void build();
  void finish_check(DuplicateReport report, std::uint64_t generation);
  void rebuild_tree();
  void fill_some();
  void sync_ticks_to_tree();
  void on_item_changed(QTreeWidgetItem* item);
  void update_status();
  void load_thumbnails();
  bool refuse_whole_group();
  void after_action();  // the groups follow what the action left

  std::shared_ptr<const std::vector<std::string>> paths_;
  GroupSelection selection_;
  std::shared_ptr<std::atomic<bool>> stop_;
  std::shared_ptr<std::atomic<bool>> thumbnails_stop_;
  std::uint64_t generation_ = 0;
  bool checking_ = false;
  bool syncing_ = false;
  std::size_t fill_next_ = 0;
  std::string keep_folder_;
  std::vector<std::string> batches_;  // journalled batches of this window, newest last

  QTreeWidget* tree_ = nullptr;
  QLabel* preview_ = nullptr;
  PreviewDescriptionView* preview_description_ = nullptr;
  QLabel* status_ = nullptr;
  QLabel* keep_folder_label_ = nullptr;
  QComboBox* rule_box_ = nullptr;
  QCheckBox* include_empty_ = nullptr;
  QPushButton* stop_button_ = nullptr;
};

// Opens a window for `paths` (not parented to a result window: it outlives one).
DuplicateWindow* open_duplicate_window(QWidget* parent,
                                       std::shared_ptr<const std::vector<std::string>> paths);

}  // namespace tandrel
