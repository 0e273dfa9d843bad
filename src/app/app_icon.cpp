/*
 * Builds the application icon from built-in square PNGs, 16 to 256 pixels, each added at its size.
 */
#include "app/app_icon.h"

namespace tandrel {

QIcon application_icon() {
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64, 128, 256})
    icon.addFile(QStringLiteral(":/tandrel/icons/hicolor/%1x%1/apps/tandrel.png").arg(size),
                 QSize(size, size));
  return icon;
}

}  // namespace tandrel
