// GoogleTest entry point for every test binary: an offscreen QApplication exists for the whole run.

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/feature_commands.h"

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  tandrel::install_feature_commands();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
