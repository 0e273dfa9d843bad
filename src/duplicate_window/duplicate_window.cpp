/*
 * A top-level window that runs either an identical-content check or a similar-picture check on a
 * detached worker over a shared path list, then shows the resulting groups in a tree filled in
 * short timed turns. Every worker result comes back through the main-thread task queue and is
 * dropped unless the window still exists and generation_ (or preview_request_ for the preview)
 * still matches, so a newer check, regroup or preview choice voids older work. Ticks live in
 * selection_ and are copied into the tree's check boxes while syncing_ is raised, so those
 * programmatic changes are not taken as clicks. Trash and move act on selection_'s plan and record
 * a journal batch for undo; afterwards the picture results are trimmed and the tree rebuilt.
 */
#include "duplicate_window/duplicate_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QButtonGroup>
#include <QKeySequence>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <chrono>
#include <thread>
#include <utility>
#include <unordered_set>

#include "core/capabilities.h"
#include "core/constants.h"
#include "core/dialogs.h"
#include "core/task_queue.h"
#include "core/terminal.h"
#include "duplicate_window/duplicate_texts.h"
#include "duplicate_window/similar_check.h"
#include "duplicates/duplicate_finder.h"
#include "duplicates/hash_cache.h"
#include "fileops/file_operation.h"
#include "fileops/file_undo_command.h"
#include "fileops/journal_undo.h"
#include "fileops/operation_journal.h"
#include "fileops/path_text.h"
#include "fileops/trash_command.h"
#include "platform/desktop_services.h"
#include "platform/thread_priority.h"
#include "similar/fingerprint_cache.h"
#include "thumbs/preview_description.h"
#include "thumbs/preview_pane.h"
#include "thumbs/thumbnail_engine.h"
#include "ui/widget_style.h"
#include "ui/window_placement.h"

namespace tandrel {
namespace {

// Rows beyond the visible ones, above and below, whose small pictures are asked for too, so that
// a short scroll finds them ready.
constexpr int THUMBNAIL_MARGIN_ROWS = 40;
// Small pictures reach the main thread in batches of up to this many per task.
constexpr std::size_t THUMBNAILS_PER_TASK = 16;
constexpr std::size_t SIDE_BY_SIDE = 4;  // pictures of a group shown next to each other
// The list fills in turns of about this much main-thread time, so that ten thousand groups never
// hold the window up.
constexpr std::chrono::milliseconds FILL_TURN{12};
// Side of the square small picture, used both as the tree's icon size and as the size asked of the
// thumbnail engine.
constexpr int THUMB_SIDE = 32;
// Each tree row stores its group index under GROUP_ROLE and its member index under MEMBER_ROLE;
// handlers tell group rows from file rows by the -1 member.
constexpr int GROUP_ROLE = Qt::UserRole;
constexpr int MEMBER_ROLE = Qt::UserRole + 1;  // -1 on a group's own row

QPushButton* flat_button(const QString& text, const char* colour) {
  auto* button = new QPushButton(text);
  button->setFont(FONT_BOLD());
  button->setCursor(Qt::PointingHandCursor);
  button->setAccessibleName(text);
  // Sets the accessible name to the visible text, so assistive tools read the same words as the
  // emoji-led label.
  style_flat_button(button, QString::fromLatin1(colour), CLR_BLACK, 8, true);
  return button;
}

QLabel* buddy_label(const QString& text, QWidget* buddy) {
  auto* label = new QLabel(text);
  label->setStyleSheet(QStringLiteral("color: %1;").arg(CLR_TEXT));
  // setBuddy ties the label to its control, so the label's mnemonic moves the focus to that
  // control.
  label->setBuddy(buddy);
  return label;
}

// mtime is in nanoseconds; integer division by a million turns it into milliseconds since the
// epoch and drops the rest, so 1'700'000'000'123'456'789 ns becomes 1'700'000'000'123 ms.
QString date_text(std::int64_t mtime_ns) {
  return QDateTime::fromMSecsSinceEpoch(mtime_ns / 1'000'000).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

}  // namespace

DuplicateWindow::DuplicateWindow(std::shared_ptr<const std::vector<std::string>> paths,
                                 QWidget* parent)
    : QWidget(parent, Qt::Window), paths_(std::move(paths)) {
  // WA_DeleteOnClose frees the window when it closes; closeEvent and the destructor both raise the
  // stop flags.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("重複ファイル"));
  build();
  resize_to_fit_screen(this, QSize(1200, 680));
  // start_check comes after build because it uses stop_button_, include_empty_ and the tree, and
  // it starts the first identical check straight away.
  start_check();
}

DuplicateWindow::~DuplicateWindow() {
  // Workers hold their own shared copies of these flags, so raising them here still reaches
  // threads that outlive the window; results those threads post find a null QPointer and do
  // nothing.
  if (stop_) stop_->store(true);
  if (thumbnails_stop_) thumbnails_stop_->store(true);
}

void DuplicateWindow::build() {
  paint_background(this, QString::fromLatin1(CLR_BG));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);

  auto* bar = new QHBoxLayout;
  include_empty_ = new QCheckBox(QStringLiteral("空のファイルも含める"));
  include_empty_->setAccessibleName(include_empty_->text());
  include_empty_->setStyleSheet(QStringLiteral("color: %1;").arg(CLR_TEXT));
  stop_button_ = flat_button(QStringLiteral("⏹ 中止"), CLR_EXCL);
  rule_box_ = new QComboBox;
  rule_box_->setAccessibleName(QStringLiteral("選択ルール"));
  // mode_ is still Identical here, so fill_rule_box leaves out the picture-only rules until the
  // mode changes.
  fill_rule_box();
  auto* apply_button = flat_button(QStringLiteral("☑ ルールで選択"), CLR_DUPLICATES);
  auto* keep_button = flat_button(QStringLiteral("📁 残すフォルダ…"), "#444");
  keep_folder_label_ = new QLabel(QStringLiteral("(残すフォルダ: 未指定)"));
  keep_folder_label_->setStyleSheet(QStringLiteral("color: %1;").arg(CLR_GRAY));
  auto* clear_button = flat_button(QStringLiteral("☐ 全解除"), "#444");
  bar->addWidget(include_empty_);
  bar->addWidget(stop_button_);
  bar->addSpacing(16);
  bar->addWidget(buddy_label(QStringLiteral("ルール:"), rule_box_));
  bar->addWidget(rule_box_);
  bar->addWidget(apply_button);
  bar->addWidget(keep_button);
  bar->addWidget(keep_folder_label_, 1);
  bar->addWidget(clear_button);
  layout->addLayout(bar);

