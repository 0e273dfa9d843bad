#include "fileops/path_text.h"

#include <QByteArray>
#include <QFile>

namespace tandrel {

QString path_text(std::string_view bytes) {
  return QFile::decodeName(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

std::string path_bytes(const QString& text) { return QFile::encodeName(text).toStdString(); }

}  // namespace tandrel
