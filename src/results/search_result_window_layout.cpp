// SearchResultWindow's widgets: toolbars, split pane with table and preview, status bar, context
// menu, styles. The commands behind them live in search_result_window.cpp or in the command files
// that connect to the public buttons and actions.

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidgetAction>

#include "core/capabilities.h"
#include "core/constants.h"
#include "results/fitted_preview_label.h"
#include "thumbs/preview_description.h"
#include "results/result_table_model.h"
#include "results/result_table_view.h"
#include "results/search_result_window.h"
#include "ui/widget_style.h"

namespace tandrel {
namespace {

// Colours for the table body, its header sections, the splitter and its handle, and the neutral
// toolbar buttons; they are only ever passed as style-sheet arguments.
constexpr const char* TABLE_BG = "#1A1A1A";
constexpr const char* HEADING_BG = "#333333";
constexpr const char* PANE_BG = "#333";
constexpr const char* NEUTRAL_BTN = "#444";
// SASH_WIDTH is used as the splitter's handle width and is also subtracted from the initial split
// sizes, so the two panes plus the handle add up to the chosen total.
constexpr int SASH_WIDTH = 4;
constexpr int LEFT_PANE_WIDTH = 1000;
// Around the preview, in the pane's colour.
constexpr int PREVIEW_MARGIN = 10;

// Flat button with black bold text in the application's one flat-button style.
QPushButton* flat_button(const QString& text, const char* colour, bool highlight = true) {
  // The button is made without a parent and gets one once add_with_gaps puts it into a toolbar
  // layout.
  auto* button = new QPushButton(text);
  // FONT_BOLD() is set before styling so every flat button in both toolbars shares the same bold
  // face.
  button->setFont(FONT_BOLD());
  button->setCursor(Qt::PointingHandCursor);
  style_flat_button(button, QString::fromLatin1(colour), CLR_BLACK, 8, highlight);
  return button;
}

// A gap of zero or less adds no spacer, so passing 0 leaves the widget right against its
// neighbour; toolbar_strip sets the layout's own spacing to 0.
void add_with_gaps(QHBoxLayout* layout, QWidget* widget, int left, int right) {
  if (left > 0) layout->addSpacing(left);
  layout->addWidget(widget);
  if (right > 0) layout->addSpacing(right);
}

// The object name limits the background rule to the strip itself, so buttons and labels inside
// keep their own styles. Callers get the QHBoxLayout back through layout() with a static_cast,
// which is valid only because the layout is created here as a QHBoxLayout.
QFrame* toolbar_strip() {
  auto* strip = new QFrame;
  strip->setObjectName(QStringLiteral("toolbar"));
  strip->setStyleSheet(QStringLiteral("QFrame#toolbar { background: %1; }").arg(CLR_CARD));
  auto* layout = new QHBoxLayout(strip);
  layout->setContentsMargins(0, 2, 0, 2);
  layout->setSpacing(0);
  return strip;
}

}  // namespace

QWidget* SearchResultWindow::create_top_toolbar() {
  QFrame* strip = toolbar_strip();
  // This static_cast holds only while toolbar_strip keeps building a QHBoxLayout.
  auto* layout = static_cast<QHBoxLayout*>(strip->layout());
  // The refine, select-all and select-none buttons are kept in members and not bound to a command
  // here; other code reaches them through refine_button(), select_all_button() and
  // select_none_button().
  refine_btn_ = new QPushButton(QStringLiteral("絞り込み対象"));
  refine_btn_->setFont(FONT_BOLD());
  refine_btn_->setFlat(true);
  select_all_btn_ = flat_button(QStringLiteral("☑ 全選択"), NEUTRAL_BTN);
  select_none_btn_ = flat_button(QStringLiteral("☐ 全解除"), NEUTRAL_BTN);
  auto* copy_paths_btn = flat_button(QStringLiteral("📋 パスコピー"), CLR_OP_COPY);
  auto* copy_btn = flat_button(QStringLiteral("📄 コピー"), CLR_OP_COPY);
  auto* move_btn = flat_button(QStringLiteral("🚚 移動"), CLR_OP_MOVE);
  auto* rename_batch_btn = flat_button(QStringLiteral("✏ 置換リネーム"), CLR_OP_RENAME);
  auto* rename_sequential_btn = flat_button(QStringLiteral("🔢 連番リネーム"), CLR_OP_RENAME);
  // Only these five buttons are bound, so command_button() returns them for these commands.
  bind_button(copy_paths_btn, ResultCommand::CopyPaths);
  bind_button(copy_btn, ResultCommand::Copy);
  bind_button(move_btn, ResultCommand::Move);
  bind_button(rename_batch_btn, ResultCommand::RenameBatch);
  bind_button(rename_sequential_btn, ResultCommand::RenameSequential);
  add_with_gaps(layout, refine_btn_, 10, 10);
  add_with_gaps(layout, select_all_btn_, 2, 2);
  add_with_gaps(layout, select_none_btn_, 2, 2);
  // The 10 px gap before the copy-paths button sets the file commands apart from the selection
  // buttons.
  add_with_gaps(layout, copy_paths_btn, 10, 2);
  add_with_gaps(layout, copy_btn, 2, 2);
  add_with_gaps(layout, move_btn, 2, 2);
  add_with_gaps(layout, rename_batch_btn, 2, 2);
  add_with_gaps(layout, rename_sequential_btn, 2, 20);
  // The stretch takes all spare width, so the buttons stay packed at the left when the window
  // grows wider.
  layout->addStretch(1);
  return strip;
}

QWidget* SearchResultWindow::create_bottom_toolbar() {
  QFrame* strip = toolbar_strip();
  auto* layout = static_cast<QHBoxLayout*>(strip->layout());

  auto* label = new QLabel(QStringLiteral("📖 中身検索:"));
  label->setFont(FONT_BOLD());
  label->setStyleSheet(
      QStringLiteral("color: %1; background: %2;").arg(CLR_REFINE_ACTIVE, CLR_CARD));

  // The entry sits 5 px inside the strip vertically and keeps 2 px around its text.
  auto* entry_box = new QWidget;
  // The entry sits in its own box so these vertical margins can be applied without changing the
  // strip's margins.
  auto* entry_layout = new QVBoxLayout(entry_box);
  entry_layout->setContentsMargins(0, 5, 0, 5);
  content_kw_var_ = new QLineEdit;
  content_kw_var_->setAccessibleName(QStringLiteral("中身検索"));
  label->setBuddy(content_kw_var_);
  // The bold font must be set before the width is computed below, because fontMetrics() reads the
  // entry's current font.
  content_kw_var_->setFont(FONT_BOLD());
  content_kw_var_->setFrame(false);
  content_kw_var_->setTextMargins(0, 2, 0, 2);
  content_kw_var_->setStyleSheet(QStringLiteral("QLineEdit { color: %1; background: %2;"
                                               " border: none; }")
                                    .arg(CLR_REFINE_ACTIVE, CLR_ENTRY));
  // The width is 15 '0' glyphs of the bold font plus 8 px; for example, a '0' 7 px wide gives 15 *
  // 7 + 8 = 113 px.
  content_kw_var_->setFixedWidth(content_kw_var_->fontMetrics().horizontalAdvance(QChar('0')) * 15 +
                                8);
  entry_layout->addWidget(content_kw_var_);
  // With the window as its event filter, the window sees the entry's key events before the
  // QLineEdit does; otherwise the entry would take the undo key for its own text.
  content_kw_var_->installEventFilter(this);

  auto* content_search_btn = flat_button(QStringLiteral("🔍 実行"), CLR_REFINE_ACTIVE, false);
  undo_btn_ = flat_button(QStringLiteral("↩ 戻す"), NEUTRAL_BTN);
  // set_undo_look styles undo_btn_, so it can only run after that button exists; AsBuilt is the
  // look before any history has been pushed.
  set_undo_look(UndoLook::AsBuilt);
  auto* gallery_btn = flat_button(QStringLiteral("📸 ギャラリー"), CLR_ACCENT);
  auto* map_btn = flat_button(QStringLiteral("🌳 マップ"), CLR_MAP);
  bind_button(content_search_btn, ResultCommand::ContentRefine);
  // The undo button and the shortcut below both go through ResultCommand::Undo, so they behave the
  // same.
  bind_button(undo_btn_, ResultCommand::Undo);
  bind_button(gallery_btn, ResultCommand::Gallery);
  bind_button(map_btn, ResultCommand::Map);

  add_with_gaps(layout, label, 10, 10);
  add_with_gaps(layout, entry_box, 0, 0);
  add_with_gaps(layout, content_search_btn, 2, 2);
  add_with_gaps(layout, undo_btn_, 2, 10);
  // Without the workbook writer, bind_button is never called for Excel, so
  // command_button(ResultCommand::Excel) stays nullptr.
  if (capabilities().xlsx_available) {
    auto* excel_btn = flat_button(QStringLiteral("📊 EXCEL"), CLR_SUCCESS);
    bind_button(excel_btn, ResultCommand::Excel);
    add_with_gaps(layout, excel_btn, 15, 2);
  }
  add_with_gaps(layout, gallery_btn, 20, 5);
  add_with_gaps(layout, map_btn, 5, 5);
  auto* duplicates_btn = flat_button(QStringLiteral("🧬 重複チェック"), CLR_DUPLICATES);
  bind_button(duplicates_btn, ResultCommand::Duplicates);
  add_with_gaps(layout, duplicates_btn, 5, 5);
  layout->addStretch(1);

  // Command-Z on macOS, Ctrl+Z elsewhere.
  undo_shortcut_ = new QShortcut(QKeySequence::Undo, this);
  // WindowShortcut makes it fire wherever focus is inside this window, not only when one
  // particular widget has focus.
  undo_shortcut_->setContext(Qt::WindowShortcut);
  connect(undo_shortcut_, &QShortcut::activated, this, [this] { run_command(ResultCommand::Undo); });
  return strip;
}

void SearchResultWindow::create_context_menu() {
  // Parented to the window, the menu is deleted along with it.
  context_menu_ = new QMenu(this);
  context_menu_->setTearOffEnabled(false);
  context_menu_->setFont(FONT_MAIN());
  context_menu_->setStyleSheet(
      QStringLiteral("QMenu { background: %1; color: %2; }"
                     "QMenu::item:selected { background: %3; }"
                     "QMenu::item:disabled { color: #777; }")
          .arg(CLR_CARD, CLR_TEXT, CLR_ACCENT));
  // Menu entries use the same ResultCommand values as the toolbar buttons, so a command does the
  // same thing from either place; command_action() returns these actions.
  bind_action(context_menu_->addAction(QStringLiteral("📂 ファイルの場所を開く")),
              ResultCommand::OpenLocation);
  context_menu_->addSeparator();
  bind_action(context_menu_->addAction(QStringLiteral("📋 パスコピー (選択中)")),
              ResultCommand::CopyPaths);
  bind_action(context_menu_->addAction(QStringLiteral("📄 コピー (選択中)")), ResultCommand::Copy);
  bind_action(context_menu_->addAction(QStringLiteral("🚚 移動 (選択中)")), ResultCommand::Move);
  context_menu_->addSeparator();
  bind_action(context_menu_->addAction(QStringLiteral("✏️ 名前を変更 (個別)")),
              ResultCommand::RenameSingle);
  context_menu_->addSeparator();
  if (capabilities().trash_available) {
    // A menu entry cannot take its own text colour; a flat button in the menu can.
    auto* action = new QWidgetAction(context_menu_);
    action->setText(QStringLiteral("🗑️ ゴミ箱へ移動 (選択中)"));
    auto* button = new QPushButton(action->text());
    button->setFlat(true);
    button->setFont(FONT_MAIN());
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent;"
                                         " border: none; text-align: left;"
                                         " padding: 4px 24px 4px 24px; }"
                                         "QPushButton:hover { background: %2; }")
                              .arg(CLR_EXCL, CLR_ACCENT));
    action->setDefaultWidget(button);
    // A QWidgetAction's default widget takes the click itself, so the handler closes the menu and
    // triggers the action by hand. That lets whatever bind_action attached to the action run.
    connect(button, &QPushButton::clicked, action, [this, action] {
      context_menu_->close();
      action->trigger();
    });
    context_menu_->addAction(action);
    // The action is bound after it is added, the same as the plain entries.
    bind_action(action, ResultCommand::Trash);
  } else {
    QAction* unavailable = context_menu_->addAction(QStringLiteral("🗑️ ゴミ箱へ移動 (利用不可)"));
    unavailable->setEnabled(false);
    // The disabled placeholder goes straight into command_actions_ without bind_action, so
    // command_action(Trash) returns it but it is wired to no command.
    command_actions_[static_cast<std::size_t>(ResultCommand::Trash)] = unavailable;
  }
  context_menu_->addSeparator();
  // Enabled by the file operations once this window has a batch to take back.
  QAction* undo_files = context_menu_->addAction(QStringLiteral("↩ ファイル操作を元に戻す"));
  // The entry starts disabled.
  undo_files->setEnabled(false);
  bind_action(undo_files, ResultCommand::UndoFileOperation);
}