  auto* actions = new QHBoxLayout;
  auto* trash_button = flat_button(QStringLiteral("🗑 ゴミ箱へ移動 (チェック済み)"), CLR_POKE_RED);
  auto* move_button = flat_button(QStringLiteral("🚚 移動 (チェック済み)"), CLR_OP_MOVE);
  auto* undo_button = flat_button(QStringLiteral("↩ ファイル操作を元に戻す"), "#444");
  // Trash stays disabled where capabilities report no trash; trash_ticked checks the same flag
  // again before acting.
  trash_button->setEnabled(capabilities().trash_available);
  actions->addWidget(trash_button);
  actions->addWidget(move_button);
  actions->addWidget(undo_button);
  actions->addSpacing(24);
  // The mode and the similarity level come after the controls of the identical check.
  identical_button_ = new QRadioButton(QStringLiteral("同一内容"));
  similar_button_ = new QRadioButton(QStringLiteral("似た画像"));
  auto* modes = new QButtonGroup(this);
  for (QRadioButton* button : {identical_button_, similar_button_}) {
    button->setAccessibleName(button->text());
    button->setStyleSheet(QStringLiteral("color: %1;").arg(CLR_TEXT));
    modes->addButton(button);
  }
  // This runs before the toggled connection below is made, so it does not call set_mode.
  identical_button_->setChecked(true);
  level_box_ = new QComboBox;
  level_box_->setAccessibleName(QStringLiteral("似ている度合い"));
  const std::vector<SimilarityLevel>& levels = similarity_levels();
  // level_index_ ends at the index whose name matches the default level; if no name matches, it
  // keeps the value it had.
  for (std::size_t i = 0; i < levels.size(); ++i) {
    level_box_->addItem(QString::fromUtf8(levels[i].name));
    if (std::string_view(levels[i].name) == default_similarity_level().name) level_index_ = int(i);
  }
  level_box_->setCurrentIndex(level_index_);
  // The level only matters for picture checks; set_mode enables the box when that mode is chosen.
  level_box_->setEnabled(false);
  actions->addWidget(identical_button_);
  actions->addWidget(similar_button_);
  actions->addWidget(buddy_label(QStringLiteral("似ている度合い:"), level_box_));
  actions->addWidget(level_box_);
  actions->addStretch(1);
  layout->addLayout(actions);

  auto* split = new QSplitter(Qt::Horizontal);
  tree_ = new QTreeWidget;
  tree_->setAccessibleName(QStringLiteral("重複ファイルの一覧"));
  set_columns();
  tree_->setIconSize(QSize(THUMB_SIDE, THUMB_SIDE));
  // Uniform row heights let request_visible_thumbnails work out the rows in view from the height
  // of one row.
  tree_->setUniformRowHeights(true);
  tree_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  tree_->header()->setStretchLastSection(false);
  tree_->setStyleSheet(QStringLiteral("QTreeWidget { background: #1A1A1A; color: %1; }").arg(CLR_TEXT));
  preview_ = new QLabel;
  preview_->setAccessibleName(QStringLiteral("プレビュー"));
  preview_->setAlignment(Qt::AlignCenter);
  preview_->setMinimumWidth(260);
  preview_->setStyleSheet(QStringLiteral("background: #333; color: %1;").arg(CLR_TEXT));
  // The picture's words under the picture, in the same colour as its pane.
  auto* preview_pane = new QWidget;
  auto* preview_column = new QVBoxLayout(preview_pane);
  preview_column->setContentsMargins(0, 0, 0, 0);
  preview_column->setSpacing(0);
  preview_column->addWidget(preview_, 1);
  preview_description_ = new PreviewDescriptionView(QStringLiteral("#333"));
  preview_column->addWidget(preview_description_);
  split->addWidget(tree_);
  split->addWidget(preview_pane);
  split->setStretchFactor(0, 3);
  split->setStretchFactor(1, 1);
  layout->addWidget(split, 1);

  status_ = new QLabel;
  status_->setFont(FONT_BOLD());
  status_->setAccessibleName(QStringLiteral("状態"));
  status_->setStyleSheet(QStringLiteral("color: %1;").arg(CLR_TEXT));
  layout->addWidget(status_);

