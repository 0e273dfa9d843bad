#include "app/application.h"

#include "app/app_icon.h"
#include "app/capability_detection.h"
#include "app/edit_menu.h"
#include "app/feature_commands.h"
#include "app/main_window.h"
#include "app/qt_translations.h"
#include "core/task_queue.h"
#include "core/terminal.h"
#include "fileops/file_undo_command.h"
#include "results/list_file_commands.h"
#include "results/result_window_factory.h"
#include "search/search_controller.h"
#include "thumbs/thumb_modules.h"
#include "ui/widget_style.h"

#include <QApplication>
#include <QTimer>

namespace tandrel {

MainWindow* start_application(QApplication& app) {
  detect_capabilities();
  install_qt_translations(app);
  apply_dark_theme(app);

  app.setWindowIcon(application_icon());
  set_result_window_factory(open_search_result_window);
  install_feature_commands();
  auto* window = new MainWindow();
  window->set_list_file_commands([window] { save_active_window_results(window); },
                                 [window] { load_txt(window); });
  window->show();
  start_loading_optional_modules();
  // Qt releases widgets and images where they are deleted, on the main thread, so there is no
  // separate reclamation pass to schedule.
  start_ui_task_pump(window);
  install_edit_menu(app);
  write_to_terminal(QStringLiteral("Tandrel V8.75: Universal Thumbnail Engine 準備完了。"));
  window->restore_autosave();
  // Once the window shows: batches of file operations that a crash cut short.
  QTimer::singleShot(0, window, [window] { review_interrupted_batches(window); });
  return window;
}

}  // namespace tandrel
