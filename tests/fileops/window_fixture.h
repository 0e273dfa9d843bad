#pragma once
// A ready result window over real files in a scratch folder, with scripted dialogs and the
// terminal lines at hand.

#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>

#include <string>
#include <vector>

#include "core/constants.h"
#include "fileops/path_text.h"
#include "fileops_fixture.h"
#include "results/result_table_view.h"
#include "results/result_window_fixture.h"
#include "support/scripted_dialogs.h"

namespace tandrel::testing {

class FileWindowTest : public ResultWindowTest {
 protected:
  // One hit per name, in order, each a small file holding its name, with a record of its own
  // (the size field is the row's position, so that rows can be told apart by their records).
  // `folder` (made when missing) is a sub-folder of the scratch folder, empty for itself.
  SearchResultWindow* open_files(const std::vector<std::string>& names,
                                 const std::string& folder = {}) {
    if (!folder.empty()) scratch_.folder(folder);
    HitList hits;
    for (std::size_t i = 0; i < names.size(); ++i) {
      const std::string path = scratch_.file(in(folder, names[i]), names[i]);
      hits.files.push_back(path);
      hits.infos.push_back("2024/01/01 00:00:00,2024/02/0" + std::to_string(1 + i % 9) +
                           " 10:00:00," + std::to_string(i) + ".00," + path);
    }
    SearchResultWindow* window = open_ready(std::move(hits));
    finish_fill(window);
    return window;
  }

  static std::string in(const std::string& folder, const std::string& name) {
    return folder.empty() ? name : folder + "/" + name;
  }

  static void select_rows(SearchResultWindow* window, const std::vector<int>& rows) {
    QItemSelectionModel* selection = window->table_view()->selectionModel();
    selection->clearSelection();
    for (const int row : rows) {
      selection->select(window->table_model()->index(row, 0),
                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
  }

  // The paths of the table's rows in table order, as the rows hold them (the path column shows a
  // line break as a mark).
  static std::vector<std::string> table_paths(SearchResultWindow* window) {
    std::vector<std::string> paths;
    const std::size_t shown = static_cast<std::size_t>(window->table_model()->rowCount());
    for (std::size_t row = 0; row < shown; ++row) paths.push_back(window->tree_data()[row].path);
    return paths;
  }

  static QString shown(const std::string& bytes) { return path_text(bytes); }

  // The last box or question the command showed.
  const ScriptedDialogs::Call& last_call() const { return dialogs_.calls.back(); }

  JournalHome journal_home_;
  Scratch scratch_;
  ScriptedDialogs dialogs_;
  TerminalLines terminal_;
};

}  // namespace tandrel::testing