  // Toggling the empty-files box throws away the current groups and restarts the check.
  connect(include_empty_, &QCheckBox::toggled, this, [this] { start_check(); });
  connect(similar_button_, &QRadioButton::toggled, this, [this](bool on) {
    set_mode(on ? DuplicateMode::Similar : DuplicateMode::Identical);
  });
  connect(level_box_, &QComboBox::currentIndexChanged, this,
          [this](int index) { set_similarity_level(index); });
  // The same key as the result window's undo of file operations.
  auto* undo_shortcut = new QShortcut(QKeySequence::Undo, this);
  connect(undo_shortcut, &QShortcut::activated, this, [this] { undo_last_batch(); });
  // Esc stops a running check, as the stop button does.
  auto* stop_shortcut = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(stop_shortcut, &QShortcut::activated, this, [this] { stop_check(); });
  // Scrolling and expanding restart this single-shot 40 ms timer, so a burst of scroll steps asks
  // for small pictures only once, after the scrolling pauses.
  thumbnail_timer_ = new QTimer(this);
  thumbnail_timer_->setSingleShot(true);
  thumbnail_timer_->setInterval(40);
  connect(thumbnail_timer_, &QTimer::timeout, this, [this] { request_visible_thumbnails(); });
  connect(tree_->verticalScrollBar(), &QScrollBar::valueChanged, thumbnail_timer_,
          qOverload<>(&QTimer::start));
  connect(tree_, &QTreeWidget::itemExpanded, thumbnail_timer_, qOverload<>(&QTimer::start));
  connect(stop_button_, &QPushButton::clicked, this, [this] { stop_check(); });
  connect(apply_button, &QPushButton::clicked, this, [this] { apply_selected_rule(); });
  connect(keep_button, &QPushButton::clicked, this, [this] { choose_keep_folder(); });
  // Clearing goes through selection_ first, then every box in the tree is set to match it.
  connect(clear_button, &QPushButton::clicked, this, [this] {
    selection_.clear_ticks();
    sync_ticks_to_tree();
  });
  connect(trash_button, &QPushButton::clicked, this, [this] { trash_ticked(); });
  connect(move_button, &QPushButton::clicked, this, [this] { move_ticked(); });
  connect(undo_button, &QPushButton::clicked, this, [this] { undo_last_batch(); });
  connect(tree_, &QTreeWidget::itemChanged, this,
          [this](QTreeWidgetItem* item, int column) {
            // Only column 0 holds the check box; changes in other columns are ignored.
            if (column == 0) on_item_changed(item);
          });
  // A double click on a file row opens that file with the desktop's default application; on a
  // group row it does nothing.
  connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
    const int member = item->data(0, MEMBER_ROLE).toInt();
    if (member < 0) return;
    const std::size_t group = item->data(0, GROUP_ROLE).toULongLong();
    open_with_default_application(selection_.groups()[group].members[std::size_t(member)].path);
  });
  connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    // Every change of the current row bumps preview_request_, so a side-by-side sheet still being
    // drawn for an earlier row is dropped when it arrives.
    ++preview_request_;
    // In Similar mode a group row shows its pictures side by side; in Identical mode a group row
    // leaves the preview as it was.
    if (item && item->data(0, MEMBER_ROLE).toInt() < 0 && mode_ == DuplicateMode::Similar) {
      show_group_side_by_side(item->data(0, GROUP_ROLE).toULongLong());
      return;
    }
    if (!item || item->data(0, MEMBER_ROLE).toInt() < 0) return;
    const std::size_t group = item->data(0, GROUP_ROLE).toULongLong();
    const std::size_t member = std::size_t(item->data(0, MEMBER_ROLE).toInt());
    if (group < selection_.groups().size() && member < selection_.groups()[group].members.size())
      update_preview_label(preview_, selection_.groups()[group].members[member].path, QSize(400, 400),
                           preview_description_);
  });
  // Sets the first status text; start_check in the constructor replaces it once the check starts.
  update_status();
}

void DuplicateWindow::start_check() {
  // Raising the old flags stops a running check worker and any thumbnail workers. A result the old
  // check still posts fails the generation test in finish_check or finish_pictures.
  if (stop_) stop_->store(true);
  if (thumbnails_stop_) thumbnails_stop_->store(true);
  if (mode_ == DuplicateMode::Similar) {
    start_picture_check();
    return;
  }
  // A fresh flag for each check: the old worker keeps its own raised flag, and the new flag starts
  // false without reviving the old one.
  stop_ = std::make_shared<std::atomic<bool>>(false);
  // Every start bumps generation_, so finish_check shows only the latest check's report.
  const std::uint64_t generation = ++generation_;
  checking_ = true;
  stop_button_->setEnabled(true);
  // Ticks and tree are emptied at once, so nothing from the previous check can be acted on while
  // the new one runs.
  selection_.reset({});
  rebuild_tree();
  write_to_terminal(QStringLiteral("--- 重複チェック開始 (%1件) ---").arg(qulonglong(paths_->size())));
  DuplicateCheckOptions options;
  options.include_empty = include_empty_->isChecked();
  // The worker sets this pointer again from its own shared_ptr copy, which keeps the flag alive
  // even after stop_ is replaced or the window is gone.
  options.stop = stop_.get();
  options.progress = [](const std::string& line) { write_to_terminal(line); };
  QPointer<DuplicateWindow> self(this);
  // The worker owns what it reads: the path list, the stop flag and its options.
  std::thread([self, generation, paths = paths_, stop = stop_, options]() mutable {
    lower_thread_priority();
    // The hash cache is created, loaded and used only inside this worker thread.
    HashCache cache(HashCache::default_path());
    cache.load();
    options.cache = &cache;
    options.stop = stop.get();
    DuplicateReport report = find_duplicates(*paths, options);
    // The report is moved into the task. If the window has been deleted meanwhile, the QPointer is
    // null and the report is dropped.
    post_ui_task([self, generation, report = std::move(report)]() mutable {
      if (self) self->finish_check(std::move(report), generation);
    });
  }).detach();
  update_status();
}

void DuplicateWindow::stop_check() {
  // The flag is raised only while a check runs; pressing stop or Esc afterwards does nothing.
  if (stop_ && checking_) {
    stop_->store(true);
    write_to_terminal(QStringLiteral("重複チェックを中止しています…"));
  }
}

void DuplicateWindow::set_mode(DuplicateMode mode) {
  if (mode == mode_) return;
  mode_ = mode;
  {
    // Blocking both buttons' signals lets set_mode move the radio buttons itself without toggled
    // calling set_mode a second time.
    const QSignalBlocker block(similar_button_);
    const QSignalBlocker block_other(identical_button_);
    (mode == DuplicateMode::Similar ? similar_button_ : identical_button_)->setChecked(true);
  }
  level_box_->setEnabled(mode == DuplicateMode::Similar);
  include_empty_->setEnabled(mode == DuplicateMode::Identical);
  // The rule list and the columns depend on mode_, so both are rebuilt after it changes.
  fill_rule_box();
  set_columns();
  // Fingerprints from a picture check that has already ended are regrouped instead of read again.
  // Switching to Identical, having no pictures yet, or having a check still running all start a
  // new check.
  if (mode == DuplicateMode::Similar && pictures_ && !checking_) {
    regroup_pictures();
  } else {
    start_check();
  }
}

