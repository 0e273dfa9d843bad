#pragma once
// The workbook export command of a result window.

namespace tandrel {

// Installs the handlers of "📊 EXCEL" (results/result_commands.h).
void install_excel_command();

}  // namespace tandrel
