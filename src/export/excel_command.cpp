#include "export/excel_command.h"

namespace tandrel {

void install_excel_command() {}

}  // namespace tandrel
