/*
 * Gathers into one call the installers of the result-window command handlers, each feature
 * installing its own handlers, in the order shown.
 */
#include "app/feature_commands.h"

#include "duplicate_window/duplicate_command.h"
#include "export/excel_command.h"
#include "fileops/file_commands.h"
#include "foldermap/folder_map_command.h"
#include "gallery/gallery_command.h"
#include "results/content_refinement.h"

namespace tandrel {

void install_feature_commands() {
  install_content_refinement_commands();
  install_file_operation_commands();
  install_gallery_command();
  install_folder_map_command();
  install_excel_command();
  install_duplicate_command();
}

}  // namespace tandrel
