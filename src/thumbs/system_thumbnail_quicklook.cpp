// The macOS form of the system thumbnail service: Quick Look through qlmanage.
#ifdef __APPLE__

#include "thumbs/system_thumbnail.h"

#include "platform/child_process.h"
#include "thumbs/file_kind.h"
#include "thumbs/image_decode.h"

namespace tandrel {

QImage system_thumbnail(const std::string& file_path, int edge, const std::string& work_folder) {
  ChildCommand command;
  // Runs under the same memory, processor and time limits as on freedesktop; qlmanage writes its
  // result into work_folder.
  command.args = quicklook_arguments(file_path, edge, work_folder);
  command.memory_limit_bytes = SYSTEM_THUMBNAILER_MEMORY_LIMIT;
  command.processor_time_limit = SYSTEM_THUMBNAILER_PROCESSOR_LIMIT;
  if (run_child(command, system_thumbnailer_time_limit()) != ChildOutcome::Finished) return {};
  // qlmanage names its output after the file's base name with .png added, so photo.jpg gives
  // photo.jpg.png. The picture is not fitted again here; its size rests on the -s edge given to
  // qlmanage.
  const std::string output = work_folder + "/" + std::string(base_name(file_path)) + ".png";
  return decode_image(read_image_file(output));
}

}  // namespace tandrel

#endif  // __APPLE__
