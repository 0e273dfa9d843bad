/*
 * Shows only the first inserted_ rows of a row vector it borrows and never owns, so the window's
 * chunked fill decides what the view sees. data turns each row's raw bytes into text with the
 * local file name decoding and marks line breaks in names and paths. append_rows, clear_rows and
 * move_row_to_end wrap every change in the matching begin/end notifications, and the two redraw
 * methods clip their ranges to the inserted rows. set_sort_marks stores the column and direction
 * that headerData passes to heading_text.
 */
#include "results/result_table_model.h"

#include <QByteArray>
#include <QFile>

#include "core/constants.h"
#include "results/result_sort.h"

namespace tandrel {
namespace {

// Goes through QFile::decodeName, Qt's decoding for file names, so the bytes are read in the local
// 8-bit encoding rather than being assumed to be UTF-8.
QString bytes_text(std::string_view bytes) {
  return QFile::decodeName(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

// A name may hold line breaks; the table would show only its first line. Each break (CR LF
// counting as one) shows as "↵" instead, on screen only.
QString with_line_break_marks(QString text) {
  static const QString mark = QStringLiteral("\u21B5");
  qsizetype i = 0;
  // The size is read again on each pass because a CR LF pair shrinks the text by one: "a\r\nb"
  // becomes "a↵b", and i then moves past the mark to "b".
  while (i < text.size()) {
    const char16_t c = text.at(i).unicode();
    const bool crlf = c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n';
    if (c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == 0x85 || c == 0x2028 ||
        c == 0x2029) {
      text.replace(i, crlf ? 2 : 1, mark);
    }
    // The mark is a single UTF-16 unit, so one step always lands just past it, whether it replaced
    // one character or two.
    ++i;
  }
  return text;
}

}  // namespace

ResultTableModel::ResultTableModel(const ResultRows* rows, QObject* parent)
    : QAbstractTableModel(parent), rows_(rows) {}

int ResultTableModel::rowCount(const QModelIndex& parent) const {
  // Counts only the rows announced through append_rows, not the vector's full size, so the view
  // never asks for rows the fill has not reached.
  return parent.isValid() ? 0 : static_cast<int>(inserted_);
}

int ResultTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : RESULT_COLUMN_COUNT;
}

QVariant ResultTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || static_cast<std::size_t>(index.row()) >= inserted_) return {};
  const auto column = column_from_index(index.column());
  if (!column) return {};
  if (role == Qt::TextAlignmentRole) {
    return *column == ResultColumn::Check ? QVariant(Qt::AlignCenter)
                                          : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
  }
  if (role != Qt::DisplayRole) return {};
  // Indexing without a size check relies on inserted_ never exceeding the vector's size, which
  // holds as long as clear_rows runs before the vector shrinks.
  const ResultRow& row = (*rows_)[static_cast<std::size_t>(index.row())];
  switch (*column) {
    case ResultColumn::Check: return row.checked ? UC_CHECKED : UC_UNCHECKED;
    case ResultColumn::Name: return with_line_break_marks(bytes_text(row.name()));
    case ResultColumn::Path: return with_line_break_marks(bytes_text(row.path));
    case ResultColumn::Mtime: return bytes_text(row.mtime());
    case ResultColumn::Type: return bytes_text(row.type());
    case ResultColumn::Size: return bytes_text(row.size());
    case ResultColumn::Count: break;
  }
  return {};
}

QVariant ResultTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal) return {};
  const auto column = column_from_index(section);
  if (!column) return {};
  if (role == Qt::DisplayRole) return heading_text(*column, sorted_column_, descending_);
  if (role == Qt::TextAlignmentRole) return QVariant(Qt::AlignCenter);
  return {};
}

void ResultTableModel::clear_rows() {
  beginResetModel();
  inserted_ = 0;
  endResetModel();
}

void ResultTableModel::append_rows(std::size_t count) {
  // Caps the request at the rows not yet in the table, and the inner min keeps the subtraction
  // from wrapping. For example, with 1000 rows, 900 inserted and a request for 500, rows 900..999
  // are announced.
  count = std::min(count, rows_->size() - std::min(rows_->size(), inserted_));
  if (count == 0) return;
  beginInsertRows({}, static_cast<int>(inserted_), static_cast<int>(inserted_ + count - 1));
  inserted_ += count;
  endInsertRows();
}

void ResultTableModel::check_marks_changed(std::size_t first, std::size_t last) {
  if (first >= inserted_) return;
  // Clips to the table, so with 50 rows inserted a range of 40..80 redraws rows 40..49.
  last = std::min(last, inserted_ - 1);
  const int check = static_cast<int>(ResultColumn::Check);
  Q_EMIT dataChanged(index(static_cast<int>(first), check), index(static_cast<int>(last), check),
                     {Qt::DisplayRole});
}

void ResultTableModel::rows_changed(std::size_t first, std::size_t last) {
  // Also drops an inverted range, which check_marks_changed does not test.
  if (first >= inserted_ || first > last) return;
  last = std::min(last, inserted_ - 1);
  Q_EMIT dataChanged(index(static_cast<int>(first), 0),
                     index(static_cast<int>(last), RESULT_COLUMN_COUNT - 1), {Qt::DisplayRole});
}

void ResultTableModel::move_row_to_end(std::size_t row, const std::function<void()>& reorder) {
  if (row >= inserted_) return;
  // The view drops the row before reorder moves it in the vector. inserted_ falls by one and then
  // rises by one, so the count ends where it started and the reinserted row is the table's last.
  beginRemoveRows({}, static_cast<int>(row), static_cast<int>(row));
  reorder();
  --inserted_;
  endRemoveRows();
  beginInsertRows({}, static_cast<int>(inserted_), static_cast<int>(inserted_));
  ++inserted_;
  endInsertRows();
}

void ResultTableModel::set_sort_marks(std::optional<ResultColumn> sorted_column, bool descending) {
  sorted_column_ = sorted_column;
  descending_ = descending;
  // Only the header text depends on the sort marks, so every section is flagged without resetting
  // the model.
  Q_EMIT headerDataChanged(Qt::Horizontal, 0, RESULT_COLUMN_COUNT - 1);
}

Qt::ItemFlags ResultTableModel::flags(const QModelIndex& index) const {
  const Qt::ItemFlags base = QAbstractTableModel::flags(index);
  // Only real cells get the drag flag; an invalid index keeps the base flags.
  return index.isValid() ? base | Qt::ItemIsDragEnabled : base;
}

}  // namespace tandrel
