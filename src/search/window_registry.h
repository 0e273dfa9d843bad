#pragma once
// The registry of open result windows and the refine target. Main thread only.

#include <functional>
#include <string>
#include <vector>

namespace tandrel {

// What the registry and the search controller need of a result window.
class RefineTarget {
 public:
  virtual ~RefineTarget() = default;
  // The selected rows when more than one is selected, otherwise the whole hit list.
  virtual std::vector<std::string> get_target_files() const = 0;
  // Redraws the refine-target button for whether this window is the current target.
  virtual void update_button_appearance() = 0;
};

// Open windows in opening order; a window enters when it is opened and leaves in its close
// handler through unregister_result_window.
std::vector<RefineTarget*>& result_windows();
RefineTarget* current_active_window();

// Makes `window` the refine target: ticks the refine check box, focuses the main window and
// redraws every window's button.
void set_active_window(RefineTarget* window);

// Each window's update_button_appearance, in order; one failure does not stop the others.
void update_all_window_buttons();

// For a closing window: leaves the registry; when it was the target, the target becomes none,
// the refine check box goes off and every button is redrawn.
void unregister_result_window(RefineTarget* window);

// The main window installs these; without them the calls do nothing.
struct MainWindowHooks {
  std::function<void(bool on)> set_refine_checked;
  std::function<void()> focus_main_window;
};
void set_main_window_hooks(MainWindowHooks hooks);

}  // namespace tandrel
