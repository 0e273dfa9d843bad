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
#include "similar/similar_finder.h"

class QCheckBox;
class QRadioButton;
class QComboBox;
class QLabel;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace tandrel {

class PreviewDescriptionView;

struct DuplicateReport;
struct PictureCheck;

// What the window compares: identical content, or pictures that look alike.
enum class DuplicateMode { Identical, Similar };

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

  DuplicateMode mode() const { return mode_; }
  // Switches the mode; the similar mode checks the pictures once and regroups what it has.
  void set_mode(DuplicateMode mode);
  // The similarity level by its index in similarity_levels(); regroups without decoding.
  void set_similarity_level(int index);
  // The pictures the last similar check could not decode, as listed in the terminal.
  const std::vector<UndecodablePicture>& undecodable() const { return undecodable_; }
  // Fingerprint runs of the window so far (a regroup is none).
  int picture_checks() const { return picture_checks_; }

  GroupSelection& selection() { return selection_; }
  QTreeWidget* tree() const { return tree_; }
  QComboBox* rule_box() const { return rule_box_; }
  QCheckBox* include_empty_box() const { return include_empty_; }
  QLabel* preview() const { return preview_; }
  QComboBox* level_box() const { return level_box_; }
  QRadioButton* similar_button() const { return similar_button_; }
  QRadioButton* identical_button() const { return identical_button_; }
  // Files whose small picture was asked for so far (the rows near the view only).
  std::size_t thumbnails_requested() const { return thumbnails_requested_; }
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
  void start_picture_check();
  void regroup_pictures();
  void finish_pictures(std::shared_ptr<const PictureCheck> check, std::vector<FileGroup> groups,
                       int level_index, std::uint64_t generation);
  void fill_rule_box();
  void set_columns();
  void request_visible_thumbnails();
  void show_group_side_by_side(std::size_t group);
  void rebuild_tree();
  void fill_some();
  void sync_ticks_to_tree();
  void on_item_changed(QTreeWidgetItem* item);
  void update_status();
  bool refuse_whole_group();
  // The groups follow what the action left; `acted_on` (the paths given to the action) leave the
  // similar check's pictures too.
  void after_action(const std::vector<std::string>& acted_on);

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
  DuplicateMode mode_ = DuplicateMode::Identical;
  int level_index_ = 0;
  std::shared_ptr<const PictureCheck> pictures_;  // the last similar check's fingerprints
  std::vector<UndecodablePicture> undecodable_;
  int picture_checks_ = 0;
  std::vector<std::vector<bool>> thumb_asked_;  // per group and member, for this fill
  std::size_t thumbnails_requested_ = 0;
  std::uint64_t preview_request_ = 0;  // the latest choice in the list; older pictures are dropped

  QTreeWidget* tree_ = nullptr;
  QLabel* preview_ = nullptr;
  PreviewDescriptionView* preview_description_ = nullptr;
  QLabel* status_ = nullptr;
  QLabel* keep_folder_label_ = nullptr;
  QComboBox* rule_box_ = nullptr;
  QCheckBox* include_empty_ = nullptr;
  QPushButton* stop_button_ = nullptr;
  QRadioButton* identical_button_ = nullptr;
  QRadioButton* similar_button_ = nullptr;
  QComboBox* level_box_ = nullptr;
  QTimer* thumbnail_timer_ = nullptr;
};

// Opens a window for `paths` (not parented to a result window: it outlives one).
DuplicateWindow* open_duplicate_window(QWidget* parent,
                                       std::shared_ptr<const std::vector<std::string>> paths);

}  // namespace tandrel
