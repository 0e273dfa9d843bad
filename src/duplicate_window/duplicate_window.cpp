#include "duplicate_window/duplicate_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <thread>
#include <unordered_set>

#include "core/capabilities.h"
#include "core/constants.h"
#include "core/dialogs.h"
#include "core/task_queue.h"
#include "core/terminal.h"
#include "duplicate_window/duplicate_texts.h"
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
#include "thumbs/preview_description.h"
#include "thumbs/preview_pane.h"
#include "thumbs/thumbnail_engine.h"
#include "ui/widget_style.h"
#include "ui/window_placement.h"

namespace tandrel {
namespace {

constexpr int FILL_CHUNK = 200;        // groups per main-thread turn while the list fills
constexpr std::size_t THUMBNAILS = 1000;  // files that get a small picture, from the top
constexpr int THUMB_SIDE = 32;
constexpr int GROUP_ROLE = Qt::UserRole;
constexpr int MEMBER_ROLE = Qt::UserRole + 1;  // -1 on a group's own row

QPushButton* flat_button(const QString& text, const char* colour) {
  auto* button = new QPushButton(text);
  button->setFont(FONT_BOLD());
  button->setCursor(Qt::PointingHandCursor);
  button->setAccessibleName(text);
  style_flat_button(button, QString::fromLatin1(colour), CLR_BLACK, 8, true);
  return button;
}

QString date_text(std::int64_t mtime_ns) {
  return QDateTime::fromMSecsSinceEpoch(mtime_ns / 1'000'000).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

}  // namespace

DuplicateWindow::DuplicateWindow(std::shared_ptr<const std::vector<std::string>> paths,
                                 QWidget* parent)
    : QWidget(parent, Qt::Window), paths_(std::move(paths)) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("重複ファイル"));
  build();
  resize_to_fit_screen(this, QSize(1200, 680));
  start_check();
}

DuplicateWindow::~DuplicateWindow() {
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
  for (const KeepRuleName& name : keep_rule_names())
    rule_box_->addItem(QString::fromUtf8(name.label), int(name.rule));
  auto* apply_button = flat_button(QStringLiteral("☑ ルールで選択"), CLR_DUPLICATES);
  auto* keep_button = flat_button(QStringLiteral("📁 残すフォルダ…"), "#444");
  keep_folder_label_ = new QLabel(QStringLiteral("(残すフォルダ: 未指定)"));
  keep_folder_label_->setStyleSheet(QStringLiteral("color: %1;").arg(CLR_GRAY));
  auto* clear_button = flat_button(QStringLiteral("☐ 全解除"), "#444");
  bar->addWidget(include_empty_);
  bar->addWidget(stop_button_);
  bar->addSpacing(16);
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
  trash_button->setEnabled(capabilities().trash_available);
  actions->addWidget(trash_button);
  actions->addWidget(move_button);
  actions->addWidget(undo_button);
  actions->addStretch(1);
  layout->addLayout(actions);

  auto* split = new QSplitter(Qt::Horizontal);
  tree_ = new QTreeWidget;
  tree_->setAccessibleName(QStringLiteral("重複ファイルの一覧"));
  tree_->setColumnCount(3);
  tree_->setHeaderLabels({QStringLiteral("ファイル"), QStringLiteral("更新日時"), QStringLiteral("備考")});
  tree_->setIconSize(QSize(THUMB_SIDE, THUMB_SIDE));
  tree_->setUniformRowHeights(true);
  tree_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  tree_->header()->setStretchLastSection(false);
  tree_->setStyleSheet(QStringLiteral("QTreeWidget { background: #1A1A1A; color: %1; }").arg(CLR_TEXT));
  preview_ = new QLabel;
  preview_->setAccessibleName(QStringLiteral("プレビュー"));
  preview_->setAlignment(Qt::AlignCenter);
  preview_->setMinimumWidth(300);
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

  connect(include_empty_, &QCheckBox::toggled, this, [this] { start_check(); });
  connect(stop_button_, &QPushButton::clicked, this, [this] { stop_check(); });
  connect(apply_button, &QPushButton::clicked, this, [this] { apply_selected_rule(); });
  connect(keep_button, &QPushButton::clicked, this, [this] { choose_keep_folder(); });
  connect(clear_button, &QPushButton::clicked, this, [this] {
    selection_.clear_ticks();
    sync_ticks_to_tree();
  });
  connect(trash_button, &QPushButton::clicked, this, [this] { trash_ticked(); });
  connect(move_button, &QPushButton::clicked, this, [this] { move_ticked(); });
  connect(undo_button, &QPushButton::clicked, this, [this] { undo_last_batch(); });
  connect(tree_, &QTreeWidget::itemChanged, this,
          [this](QTreeWidgetItem* item, int column) {
            if (column == 0) on_item_changed(item);
          });
  connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
    const int member = item->data(0, MEMBER_ROLE).toInt();
    if (member < 0) return;
    const std::size_t group = item->data(0, GROUP_ROLE).toULongLong();
    open_with_default_application(selection_.groups()[group].members[std::size_t(member)].path);
  });
  connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    if (!item || item->data(0, MEMBER_ROLE).toInt() < 0) return;
    const std::size_t group = item->data(0, GROUP_ROLE).toULongLong();
    const std::size_t member = std::size_t(item->data(0, MEMBER_ROLE).toInt());
    if (group < selection_.groups().size() && member < selection_.groups()[group].members.size())
      update_preview_label(preview_, selection_.groups()[group].members[member].path, QSize(400, 400),
                           preview_description_);
  });
  update_status();
}