void DuplicateWindow::set_similarity_level(int index) {
  // Out-of-range indices and the level already in use are ignored.
  if (index < 0 || std::size_t(index) >= similarity_levels().size() || index == level_index_) return;
  level_index_ = index;
  {
    // The box is set under a blocker, so a call from code does not come back here through
    // currentIndexChanged.
    const QSignalBlocker block(level_box_);
    level_box_->setCurrentIndex(index);
  }
  if (mode_ != DuplicateMode::Similar) return;
  // The fingerprints are at hand once a check has ended; a running check groups at the new
  // level when it ends.
  if (pictures_ && !checking_) regroup_pictures();
}

void DuplicateWindow::fill_rule_box() {
  // The current rule is remembered by its data, the KeepRule value, and chosen again if it
  // survives the refill. A dropped picture-only rule leaves the first entry current.
  const QVariant current = rule_box_->currentData();
  const QSignalBlocker block(rule_box_);
  rule_box_->clear();
  for (const KeepRuleName& name : keep_rule_names()) {
    if (name.pictures_only && mode_ != DuplicateMode::Similar) continue;
    rule_box_->addItem(QString::fromUtf8(name.label), int(name.rule));
  }
  if (const int again = rule_box_->findData(current); again >= 0) rule_box_->setCurrentIndex(again);
}

void DuplicateWindow::set_columns() {
  if (mode_ == DuplicateMode::Similar) {
    tree_->setColumnCount(6);
    tree_->setHeaderLabels({QStringLiteral("ファイル"), QStringLiteral("更新日時"), QStringLiteral("画素数"),
                            QStringLiteral("サイズ"), QStringLiteral("形式"), QStringLiteral("備考")});
  } else {
    tree_->setColumnCount(3);
    tree_->setHeaderLabels({QStringLiteral("ファイル"), QStringLiteral("更新日時"), QStringLiteral("備考")});
  }
  tree_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  // Wide enough for "2024-01-31 23:59:59", "10000×10000", "999.9 MB", "JPEG" and "ハードリンク".
  const QFontMetrics metrics(tree_->font());
  // Each fixed column is as wide as its sample text in the tree's font, plus 16 pixels of padding.
  const int pad = 16;
  tree_->header()->resizeSection(1, metrics.horizontalAdvance(QStringLiteral("0000-00-00 00:00:00")) + pad);
  if (mode_ == DuplicateMode::Similar) {
    tree_->header()->resizeSection(2, metrics.horizontalAdvance(QStringLiteral("00000×00000")) + pad);
    tree_->header()->resizeSection(3, metrics.horizontalAdvance(QStringLiteral("000.0 MB")) + pad);
    tree_->header()->resizeSection(4, metrics.horizontalAdvance(QStringLiteral("JPEG")) + pad);
  }
  // The note column is 5 when the picture columns are shown and 2 without them.
  tree_->header()->resizeSection(mode_ == DuplicateMode::Similar ? 5 : 2,
                                 metrics.horizontalAdvance(QStringLiteral("ハードリンク")) + pad);
}

void DuplicateWindow::start_picture_check() {
  // Reached only through start_check, which has already raised the old flags.
  stop_ = std::make_shared<std::atomic<bool>>(false);
  const std::uint64_t generation = ++generation_;
  checking_ = true;
  // pictures_ and undecodable_ are cleared so that set_mode cannot regroup the previous
  // fingerprints while this check runs.
  ++picture_checks_;
  pictures_.reset();
  undecodable_.clear();
  stop_button_->setEnabled(true);
  selection_.reset({});
  rebuild_tree();
  write_to_terminal(QStringLiteral("--- 似た画像のチェック開始 (%1件) ---").arg(qulonglong(paths_->size())));
  QPointer<DuplicateWindow> self(this);
  // The level is copied now; if it changes during the check, finish_pictures sees the difference
  // and regroups.
  const int level_index = level_index_;
  // The worker owns what it reads: the path list and the stop flag; the cache is its own.
  std::thread([self, generation, level_index, paths = paths_, stop = stop_] {
    lower_thread_priority();
    FingerprintCache cache(FingerprintCache::default_path());
    cache.load();
    PictureCheckOptions options;
    options.stop = stop.get();
    options.progress = [](const std::string& line) { write_to_terminal(line); };
    options.cache = &cache;
    // The result goes into a shared_ptr, so the window and later regrouping workers can hold the
    // same PictureCheck without copying it.
    auto check = std::make_shared<PictureCheck>(check_pictures(*paths, options));
    std::string error;
    // A failed save is reported only when it gives a message; the check result is used either way.
    if (!cache.save(&error) && !error.empty()) write_to_terminal(error);
    // Grouping at the chosen level also runs on the worker, so the main thread receives the groups
    // ready-made.
    std::vector<FileGroup> groups =
        group_checked_pictures(check->pictures, similarity_levels()[std::size_t(level_index)]);
    post_ui_task([self, generation, level_index, check = std::shared_ptr<const PictureCheck>(check),
                  groups = std::move(groups)]() mutable {
      if (self) self->finish_pictures(std::move(check), std::move(groups), level_index, generation);
    });
  }).detach();
  update_status();
}

void DuplicateWindow::regroup_pictures() {
  // Regrouping reuses pictures_ as they are; only the thumbnail workers of the current tree are
  // stopped.
  if (thumbnails_stop_) thumbnails_stop_->store(true);
  const std::uint64_t generation = ++generation_;
  checking_ = true;
  selection_.reset({});
  rebuild_tree();
  QPointer<DuplicateWindow> self(this);
  // Grouping ten thousand fingerprints is quick but not free: off the main thread.
  std::thread([self, generation, check = pictures_, level_index = level_index_] {
    std::vector<FileGroup> groups =
        group_checked_pictures(check->pictures, similarity_levels()[std::size_t(level_index)]);
    post_ui_task([self, generation, level_index, check, groups = std::move(groups)]() mutable {
      if (self) self->finish_pictures(std::move(check), std::move(groups), level_index, generation);
    });
  }).detach();
  update_status();
}

