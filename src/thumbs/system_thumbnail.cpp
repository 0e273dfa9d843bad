/*
 * Holds the run-wide thumbnailer time limit and builds the qlmanage argument list on every
 * platform; every thread shares the limit through one atomic count of milliseconds, which starts
 * at SYSTEM_THUMBNAILER_TIME_LIMIT.
 */
#include "thumbs/system_thumbnail.h"

#include "platform/child_process.h"

#include <atomic>

namespace tandrel {
namespace {

std::atomic<long long> time_limit_ms{SYSTEM_THUMBNAILER_TIME_LIMIT.count()};

}  // namespace

std::chrono::milliseconds system_thumbnailer_time_limit() {
  return std::chrono::milliseconds(time_limit_ms.load());
}

void set_system_thumbnailer_time_limit(std::chrono::milliseconds limit) {
  time_limit_ms = limit.count();
}

std::vector<std::string> quicklook_arguments(const std::string& file_path, int edge,
                                             const std::string& work_folder) {
  return {"qlmanage", "-ti", option_safe_path(file_path), "-s", std::to_string(edge), "-o", work_folder};
}

}  // namespace tandrel
