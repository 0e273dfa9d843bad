#include "app/atomic_file.h"

#include <QFile>
#include <QSaveFile>

namespace tandrel {

bool write_file_atomically(const std::string& path, const QByteArray& bytes, QString* error) {
  auto fail = [error](const QString& why) {
    if (error) *error = why;
    return false;
  };
  const QString name = QFile::decodeName(QByteArray::fromStdString(path));
  if (path.empty() || QFile::encodeName(name).toStdString() != path)
    return fail(QStringLiteral("ファイル名を正確に扱えません"));

  QSaveFile file(name);
  // Qt falls back to writing in place only when the temporary file is refused for lack of
  // permission; everything else (a missing folder, a full disk) stays a failure.
  file.setDirectWriteFallback(true);
  if (!file.open(QIODevice::WriteOnly)) return fail(file.errorString());
  if (file.write(bytes) != bytes.size()) {
    const QString why = file.errorString();
    file.cancelWriting();
    file.commit();
    return fail(why);
  }
  if (!file.commit()) return fail(file.errorString());
  return true;
}

}  // namespace tandrel
