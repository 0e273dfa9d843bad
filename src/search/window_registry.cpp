/*
 * The open result windows and the refine target live in function-local statics, made on first use.
 * Every change of target goes through the hooks the main window installed, and then each window's
 * button is redrawn.
 */
#include "search/window_registry.h"

#include <algorithm>
#include <cstdio>
#include <exception>

namespace tandrel {
namespace {

RefineTarget*& active_window() {
  static RefineTarget* window = nullptr;
  return window;
}

MainWindowHooks& hooks() {
  static MainWindowHooks installed;
  return installed;
}

}  // namespace

std::vector<RefineTarget*>& result_windows() {
  static std::vector<RefineTarget*> windows;
  return windows;
}

RefineTarget* current_active_window() { return active_window(); }

void set_main_window_hooks(MainWindowHooks new_hooks) { hooks() = std::move(new_hooks); }

void set_active_window(RefineTarget* window) {
  active_window() = window;
  // Each hook is tested before its call, so without installed hooks the target still changes and
  // the buttons still redraw.
  if (hooks().set_refine_checked) hooks().set_refine_checked(true);
  if (hooks().focus_main_window) hooks().focus_main_window();
  update_all_window_buttons();
}

void update_all_window_buttons() {
  // A copy: a button update must not be able to invalidate the iteration.
  const std::vector<RefineTarget*> windows = result_windows();
  for (RefineTarget* window : windows) {
    try {
      window->update_button_appearance();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "update_button_appearance failed: %s\n", e.what());
    } catch (...) {
    }
  }
}

void unregister_result_window(RefineTarget* window) {
  auto& windows = result_windows();
  // Removes every copy of the pointer, so a window registered twice still leaves completely.
  windows.erase(std::remove(windows.begin(), windows.end(), window), windows.end());
  // Only the closing target clears the target; closing any other window redraws nothing.
  if (active_window() == window) {
    active_window() = nullptr;
    if (hooks().set_refine_checked) hooks().set_refine_checked(false);
    update_all_window_buttons();
  }
}

}  // namespace tandrel
