// GoogleTest entry point for every test binary: an offscreen QApplication exists for the whole run.

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/feature_commands.h"
#include "support/run_cache_home.h"

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  QTemporaryDir cache_home(QDir::tempPath() + QStringLiteral("/tandrel-test-cache-XXXXXX"));
  if (cache_home.isValid()) tandrel::testing::set_run_cache_home(cache_home.path().toLocal8Bit().constData());
  tandrel::install_feature_commands();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
