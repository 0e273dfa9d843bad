#pragma once
// The thumbnail engine: any file and a box give an RGB888 or RGBA8888 image that fits the box,
// or a null image. Worker threads only (it may run a thumbnailer process); keeps no state, no
// cache; calls run in parallel, also for the same file. Never throws.

#include <string>

#include <QImage>
#include <QSize>

namespace tandrel {

QImage get_universal_thumbnail(const std::string& file_path, QSize size = QSize(500, 500));

// The last resort: the system thumbnail service in a fresh private temporary folder that is
// removed again on every path. Not box-fitted beyond the service's own promise (longer side at
// most the larger box side).
QImage get_system_thumbnail(const std::string& file_path, QSize size);

}  // namespace tandrel
