// The Tandrel desktop application.

#include "app/application.h"
#include "app/main_window.h"
#include "platform/exit_cleanup.h"

#include <QApplication>

#include <memory>

int main(int argc, char** argv) {
  // Before any thread starts, so that an interrupt never leaves a child or temporary folder.
  tandrel::install_interrupt_cleanup();
  QApplication app(argc, argv);
  std::unique_ptr<tandrel::MainWindow> window(tandrel::start_application(app));
  return app.exec();
}