void DuplicateWindow::finish_pictures(std::shared_ptr<const PictureCheck> check,
                                      std::vector<FileGroup> groups, int level_index,
                                      std::uint64_t generation) {
  // A check or regroup started after this one has bumped generation_, so this result is not shown.
  if (generation != generation_) return;
  // A regroup hands back the very PictureCheck already in pictures_. Only a new check's
  // undecodable list is copied and written to the terminal, so a regroup does not repeat those
  // lines.
  const bool fresh = pictures_ != check;
  pictures_ = std::move(check);
  if (fresh) {
    undecodable_ = pictures_->undecodable;
    for (const UndecodablePicture& picture : undecodable_)
      write_to_terminal(std::string_view(SimilarPictureFinder::undecodable_line(picture)));
  }
  // A level chosen while the check ran applies now.
  if (level_index != level_index_) {
    // The regroup bumps generation_ and keeps checking_ true, so groups at the old level are never
    // shown.
    regroup_pictures();
    return;
  }
  checking_ = false;
  stop_button_->setEnabled(false);
  selection_.reset(std::move(groups));
  write_to_terminal(QStringLiteral("--- 似た画像のチェック%1 (%2, グループ:%3, ファイル:%4, 画像として扱えない:%5) ---")
                        .arg(pictures_->stopped ? QStringLiteral("中止") : QStringLiteral("終了"))
                        .arg(QString::fromUtf8(similarity_levels()[std::size_t(level_index_)].name))
                        .arg(qulonglong(selection_.groups().size()))
                        .arg(qulonglong(selection_.file_count()))
                        .arg(qulonglong(undecodable_.size())));
  rebuild_tree();
}

void DuplicateWindow::finish_check(DuplicateReport report, std::uint64_t generation) {
  if (generation != generation_) return;
  checking_ = false;
  stop_button_->setEnabled(false);
  // Skipped files and notices are written before the summary line, so the terminal ends with the
  // totals.
  for (const SkippedFile& skipped : report.skipped)
    write_to_terminal(std::string_view(skipped_file_line(skipped)));
  for (const std::string& notice : report.notices) write_to_terminal(std::string_view(notice));
  selection_.reset(std::move(report.groups));
  write_to_terminal(finish_line(report.stopped, selection_.groups().size(), selection_.file_count(),
                                report.skipped.size()));
  rebuild_tree();
}

void DuplicateWindow::rebuild_tree() {
  // syncing_ is raised around clear, so any itemChanged it causes is ignored.
  syncing_ = true;
  tree_->clear();
  syncing_ = false;
  // The fill restarts at the first group. The old tree's thumbnail workers are stopped and their
  // flag dropped, so request_visible_thumbnails makes a fresh one.
  fill_next_ = 0;
  if (thumbnails_stop_) thumbnails_stop_->store(true);
  thumbnails_stop_.reset();
  thumb_asked_.clear();
  // thumb_asked_ gets one false per member of each group, in the same shape as the new tree.
  for (const FileGroup& group : selection_.groups()) thumb_asked_.emplace_back(group.members.size(), false);
  update_status();
  // An empty selection leaves the tree empty and starts no fill.
  if (!selection_.groups().empty()) fill_some();
}

void DuplicateWindow::fill_some() {
  syncing_ = true;
  const std::vector<FileGroup>& groups = selection_.groups();
  // Each turn adds groups until FILL_TURN (12 ms) has passed, but at least one, so even a very
  // slow group makes progress.
  const auto turn_end = std::chrono::steady_clock::now() + FILL_TURN;
  const std::size_t first = fill_next_;
  for (; fill_next_ < groups.size() && (fill_next_ == first || std::chrono::steady_clock::now() < turn_end);
       ++fill_next_) {
    const std::size_t g = fill_next_;
    const FileGroup& group = groups[g];
    auto* top = new QTreeWidgetItem;
    const bool pictures = mode_ == DuplicateMode::Similar;
    top->setText(0, pictures ? similar_group_heading(g, group) : group_heading(g, group));
    top->setData(0, GROUP_ROLE, qulonglong(g));
    top->setData(0, MEMBER_ROLE, -1);
    top->setFirstColumnSpanned(false);
    for (std::size_t m = 0; m < group.members.size(); ++m) {
      const GroupMember& member = group.members[m];
      auto* row = new QTreeWidgetItem(top);
      row->setText(0, path_text(member.path));
      row->setText(1, date_text(member.identity.mtime_ns));
      const int note = pictures ? 5 : 2;
      if (pictures) {
        row->setText(2, pixel_size_text(member.width, member.height));
        row->setText(3, byte_size_text(member.identity.size));
        row->setText(4, member.format.empty() ? QStringLiteral("不明") : QString::fromStdString(member.format));
      }
      if (member.hard_link) row->setText(note, QStringLiteral("ハードリンク"));
      row->setData(0, GROUP_ROLE, qulonglong(g));
      row->setData(0, MEMBER_ROLE, int(m));
      row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
      // Boxes are set from selection_ while syncing_ is raised, so they are not taken as a user's
      // tick.
      row->setCheckState(0, selection_.ticked(g, m) ? Qt::Checked : Qt::Unchecked);
    }
    tree_->addTopLevelItem(top);
    top->setExpanded(true);
  }
  syncing_ = false;
  // Restarting the timer after each turn asks for the small pictures of rows that have just come
  // into view.
  thumbnail_timer_->start();
  if (fill_next_ < groups.size()) {
    QPointer<DuplicateWindow> self(this);
    const std::uint64_t generation = generation_;
    // The next turn is queued with zero delay so pending events are handled between turns. It runs
    // only if the window still exists and no newer check or regroup has bumped generation_.
    QTimer::singleShot(0, this, [self, generation] {
      if (self && self->generation_ == generation) self->fill_some();
    });
  }
}

