#pragma once
// The desktop's own thumbnails, the thumbnail engine's last resort. Any thread; calls run in
// parallel, each in its own work folder.
//
// Linux (freedesktop): the shared thumbnail cache first, then a thumbnailer registered for the
// file's MIME type, run without a shell and killed after SYSTEM_THUMBNAILER_TIME_LIMIT.
// macOS: qlmanage.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <QImage>

namespace tandrel {

// A thumbnailer that hangs is stopped after this long; generous, since a large video or
// document can take several seconds.
inline constexpr std::chrono::milliseconds SYSTEM_THUMBNAILER_TIME_LIMIT{30000};

// What a thumbnailer process may cost besides: its address space (a hostile file that only the
// service reads then costs at most this) and its processor time.
inline constexpr std::uint64_t SYSTEM_THUMBNAILER_MEMORY_LIMIT = std::uint64_t(1) << 30;
inline constexpr std::chrono::seconds SYSTEM_THUMBNAILER_PROCESSOR_LIMIT{20};

// The limit in force (tests shorten it). Any thread.
std::chrono::milliseconds system_thumbnailer_time_limit();
void set_system_thumbnailer_time_limit(std::chrono::milliseconds limit);

// The qlmanage command for `file_path`, writing into `work_folder`. Built on every platform so
// that it is tested everywhere.
std::vector<std::string> quicklook_arguments(const std::string& file_path, int edge,
                                             const std::string& work_folder);

// A thumbnail of `file_path` whose longer side is at most `edge`, or a null image.
// `work_folder` is an existing private folder the service may write into; the caller removes it.
QImage system_thumbnail(const std::string& file_path, int edge, const std::string& work_folder);

}  // namespace tandrel
