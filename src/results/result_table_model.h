#pragma once
// The result table's model over the window's row vector. Only the first inserted_rows() rows
// are in the table: the window's chunked fill appends them step by step. Main thread only; the
// window owns both the model and the row vector, which outlives it.

#include <functional>
#include <optional>
#include <vector>

#include <QAbstractTableModel>

#include "results/result_columns.h"
#include "results/result_rows.h"

namespace tandrel {

class ResultTableModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  ResultTableModel(const ResultRows* rows, QObject* parent);
  Q_DISABLE_COPY_MOVE(ResultTableModel)

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  // Rows can be dragged out (the view offers their files).
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  std::size_t inserted_rows() const { return inserted_; }
  // Empties the table; call before the row vector is reordered or replaced.
  void clear_rows();
  // Appends the next `count` rows of the vector to the table.
  void append_rows(std::size_t count);
  // Redraws the check marks of rows first..last.
  void check_marks_changed(std::size_t first, std::size_t last);
  // Redraws every cell of rows first..last (their rows were given new paths).
  void rows_changed(std::size_t first, std::size_t last);
  // Deletes the table's row `row` and appends it again at the end of the table; `reorder` moves
  // it to the end of the row vector in between. Every row must be in the table.
  void move_row_to_end(std::size_t row, const std::function<void()>& reorder);
  void set_sort_marks(std::optional<ResultColumn> sorted_column, bool descending);

 private:
  const ResultRows* rows_;
  std::size_t inserted_ = 0;
  std::optional<ResultColumn> sorted_column_;
  bool descending_ = false;
};

}  // namespace tandrel