// Small pictures only for the rows in view and a margin around them, as the gallery loads its
// pixels: ten thousand groups cost no more than the screenful the user looks at. Each call hands
// a new worker the rows not yet asked for; the worker of an earlier list goes on with its own.
void DuplicateWindow::request_visible_thumbnails() {
  if (selection_.groups().empty() || tree_->topLevelItemCount() == 0) return;
  // itemAt(0, 0) is the top row in view; when there is none, the first group takes its place.
  QTreeWidgetItem* item = tree_->itemAt(QPoint(0, 0));
  if (!item) item = tree_->topLevelItem(0);
  // Steps up to 40 rows above the view, so a short scroll back also finds its pictures ready.
  for (int back = 0; back < THUMBNAIL_MARGIN_ROWS && tree_->itemAbove(item); ++back)
    item = tree_->itemAbove(item);
  // Example: with 22-pixel rows and a 660-pixel viewport, rows = 30 + 80 + 2 = 112 rows are
  // scanned from the starting row downward.
  const int row_height = std::max(1, tree_->visualItemRect(item).height());
  const int rows = tree_->viewport()->height() / row_height + 2 * THUMBNAIL_MARGIN_ROWS + 2;
  std::vector<std::pair<std::pair<std::size_t, std::size_t>, std::string>> wanted;
  for (int row = 0; item && row < rows; ++row, item = tree_->itemBelow(item)) {
    const int member = item->data(0, MEMBER_ROLE).toInt();
    if (member < 0) continue;
    const std::size_t g = item->data(0, GROUP_ROLE).toULongLong();
    // Rows already asked for are skipped, so overlapping calls never ask for the same picture
    // twice. The mark is set before loading, so a picture that fails to load is not asked for
    // again on this tree.
    if (g >= thumb_asked_.size() || std::size_t(member) >= thumb_asked_[g].size() ||
        thumb_asked_[g][std::size_t(member)])
      continue;
    thumb_asked_[g][std::size_t(member)] = true;
    wanted.push_back({{g, std::size_t(member)}, selection_.groups()[g].members[std::size_t(member)].path});
  }
  if (wanted.empty()) return;
  thumbnails_requested_ += wanted.size();
  // All workers of one tree share one stop flag; rebuild_tree raises it and drops it.
  if (!thumbnails_stop_) thumbnails_stop_ = std::make_shared<std::atomic<bool>>(false);
  QPointer<DuplicateWindow> self(this);
  const std::uint64_t generation = generation_;
  using Ready = std::vector<std::pair<std::pair<std::size_t, std::size_t>, QImage>>;
  // A few pictures per main-thread task: one task per picture would queue hundreds of repaints
  // into one turn of the task pump.
  const auto hand_over = [self, generation, stop = thumbnails_stop_](Ready ready) {
    post_ui_task([self, generation, stop, ready = std::move(ready)] {
      // A batch is dropped if the window is gone, its tree was rebuilt (the flag is raised), or a
      // new generation has begun.
      if (!self || stop->load() || self->generation_ != generation) return;
      self->syncing_ = true;
      for (const auto& [where, image] : ready) {
        // The top-level index equals the group index because fill_some adds groups in order; a
        // group not yet filled is skipped.
        QTreeWidgetItem* top = self->tree_->topLevelItem(int(where.first));
        if (top && top->childCount() > int(where.second))
          top->child(int(where.second))->setIcon(0, QIcon(QPixmap::fromImage(image)));
      }
      self->syncing_ = false;
    });
  };
  std::thread([hand_over, wanted = std::move(wanted), stop = thumbnails_stop_] {
    lower_thread_priority();
    Ready ready;
    for (const auto& [where, path] : wanted) {
      // Checked before each picture, so a rebuild stops the worker within one thumbnail, and any
      // pictures not yet handed over are dropped.
      if (stop->load()) return;
      QImage image = get_universal_thumbnail(path, QSize(THUMB_SIDE, THUMB_SIDE));
      if (!image.isNull()) ready.push_back({where, std::move(image)});
      // std::exchange hands over the full batch and leaves `ready` empty for the next one.
      if (ready.size() >= THUMBNAILS_PER_TASK) hand_over(std::exchange(ready, {}));
    }
    if (!ready.empty()) hand_over(std::move(ready));
  }).detach();
}

// A group's pictures next to each other (the first few), made on a worker from the thumbnail
// engine; a later choice in the list wins over a picture still on its way.
void DuplicateWindow::show_group_side_by_side(std::size_t group) {
  if (group >= selection_.groups().size()) return;
  std::vector<std::string> paths;
  for (const GroupMember& member : selection_.groups()[group].members) {
    if (paths.size() == SIDE_BY_SIDE) break;
    paths.push_back(member.path);
  }
  const int count = int(paths.size());
  // The sheet is the preview's size, held between 120×120 and 1200×800.
  const QSize pane = preview_->size().boundedTo(QSize(1200, 800)).expandedTo(QSize(120, 120));
  // Example: four pictures in a 400-pixel-wide pane give boxes of (400 - 3×8) / 4 = 94 pixels with
  // 8-pixel gaps. max(count, 1) avoids a division by zero for an empty group.
  const QSize box((pane.width() - 8 * (count - 1)) / std::max(count, 1), pane.height());
  preview_->setText(QStringLiteral("読み込み中…"));
  QPointer<DuplicateWindow> self(this);
  // The request number taken now is compared on arrival, so any later change of the current row
  // voids this sheet.
  const std::uint64_t request = preview_request_;
  std::thread([self, request, paths = std::move(paths), pane, box] {
    lower_thread_priority();
    QImage sheet(pane, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::transparent);
    QPainter painter(&sheet);
    int x = 0;
    for (const std::string& path : paths) {
      const QImage picture = get_universal_thumbnail(path, box);
      // Each picture is centred in its own box; one that fails to load leaves its box empty.
      if (!picture.isNull())
        painter.drawImage(x + (box.width() - picture.width()) / 2, (pane.height() - picture.height()) / 2, picture);
      x += box.width() + 8;
    }
    // The painter is ended before the finished image is moved into the task.
    painter.end();
    post_ui_task([self, request, sheet = std::move(sheet)] {
      if (!self || self->preview_request_ != request) return;
      self->preview_->setPixmap(QPixmap::fromImage(sheet));
    });
  }).detach();
}

void DuplicateWindow::sync_ticks_to_tree() {
  syncing_ = true;
  // Visits every row, for rule application and clearing, where any group may change. The top-level
  // index is used as the group index.
  for (int g = 0; g < tree_->topLevelItemCount(); ++g) {
    QTreeWidgetItem* top = tree_->topLevelItem(g);
    for (int m = 0; m < top->childCount(); ++m)
      top->child(m)->setCheckState(0, selection_.ticked(std::size_t(g), std::size_t(m)) ? Qt::Checked : Qt::Unchecked);
  }
  syncing_ = false;
  update_status();
}

