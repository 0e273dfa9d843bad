#include "app/capability_detection.h"

#include "core/capabilities.h"

#include "thumbs/thumb_modules.h"

#include <QImageReader>

#include <cstdio>

namespace tandrel {

void detect_capabilities() {
  Capabilities& flags = capabilities();
  // The workbook writer is linked in and QFile::moveToTrash is part of Qt Core, so both are
  // always present in this build; the warning lines stay for builds that drop them.
  flags.xlsx_available = true;
  flags.trash_available = true;
  if (!flags.xlsx_available)
    std::printf("Warning: xlsx library not found. Excel export is disabled.\n");
  if (!flags.trash_available)
    std::printf("Warning: trash library not found. Moving files to the trash is disabled.\n");

  const QList<QByteArray> formats = QImageReader::supportedImageFormats();
  flags.image_support = formats.contains("jpeg") && formats.contains("png");

  // Sets the PDF and video flags and prints the PDF warning itself.
  probe_optional_modules();
  std::fflush(stdout);
}

}  // namespace tandrel
