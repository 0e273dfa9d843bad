// SearchResultWindow's rows and their marks: renamed, moved and removed rows, sorting, and the
// selection that the check marks and the status line follow. Main thread only.

#include "results/search_result_window.h"

#include <QItemSelectionModel>
#include <QLabel>
#include <QScrollBar>

#include <algorithm>

#include "results/result_sort.h"
#include "results/result_status.h"
#include "results/result_table_model.h"
#include "results/result_table_view.h"

namespace tandrel {

void SearchResultWindow::rename_rows(
    const std::vector<std::pair<std::size_t, std::string>>& renames) {
  // first starts past any valid row and last at 0, so the two end up spanning every renamed row.
  // Renames of rows 3 and 40 redraw rows 3 to 40 in one call.
  std::size_t first = tree_data_.size();
  std::size_t last = 0;
  for (const auto& [row, path] : renames) {
    // Indices outside tree_data are skipped without any notice.
    if (row >= tree_data_.size()) continue;
    tree_data_.set_path(row, path);
    first = std::min(first, row);
    last = std::max(last, row);
  }
  if (first <= last) model_->rows_changed(first, last);
}

void SearchResultWindow::move_row_to_end(std::size_t row) {
  if (closed_ || row >= tree_data_.size()) return;
  // The rest of an unfinished fill goes in at once, so that the row can follow it.
  model_->append_rows(tree_data_.size() - std::min(model_->inserted_rows(), tree_data_.size()));
  fill_pending_ = false;
  // Clears the marks while the display indices still hold.
  tree_->selectionModel()->clearSelection();
  // tree_data_ moves inside the callback, so the model can wrap the data change with its own
  // notifications.
  model_->move_row_to_end(row, [this, row] { tree_data_.move_to_end(row); });
  // After the move the row is the last one, at index size − 1.
  select_only_row(tree_data_.size() - 1);
}

void SearchResultWindow::remove_rows(const std::vector<std::size_t>& rows) {
  if (closed_ || rows.empty()) return;
  std::vector<char> gone(tree_data_.size(), 0);
  for (const std::size_t row : rows) {
    if (row < tree_data_.size()) gone[row] = 1;
  }
  constexpr std::size_t NONE = static_cast<std::size_t>(-1);
  // Maps old indices to new ones; removing row 1 of 4 gives 0→0, 2→1, 3→2, and row 1 maps to NONE.
  std::vector<std::size_t> new_index(tree_data_.size(), NONE);
  std::size_t kept = 0;
  for (std::size_t row = 0; row < tree_data_.size(); ++row) {
    if (!gone[row]) new_index[row] = kept++;
  }
  // Only rows already in the table count, so after the refill the table shows the same prefix
  // minus the removed rows.
  const std::size_t shown = std::min(model_->inserted_rows(), tree_data_.size());
  std::size_t shown_after = 0;  // rows of the table that stay in it
  for (std::size_t row = 0; row < shown; ++row) shown_after += gone[row] ? 0 : 1;
  std::vector<std::size_t> still_selected;
  // Selection, current row and scroll position are captured in old indices before clear_rows drops
  // them.
  for (const std::size_t row : selected_rows()) {
    if (new_index[row] != NONE) still_selected.push_back(new_index[row]);
  }
  const QModelIndex current = tree_->selectionModel()->currentIndex();
  const std::size_t current_after =
      current.isValid() && static_cast<std::size_t>(current.row()) < new_index.size()
          ? new_index[static_cast<std::size_t>(current.row())]
          : NONE;
  const int scrolled = tree_->verticalScrollBar()->value();

  // One reset for the whole removal: row-by-row removals would cost the view a pass each.
  model_->clear_rows();
  // update_selection_info runs while the table is empty, so the check marks are cleared before the
  // rows shift.
  update_selection_info();
  tree_data_.remove(rows);
  model_->append_rows(shown_after);

  QItemSelection selection;
  // Merges consecutive new indices into one selection range each; for example, 2, 3, 4, 7 gives
  // ranges 2–4 and 7.
  for (std::size_t i = 0; i < still_selected.size();) {
    std::size_t j = i;
    while (j + 1 < still_selected.size() && still_selected[j + 1] == still_selected[j] + 1) ++j;
    selection.select(model_->index(static_cast<int>(still_selected[i]), 0),
                     model_->index(static_cast<int>(still_selected[j]), RESULT_COLUMN_COUNT - 1));
    i = j + 1;
  }
  QItemSelectionModel* model_selection = tree_->selectionModel();
  // NoUpdate restores the current row without changing the selection, and only if that row is
  // still shown in the table.
  if (current_after != NONE && current_after < shown_after) {
    model_selection->setCurrentIndex(model_->index(static_cast<int>(current_after), 0),
                                     QItemSelectionModel::NoUpdate);
  }
  if (!selection.isEmpty()) model_selection->select(selection, QItemSelectionModel::Select);
  tree_->verticalScrollBar()->setValue(scrolled);
}

void SearchResultWindow::sort_column(ResultColumn column) {
  // The check-mark column and the Count sentinel are never sorted.
  if (column == ResultColumn::Check || column == ResultColumn::Count) return;
  // Clicking the same column again flips the direction; a new column always starts ascending.
  if (sort_col_ == column) {
    sort_reverse_ = !sort_reverse_;
  } else {
    sort_reverse_ = false;
    sort_col_ = column;
  }
  // The table must let go of the rows, and the marks be cleared, before the rows move.
  model_->clear_rows();
  update_selection_info();
  sort_rows(tree_data_, column, sort_reverse_);
  populate_tree();
  model_->set_sort_marks(sort_col_, sort_reverse_);
}

RowRanges SearchResultWindow::selected_ranges() const {
  RowRanges ranges;
  for (const QItemSelectionRange& range : tree_->selectionModel()->selection()) {
    // Empty or negative ranges are skipped; normalize_ranges then limits the rest to rows that are
    // both in the table and in tree_data.
    if (range.top() < 0 || range.bottom() < range.top()) continue;
    ranges.emplace_back(static_cast<std::size_t>(range.top()),
                        static_cast<std::size_t>(range.bottom()));
  }
  return normalize_ranges(std::move(ranges), std::min(tree_data_.size(), model_->inserted_rows()));
}

std::vector<std::size_t> SearchResultWindow::selected_rows() const {
  std::vector<std::size_t> rows;
  for (const auto& [first, last] : selected_ranges()) {
    // The ranges are inclusive, so first..last yields last − first + 1 rows.
    for (std::size_t i = first; i <= last; ++i) rows.push_back(i);
  }
  return rows;
}

void SearchResultWindow::select_only_row(std::size_t row) {
  // Rows that the fill has not inserted yet cannot be selected, so the call does nothing for them.
  if (row >= model_->inserted_rows()) return;
  const QModelIndex index = model_->index(static_cast<int>(row), 0);
  tree_->selectionModel()->setCurrentIndex(
      index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  tree_->scrollTo(index);
}

std::vector<std::string> SearchResultWindow::selected_paths() const {
  std::vector<std::string> paths;
  for (const auto& [first, last] : selected_ranges()) {
    for (std::size_t i = first; i <= last; ++i) paths.push_back(tree_data_[i].path);
  }
  return paths;
}

void SearchResultWindow::update_selection_info() {
  RowRanges selected = selected_ranges();
  // Compares the earlier marks with the new selection and reports only the spans that changed, so
  // only those rows are redrawn.
  const SelectionSummary summary = apply_selection_marks(tree_data_, checked_ranges_, selected);
  checked_ranges_ = std::move(selected);
  for (const auto& [first, last] : summary.changed) model_->check_marks_changed(first, last);
  status_label_->setText(selection_status_text(last_status_base_, summary.count, summary.total_mb));
}

void SearchResultWindow::toggle_all(bool select) {
  QItemSelectionModel* selection = tree_->selectionModel();
  // Deselecting, or selecting in an empty table, simply clears the selection.
  if (!select || model_->rowCount() == 0) {
    selection->clearSelection();
    return;
  }
  selection->select(QItemSelection(model_->index(0, 0),
                                   model_->index(model_->rowCount() - 1, RESULT_COLUMN_COUNT - 1)),
                    QItemSelectionModel::ClearAndSelect);
}

}  // namespace tandrel
