#pragma once
// The workbook export command of a result window ("📊 EXCEL"). Main thread; the export itself runs
// on a background thread of its own.

#include <optional>
#include <string>

#include <QString>

namespace tandrel {

class SearchResultWindow;

// Installs the handler of "📊 EXCEL" (results/result_commands.h).
void install_excel_command();

// The question, the save dialog and the start of the background step.
void export_excel(SearchResultWindow& window);

// "選択された" with a selection, "全" without.
QString excel_question_text(bool selected, std::size_t count);

}  // namespace tandrel