void SearchResultWindow::create_table() {
  // The view starts without a parent; adding it to the splitter in create_widgets reparents it
  // there.
  tree_ = new ResultTableView(nullptr);
  tree_->setAccessibleName(QStringLiteral("検索結果"));
  // The model reads tree_data_ through this pointer, not a copy, so changes to the rows are
  // wrapped by model calls such as clear_rows, rows_changed and append_rows.
  model_ = new ResultTableModel(&tree_data_, this);
  tree_->setModel(model_);
  tree_->setSelectionBehavior(QAbstractItemView::SelectRows);
  tree_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // sort_column sorts tree_data_ itself and model_->set_sort_marks shows the sort state, so the
  // view's own sorting and sort indicator stay off.
  tree_->setSortingEnabled(false);
  tree_->setWordWrap(false);
  tree_->setShowGrid(false);
  tree_->setCornerButtonEnabled(false);
  tree_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  tree_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  tree_->setFont(make_font(QStringLiteral("Hiragino Sans"), 9));
  // Fixed row heights keep a million rows cheap for the view.
  tree_->verticalHeader()->hide();
  tree_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // Rows are the font height plus 6 px; for example, a 14 px font gives 20 px rows.
  tree_->verticalHeader()->setDefaultSectionSize(tree_->fontMetrics().height() + 6);
  QHeaderView* header = tree_->horizontalHeader();
  header->setFont(make_font(QStringLiteral("Hiragino Sans"), 9, true));
  header->setSectionsClickable(true);
  header->setHighlightSections(false);
  header->setSortIndicatorShown(false);
  header->setStretchLastSection(false);
  header->setSectionResizeMode(QHeaderView::Interactive);
  // The cast from the loop index assumes ResultColumn values run from 0 up to RESULT_COLUMN_COUNT
  // - 1 in display order.
  for (int i = 0; i < RESULT_COLUMN_COUNT; ++i) {
    header->resizeSection(i, column_info(static_cast<ResultColumn>(i)).width);
  }
  tree_->setStyleSheet(
      QStringLiteral("QTableView { background: %1; color: %2; border: none;"
                     " selection-background-color: %3; selection-color: %2; }"
                     "QHeaderView::section { background: %4; color: white; border: none;"
                     " border-right: 1px solid #222; padding: 3px; }"
                     "QHeaderView { background: %1; }"
                     "QScrollBar { background: %5; border: none; }"
                     "QScrollBar:vertical { width: 14px; }"
                     "QScrollBar:horizontal { height: 14px; }"
                     "QScrollBar::handle { background: %6; min-height: 24px; min-width: 24px; }"
                     "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }"
                     "QScrollBar::add-page, QScrollBar::sub-page { background: none; }")
          .arg(TABLE_BG, CLR_TEXT, CLR_ACCENT, HEADING_BG, CLR_CARD, CLR_LINE));
}