void DuplicateWindow::on_item_changed(QTreeWidgetItem* item) {
  // Changes made by code are ignored here, so only a user's click reaches tick_file.
  if (syncing_) return;
  const int member = item->data(0, MEMBER_ROLE).toInt();
  if (member < 0) return;
  tick_file(item->data(0, GROUP_ROLE).toULongLong(), std::size_t(member),
            item->checkState(0) == Qt::Checked);
}

void DuplicateWindow::tick_file(std::size_t group, std::size_t member, bool ticked) {
  if (group >= selection_.groups().size() || member >= selection_.groups()[group].members.size())
    return;
  selection_.set_ticked(group, member, ticked);
  // A tick that would leave its group with nothing kept is undone at once, and the user is warned.
  if (ticked && selection_.group_with_nothing_kept() == group) {
    selection_.set_ticked(group, member, false);
    dialogs().warning(this, QStringLiteral("確認"),
                      QString::fromStdString(nothing_kept_message(selection_.groups()[group], group)));
  }
  // Only this group's boxes can differ from the ticks: ten thousand others need no visit.
  if (QTreeWidgetItem* top = tree_->topLevelItem(int(group))) {
    syncing_ = true;
    for (int m = 0; m < top->childCount(); ++m)
      top->child(m)->setCheckState(0, selection_.ticked(group, std::size_t(m)) ? Qt::Checked : Qt::Unchecked);
    syncing_ = false;
  }
  update_status();
}

void DuplicateWindow::apply_selected_rule() {
  const auto rule = KeepRule(rule_box_->currentData().toInt());
  // The in-keep-folder rule needs a folder. Without one the chooser opens, and cancelling it
  // leaves the ticks unchanged.
  if (rule == KeepRule::InKeepFolder && keep_folder_.empty()) {
    choose_keep_folder();
    if (keep_folder_.empty()) return;
  }
  selection_.apply_rule(rule, keep_folder_);
  sync_ticks_to_tree();
}

void DuplicateWindow::choose_keep_folder() {
  const std::optional<QString> folder =
      dialogs().choose_folder(this, QStringLiteral("残すフォルダを選択"));
  if (!folder || folder->isEmpty()) return;
  // Stored in the byte form that apply_rule receives; the label shows the folder as chosen.
  keep_folder_ = path_bytes(*folder);
  keep_folder_label_->setText(QStringLiteral("残すフォルダ: %1").arg(*folder));
}

bool DuplicateWindow::refuse_whole_group() {
  // Used before any action: it warns and returns true when selection_ reports a group in which
  // nothing would be kept.
  const std::optional<std::size_t> whole = selection_.group_with_nothing_kept();
  if (!whole) return false;
  dialogs().warning(this, QStringLiteral("確認"),
                    QString::fromStdString(nothing_kept_message(selection_.groups()[*whole], *whole)));
  return true;
}

void DuplicateWindow::trash_ticked() {
  // No action runs while a check runs, since the groups are about to be replaced.
  if (checking_) return;
  if (!capabilities().trash_available) {
    dialogs().error(this, QStringLiteral("エラー"),
                    QStringLiteral("ゴミ箱へ移動するにはゴミ箱機能が必要ですが、利用できません。"));
    return;
  }
  if (selection_.ticked_count() == 0) {
    dialogs().information(this, QStringLiteral("情報"), QStringLiteral("ファイルがチェックされていません。"));
    return;
  }
  if (refuse_whole_group()) return;
  if (!dialogs().ask_yes_no_warning(this, QStringLiteral("確認"),
                                    action_question(QStringLiteral("ゴミ箱へ移動"), selection_.ticked_count(),
                                                    selection_.ticked_bytes())))
    return;
  // The plan holds the paths to act on and the indices of groups whose files changed since the
  // check; those groups are reported and left out.
  const GroupSelection::ActionPlan plan = selection_.plan_action();
  report_changed_groups(selection_.groups(), plan.changed_groups);
  write_to_terminal(QStringLiteral("--- ゴミ箱へ移動開始 (%1件) ---").arg(qulonglong(plan.paths.size())));
  std::size_t done = 0, failures = 0;
  BatchJournal journal(JournalKind::Trash, journal_notice_to_terminal());
  std::vector<std::size_t> steps;
  for (std::size_t index = 0; index < plan.paths.size(); ++index) {
    // Steps are planned and flushed to the journal in blocks of PLAN_GROUP paths before any path
    // in the block is trashed. Index 0 plans paths 0 to PLAN_GROUP - 1, index PLAN_GROUP plans the
    // next block, and steps[in_group] is the current path's step.
    const std::size_t in_group = index % BatchJournal::PLAN_GROUP;
    if (in_group == 0) {
      steps.clear();
      for (std::size_t i = index; i < plan.paths.size() && i < index + BatchJournal::PLAN_GROUP; ++i)
        steps.push_back(journal.plan_step(StepAction::Trash, plan.paths[i], {}));
      journal.flush_plan();
    }
    const std::string& path = plan.paths[index];
    QString reason;
    TrashedItem where;
    if (trash_path(path, &reason, &where)) {
      // A success that names no file in the trash is recorded as abandoned rather than done.
      if (!where.file.empty()) journal.trash_done(steps[in_group], where.file, where.info);
      else journal.step_abandoned(steps[in_group]);
      write_to_terminal(QStringLiteral("ゴミ箱へ移動: %1").arg(path_text(path)));
      ++done;
    } else {
      journal.step_abandoned(steps[in_group]);
      write_to_terminal(QStringLiteral("移動失敗 (%1): %2").arg(path_text(path), reason));
      ++failures;
    }
  }
  write_to_terminal(QStringLiteral("--- ゴミ箱へ移動終了 (成功:%1, 失敗:%2) ---")
                        .arg(qulonglong(done)).arg(qulonglong(failures)));
  // A batch is kept for undo only when finish returns an id for it.
  if (std::optional<std::string> batch = journal.finish()) batches_.push_back(*batch);
  // Every planned path, failed ones included, is removed from the picture results. selection_ then
  // drops its changed files, and the tree is rebuilt.
  after_action(plan.paths);
  dialogs().information(this, QStringLiteral("完了"),
                        action_summary(done, failures, plan.changed_groups.size()));
}

