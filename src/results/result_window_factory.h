#pragma once
// How the search controller opens a result window in the application. Main thread.

#include <optional>
#include <string>
#include <vector>

#include <QString>

class QWidget;

namespace tandrel {

class RefineTarget;

// Creates and shows a SearchResultWindow owned by `master`, at 1500x750 cut to the screen and
// cascaded from the result window opened before it; the controller registers it.
RefineTarget* open_search_result_window(QWidget* master, std::vector<std::string> matched_files,
                                        std::vector<std::string> info_files,
                                        std::optional<QString> total_count,
                                        std::optional<double> elapsed_time);

}  // namespace tandrel
