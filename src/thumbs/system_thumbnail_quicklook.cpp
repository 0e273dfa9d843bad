// The macOS form of the system thumbnail service: Quick Look through qlmanage.
#ifdef __APPLE__

#include "thumbs/system_thumbnail.h"

#include "thumbs/file_kind.h"
#include "thumbs/image_decode.h"
#include "thumbs/thumbnailer_process.h"

#include <QImageReader>
#include <QFile>

namespace tandrel {

QImage system_thumbnail(const std::string& file_path, int edge, const std::string& work_folder) {
  const std::vector<std::string> argv = {"qlmanage", "-ti", file_path, "-s", std::to_string(edge),
                                         "-o", work_folder};
  if (run_thumbnailer_process(argv, system_thumbnailer_time_limit()) != ProcessOutcome::Finished)
    return {};
  const std::string output = work_folder + "/" + std::string(base_name(file_path)) + ".png";
  QImageReader reader(QFile::decodeName(QByteArray::fromStdString(output)));
  QImage image;
  if (!reader.read(&image)) return {};
  return to_rgb_or_rgba(image);
}

}  // namespace tandrel

#endif  // __APPLE__
