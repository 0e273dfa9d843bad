// The Tandrel desktop application.

#include "app/application.h"
#include "app/main_window.h"

#include <QApplication>

#include <memory>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  std::unique_ptr<tandrel::MainWindow> window(tandrel::start_application(app));
  return app.exec();
}