void SearchResultWindow::create_widgets(const std::optional<QString>& total_count,
                                        const std::optional<double>& elapsed_time) {
  // Made first because the first fill below already writes the status text; placed last.
  status_label_ = new QLabel;
  // The vertical stack, top to bottom: top toolbar, bottom toolbar, splitter (the only stretching
  // item), then the status label.
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(create_top_toolbar());
  layout->addWidget(create_bottom_toolbar());

  splitter_ = new QSplitter(Qt::Horizontal);
  splitter_->setHandleWidth(SASH_WIDTH);
  splitter_->setChildrenCollapsible(false);
  splitter_->setStyleSheet(QStringLiteral("QSplitter { background: %1; }"
                                         "QSplitter::handle { background: %1; }")
                              .arg(PANE_BG));
  layout->addWidget(splitter_, 1);
  // The timer is parented to the window, so set_initial_sash never runs after the window is
  // destroyed; it waits SASH_DELAY_MS (500 ms) so the window has been laid out first.
  QTimer::singleShot(SASH_DELAY_MS, this, [this] { set_initial_sash(); });

  create_context_menu();
  create_table();
  // The first fill starts before the table joins the splitter and before the preview pane exists.
  populate_tree();
  splitter_->addWidget(tree_);

  auto* preview_pane = new QFrame;
  preview_pane->setObjectName(QStringLiteral("previewPane"));
  preview_pane->setStyleSheet(QStringLiteral("QFrame#previewPane { background: %1; }").arg(CLR_CARD));
  auto* preview_layout = new QVBoxLayout(preview_pane);
  // A margin of the pane's colour around the picture, as in the gallery: a picture as wide as the
  // pane then still shows where it ends, and is never taken for one cut at the window's edge.
  preview_layout->setContentsMargins(PREVIEW_MARGIN, PREVIEW_MARGIN, PREVIEW_MARGIN, PREVIEW_MARGIN);
  preview_label_ = new FittedPreviewLabel(QStringLiteral("PREVIEW"));
  preview_label_->setAccessibleName(QStringLiteral("プレビュー"));
  preview_label_->setAlignment(Qt::AlignCenter);
  preview_label_->setStyleSheet(QStringLiteral("background: %1; color: %2;").arg(CLR_BG, CLR_GRAY));
  // A 1×1 minimum lets the label shrink below its picture's size, so the pane can narrow down to
  // PREVIEW_MIN_WIDTH.
  preview_label_->setMinimumSize(1, 1);
  preview_layout->addWidget(preview_label_);
  preview_description_ = new PreviewDescriptionView(QLatin1String(CLR_CARD));
  preview_layout->addWidget(preview_description_);
  // The sash never squeezes the preview below a usable width.
  preview_pane->setMinimumWidth(PREVIEW_MIN_WIDTH);
  splitter_->addWidget(preview_pane);
  // When the window is resized, the extra width goes to the table and the preview keeps its width.
  splitter_->setStretchFactor(0, 1);
  splitter_->setStretchFactor(1, 0);
  // The table starts at 1000 px and the preview at 1500 − 1000 − 4 = 496 px, until
  // set_initial_sash runs.
  splitter_->setSizes({LEFT_PANE_WIDTH, 1500 - LEFT_PANE_WIDTH - SASH_WIDTH});

  status_label_->setFont(FONT_BOLD());
  status_label_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  status_label_->setStyleSheet(QStringLiteral("background: %1; color: white;").arg(CLR_ACCENT));
  layout->addWidget(status_label_);
  // The status line is first written with the counts the constructor received.
  update_status_bar(total_count, elapsed_time);

  // Signals are connected last, when every widget member is already set, so no handler sees a null
  // pointer.
  connect_events();
}

}  // namespace tandrel
