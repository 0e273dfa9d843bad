#pragma once
// The one writer of whole files the program saves for the user (settings, list files and the
// like). Widget-free; any thread, one file per call.

#include <memory>
#include <string>

#include <QByteArray>
#include <QString>

class QSaveFile;

namespace tandrel {

// Makes `bytes` the whole content of the file at `path` (bytes in the file-name encoding).
//
// Where it can, it writes a temporary file beside the target and renames it over the target, so
// that a failed write leaves the old file as it was and no reader ever sees half a file; a
// symbolic link is followed and stays a link, and the permissions of an existing file are kept.
// When the folder does not let us create that temporary file but the file itself may be
// written (a writable file in a read-only folder), the file is rewritten in place instead.
//
// False when nothing could be written, or the write failed; `error` (when given) then says why.
// A path whose bytes cannot be handed to Qt's file layer exactly (a name that is not UTF-8) is
// refused rather than written under a look-alike name.
bool write_file_atomically(const std::string& path, const QByteArray& bytes,
                           QString* error = nullptr);

// The same writer for a file made piece by piece (a large image): open, write as often as
// needed, commit. Destroying it uncommitted discards everything written. One thread at a time.
class AtomicFileStream final {
 public:
  AtomicFileStream();
  ~AtomicFileStream();
  AtomicFileStream(const AtomicFileStream&) = delete;
  AtomicFileStream& operator=(const AtomicFileStream&) = delete;

  bool open(const std::string& path, QString* error = nullptr);
  bool write(const char* data, qint64 size, QString* error = nullptr);
  bool commit(QString* error = nullptr);

 private:
  std::unique_ptr<QSaveFile> file_;
};

}  // namespace tandrel
