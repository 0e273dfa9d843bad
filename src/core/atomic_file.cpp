#include "core/atomic_file.h"

#include "core/write_error_text.h"

#include <cerrno>

#include <QFile>
#include <QSaveFile>

namespace tandrel {

namespace {

bool fail(QString* error, const QString& why) {
  if (error) *error = why;
  return false;
}

// Called right after the failed call, while errno still holds its reason.
bool fail_with_errno(QString* error, const QSaveFile& file) {
  const int reason = errno;
  return fail(error, write_error_text(reason, file.errorString()));
}

}  // namespace

bool write_file_atomically(const std::string& path, const QByteArray& bytes, QString* error) {
  AtomicFileStream file;
  return file.open(path, error) && file.write(bytes.constData(), bytes.size(), error) &&
         file.commit(error);
}

AtomicFileStream::AtomicFileStream() = default;

AtomicFileStream::~AtomicFileStream() {
  if (file_ && file_->isOpen()) file_->cancelWriting();
}

bool AtomicFileStream::open(const std::string& path, QString* error) {
  const QString name = QFile::decodeName(QByteArray::fromStdString(path));
  if (path.empty() || QFile::encodeName(name).toStdString() != path)
    return fail(error, QStringLiteral("ファイル名を正確に扱えません"));
  file_ = std::make_unique<QSaveFile>(name);
  // Qt falls back to writing in place only when the temporary file is refused for lack of
  // permission; everything else (a missing folder, a full disk) stays a failure.
  file_->setDirectWriteFallback(true);
  if (!file_->open(QIODevice::WriteOnly)) return fail_with_errno(error, *file_);
  return true;
}

bool AtomicFileStream::write(const char* data, qint64 size, QString* error) {
  if (!file_ || !file_->isOpen()) return fail(error, QStringLiteral("ファイルが開いていません"));
  if (file_->write(data, size) != size) {
    const int reason = errno;
    const QString why = write_error_text(reason, file_->errorString());
    file_->cancelWriting();
    file_->commit();
    return fail(error, why);
  }
  return true;
}

bool AtomicFileStream::commit(QString* error) {
  if (!file_ || !file_->isOpen()) return fail(error, QStringLiteral("ファイルが開いていません"));
  if (!file_->commit()) return fail_with_errno(error, *file_);
  return true;
}

}  // namespace tandrel