void DuplicateWindow::start_check() {
  if (stop_) stop_->store(true);
  if (thumbnails_stop_) thumbnails_stop_->store(true);
  stop_ = std::make_shared<std::atomic<bool>>(false);
  const std::uint64_t generation = ++generation_;
  checking_ = true;
  stop_button_->setEnabled(true);
  selection_.reset({});
  rebuild_tree();
  write_to_terminal(QStringLiteral("--- 重複チェック開始 (%1件) ---").arg(qulonglong(paths_->size())));
  DuplicateCheckOptions options;
  options.include_empty = include_empty_->isChecked();
  options.stop = stop_.get();
  options.progress = [](const std::string& line) { write_to_terminal(line); };
  QPointer<DuplicateWindow> self(this);
  // The worker owns what it reads: the path list, the stop flag and its options.
  std::thread([self, generation, paths = paths_, stop = stop_, options]() mutable {
    lower_thread_priority();
    HashCache cache(HashCache::default_path());
    cache.load();
    options.cache = &cache;
    options.stop = stop.get();
    DuplicateReport report = find_duplicates(*paths, options);
    post_ui_task([self, generation, report = std::move(report)]() mutable {
      if (self) self->finish_check(std::move(report), generation);
    });
  }).detach();
  update_status();
}

void DuplicateWindow::stop_check() {
  if (stop_ && checking_) {
    stop_->store(true);
    write_to_terminal(QStringLiteral("重複チェックを中止しています…"));
  }
}

void DuplicateWindow::finish_check(DuplicateReport report, std::uint64_t generation) {
  if (generation != generation_) return;
  checking_ = false;
  stop_button_->setEnabled(false);
  for (const SkippedFile& skipped : report.skipped)
    write_to_terminal(std::string_view(skipped_file_line(skipped)));
  for (const std::string& notice : report.notices) write_to_terminal(std::string_view(notice));
  selection_.reset(std::move(report.groups));
  write_to_terminal(finish_line(report.stopped, selection_.groups().size(), selection_.file_count(),
                                report.skipped.size()));
  rebuild_tree();
}

void DuplicateWindow::rebuild_tree() {
  syncing_ = true;
  tree_->clear();
  syncing_ = false;
  fill_next_ = 0;
  if (thumbnails_stop_) thumbnails_stop_->store(true);
  update_status();
  if (!selection_.groups().empty()) {
    fill_some();
    load_thumbnails();
  }
}

// The rows go in a chunk per turn so that ten thousand groups never hold the window up.
void DuplicateWindow::fill_some() {
  syncing_ = true;
  const std::vector<FileGroup>& groups = selection_.groups();
  const std::size_t end = std::min(groups.size(), fill_next_ + FILL_CHUNK);
  for (; fill_next_ < end; ++fill_next_) {
    const std::size_t g = fill_next_;
    const FileGroup& group = groups[g];
    auto* top = new QTreeWidgetItem;
    top->setText(0, group_heading(g, group));
    top->setData(0, GROUP_ROLE, qulonglong(g));
    top->setData(0, MEMBER_ROLE, -1);
    top->setFirstColumnSpanned(false);
    for (std::size_t m = 0; m < group.members.size(); ++m) {
      const GroupMember& member = group.members[m];
      auto* row = new QTreeWidgetItem(top);
      row->setText(0, path_text(member.path));
      row->setText(1, date_text(member.identity.mtime_ns));
      if (member.hard_link) row->setText(2, QStringLiteral("ハードリンク"));
      row->setData(0, GROUP_ROLE, qulonglong(g));
      row->setData(0, MEMBER_ROLE, int(m));
      row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
      row->setCheckState(0, selection_.ticked(g, m) ? Qt::Checked : Qt::Unchecked);
    }
    tree_->addTopLevelItem(top);
    top->setExpanded(true);
  }
  syncing_ = false;
  if (fill_next_ < groups.size()) {
    QPointer<DuplicateWindow> self(this);
    const std::uint64_t generation = generation_;
    QTimer::singleShot(0, this, [self, generation] {
      if (self && self->generation_ == generation) self->fill_some();
    });
  }
}