void DuplicateWindow::move_ticked() {
  if (checking_) return;
  if (selection_.ticked_count() == 0) {
    dialogs().information(this, QStringLiteral("情報"), QStringLiteral("ファイルがチェックされていません。"));
    return;
  }
  if (refuse_whole_group()) return;
  const std::optional<QString> folder = dialogs().choose_folder(this, QStringLiteral("移動先フォルダを選択"));
  if (!folder || folder->isEmpty()) return;
  if (!dialogs().ask_yes_no(this, QStringLiteral("確認"),
                            action_question(QStringLiteral("「%1」へ移動").arg(*folder),
                                            selection_.ticked_count(), selection_.ticked_bytes())))
    return;
  const GroupSelection::ActionPlan plan = selection_.plan_action();
  report_changed_groups(selection_.groups(), plan.changed_groups);
  write_to_terminal(QStringLiteral("--- 移動開始 (%1件) ---").arg(qulonglong(plan.paths.size())));
  BatchJournal journal(JournalKind::Move, journal_notice_to_terminal());
  // transfer_files does the moving and writes its own steps into the journal.
  const FileOperationCounts counts = transfer_files(plan.paths, false, path_bytes(*folder), &journal);
  write_to_terminal(QStringLiteral("--- 移動終了 (成功:%1, スキップ:%2, 失敗:%3) ---")
                        .arg(counts.success).arg(counts.skipped).arg(counts.errors));
  if (std::optional<std::string> batch = journal.finish()) batches_.push_back(*batch);
  after_action(plan.paths);
  // The changed-groups line is added here because file_operation_summary is given only the counts.
  QString summary = file_operation_summary(counts);
  if (!plan.changed_groups.empty())
    summary += QStringLiteral("\n変更があったためスキップしたグループ: %1").arg(qulonglong(plan.changed_groups.size()));
  dialogs().information(this, QStringLiteral("完了"), summary);
}

void DuplicateWindow::after_action(const std::vector<std::string>& acted_on) {
  if (pictures_) {
    const std::unordered_set<std::string> gone(acted_on.begin(), acted_on.end());
    // A new copy is edited rather than the shared PictureCheck, which regroup workers may still be
    // reading.
    auto left = std::make_shared<PictureCheck>(*pictures_);
    std::erase_if(left->pictures, [&](const CheckedPicture& picture) { return gone.count(picture.picture.path) > 0; });
    pictures_ = std::move(left);
  }
  selection_.drop_changed_files();
  rebuild_tree();
}

void DuplicateWindow::undo_last_batch() {
  if (checking_) return;
  // Batches that cannot be read, or have nothing left to undo, are dropped from the end until one
  // with undoable steps is found.
  while (!batches_.empty()) {
    const std::optional<JournalBatch> journal = read_batch(batches_.back());
    if (journal && journal->undoable_steps() > 0) break;
    batches_.pop_back();
  }
  if (batches_.empty()) {
    dialogs().information(this, QStringLiteral("情報"), QStringLiteral("元に戻せるファイル操作がありません。"));
    return;
  }
  const std::string id = batches_.back();
  // Read again for the count; the loop above made sure this batch can be read and has undoable
  // steps.
  const std::size_t count = read_batch(id)->undoable_steps();
  if (!dialogs().ask_yes_no(this, QStringLiteral("確認"),
                            QStringLiteral("%1 件の操作を元に戻しますか？").arg(qulonglong(count))))
    return;
  write_to_terminal(QStringLiteral("--- ファイル操作を元に戻す開始 (%1件) ---").arg(qulonglong(count)));
  const UndoReport report = undo_batch(id, [](const QString& line) { write_to_terminal(line); });
  // A refused undo keeps the batch on the list, so it can be tried again.
  if (report.refused) {
    write_to_terminal(*report.refused);
    dialogs().error(this, QStringLiteral("エラー"), *report.refused);
    return;
  }
  batches_.pop_back();
  write_to_terminal(QStringLiteral("--- ファイル操作を元に戻す終了 (成功:%1, 失敗:%2) ---")
                        .arg(qulonglong(report.undone)).arg(qulonglong(report.failed)));
  dialogs().information(this, QStringLiteral("完了"), undo_summary(report));
  // The files back in place are checked again before they are offered as copies.
  start_check();
}

QString DuplicateWindow::status_text() const { return status_->text(); }

void DuplicateWindow::update_status() {
  QString text = status_line(checking_, selection_.groups().size(), selection_.file_count(),
                             selection_.ticked_count(), selection_.ticked_bytes());
  // In Similar mode the picture-check text replaces the general one while checking. The
  // undecodable count is added only after a picture check has ended.
  if (mode_ == DuplicateMode::Similar && checking_)
    text = QStringLiteral("似た画像をチェックしています… (経過はターミナルに表示します)");
  if (mode_ == DuplicateMode::Similar && !checking_ && !undecodable_.empty())
    text += QStringLiteral("  画像として扱えないファイル: %1 件 (ターミナルに一覧)").arg(qulonglong(undecodable_.size()));
  status_->setText(text);
}

void DuplicateWindow::closeEvent(QCloseEvent* event) {
  // Stops both kinds of worker as soon as the window closes; with WA_DeleteOnClose the destructor
  // raises the flags again.
  if (stop_) stop_->store(true);
  if (thumbnails_stop_) thumbnails_stop_->store(true);
  QWidget::closeEvent(event);
}

DuplicateWindow* open_duplicate_window(QWidget* parent,
                                       std::shared_ptr<const std::vector<std::string>> paths) {
  // The parent takes ownership, but the window is its own top-level window (Qt::Window) and
  // deletes itself on close.
  auto* window = new DuplicateWindow(std::move(paths), parent);
  window->show();
  return window;
}

}  // namespace tandrel
