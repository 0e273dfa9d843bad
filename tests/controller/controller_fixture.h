#pragma once
// Shared pieces of the controller tests: a result window double, pumping the task queue until
// something happened, and a fixture that leaves the registry and the controller as it found them.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QStringList>
#include <QWidget>

#include "app/main_window.h"
#include "search/window_registry.h"

namespace tandrel::testing {

// Runs the task queue and the event loop until `done` holds. The deadline only keeps a broken
// build from hanging the suite; nothing is measured.
bool pump_until(const std::function<bool()>& done);

class FakeResultWindow final : public QWidget, public RefineTarget {
 public:
  FakeResultWindow(QWidget* master, std::vector<std::string> files);
  ~FakeResultWindow() override;
  std::vector<std::string> get_target_files() const override { return files; }
  void update_button_appearance() override { ++button_updates; }

  std::vector<std::string> files;
  std::vector<std::string> infos;
  std::optional<QString> total_count;
  std::optional<double> elapsed_time;
  int button_updates = 0;
};

QStringList terminal_messages(const MainWindow& window);  // lines without their time stamps

class ControllerTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Installs a factory that opens FakeResultWindows and records them.
  void use_fake_windows();

  std::unique_ptr<MainWindow> window;
  std::vector<FakeResultWindow*> opened;
};

}  // namespace tandrel::testing