void DuplicateWindow::load_thumbnails() {
  thumbnails_stop_ = std::make_shared<std::atomic<bool>>(false);
  std::vector<std::pair<std::pair<std::size_t, std::size_t>, std::string>> wanted;
  for (std::size_t g = 0; g < selection_.groups().size() && wanted.size() < THUMBNAILS; ++g)
    for (std::size_t m = 0; m < selection_.groups()[g].members.size() && wanted.size() < THUMBNAILS; ++m)
      wanted.push_back({{g, m}, selection_.groups()[g].members[m].path});
  QPointer<DuplicateWindow> self(this);
  const std::uint64_t generation = generation_;
  std::thread([self, generation, wanted = std::move(wanted), stop = thumbnails_stop_] {
    lower_thread_priority();
    for (const auto& [where, path] : wanted) {
      if (stop->load()) return;
      QImage image = get_universal_thumbnail(path, QSize(THUMB_SIDE, THUMB_SIDE));
      if (image.isNull()) continue;
      post_ui_task([self, generation, where, image = std::move(image), stop] {
        if (!self || stop->load() || self->generation_ != generation) return;
        QTreeWidgetItem* top = self->tree_->topLevelItem(int(where.first));
        if (!top || top->childCount() <= int(where.second)) return;
        self->syncing_ = true;
        top->child(int(where.second))->setIcon(0, QIcon(QPixmap::fromImage(image)));
        self->syncing_ = false;
      });
    }
  }).detach();
}

void DuplicateWindow::sync_ticks_to_tree() {
  syncing_ = true;
  for (int g = 0; g < tree_->topLevelItemCount(); ++g) {
    QTreeWidgetItem* top = tree_->topLevelItem(g);
    for (int m = 0; m < top->childCount(); ++m)
      top->child(m)->setCheckState(0, selection_.ticked(std::size_t(g), std::size_t(m)) ? Qt::Checked : Qt::Unchecked);
  }
  syncing_ = false;
  update_status();
}

void DuplicateWindow::on_item_changed(QTreeWidgetItem* item) {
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
  if (ticked && selection_.group_with_nothing_kept() == group) {
    selection_.set_ticked(group, member, false);
    dialogs().warning(this, QStringLiteral("確認"),
                      QString::fromStdString(nothing_kept_message(selection_.groups()[group], group)));
  }
  sync_ticks_to_tree();
}

void DuplicateWindow::apply_selected_rule() {
  const auto rule = KeepRule(rule_box_->currentData().toInt());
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
  keep_folder_ = path_bytes(*folder);
  keep_folder_label_->setText(QStringLiteral("残すフォルダ: %1").arg(*folder));
}

bool DuplicateWindow::refuse_whole_group() {
  const std::optional<std::size_t> whole = selection_.group_with_nothing_kept();
  if (!whole) return false;
  dialogs().warning(this, QStringLiteral("確認"),
                    QString::fromStdString(nothing_kept_message(selection_.groups()[*whole], *whole)));
  return true;
}

void DuplicateWindow::trash_ticked() {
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
  const GroupSelection::ActionPlan plan = selection_.plan_action();
  report_changed_groups(selection_.groups(), plan.changed_groups);
  write_to_terminal(QStringLiteral("--- ゴミ箱へ移動開始 (%1件) ---").arg(qulonglong(plan.paths.size())));
  std::size_t done = 0, failures = 0;
  BatchJournal journal(JournalKind::Trash, journal_notice_to_terminal());
  std::vector<std::size_t> steps;
  for (std::size_t index = 0; index < plan.paths.size(); ++index) {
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
  if (std::optional<std::string> batch = journal.finish()) batches_.push_back(*batch);
  after_action();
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
  const FileOperationCounts counts = transfer_files(plan.paths, false, path_bytes(*folder), &journal);
  write_to_terminal(QStringLiteral("--- 移動終了 (成功:%1, スキップ:%2, 失敗:%3) ---")
                        .arg(counts.success).arg(counts.skipped).arg(counts.errors));
  if (std::optional<std::string> batch = journal.finish()) batches_.push_back(*batch);
  after_action();
  QString summary = file_operation_summary(counts);
  if (!plan.changed_groups.empty())
    summary += QStringLiteral("\n変更があったためスキップしたグループ: %1").arg(qulonglong(plan.changed_groups.size()));
  dialogs().information(this, QStringLiteral("完了"), summary);
}

void DuplicateWindow::after_action() {
  selection_.drop_changed_files();
  rebuild_tree();
}

void DuplicateWindow::undo_last_batch() {
  if (checking_) return;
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
  const std::size_t count = read_batch(id)->undoable_steps();
  if (!dialogs().ask_yes_no(this, QStringLiteral("確認"),
                            QStringLiteral("%1 件の操作を元に戻しますか？").arg(qulonglong(count))))
    return;
  write_to_terminal(QStringLiteral("--- ファイル操作を元に戻す開始 (%1件) ---").arg(qulonglong(count)));
  const UndoReport report = undo_batch(id, [](const QString& line) { write_to_terminal(line); });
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
  status_->setText(status_line(checking_, selection_.groups().size(), selection_.file_count(),
                               selection_.ticked_count(), selection_.ticked_bytes()));
}

void DuplicateWindow::closeEvent(QCloseEvent* event) {
  if (stop_) stop_->store(true);
  if (thumbnails_stop_) thumbnails_stop_->store(true);
  QWidget::closeEvent(event);
}

DuplicateWindow* open_duplicate_window(QWidget* parent,
                                       std::shared_ptr<const std::vector<std::string>> paths) {
  auto* window = new DuplicateWindow(std::move(paths), parent);
  window->show();
  return window;
}

}  // namespace tandrel
