/*
 * Turns byte-string paths into arguments for desktop openers and starts those openers detached,
 * with no shell between. Revealing asks the file manager over D-Bus, and falls back to opening the
 * parent folder when the bus is down or the call fails. Trashing goes through Qt on macOS and
 * through the byte-based freedesktop trash elsewhere. path_argument switches to a percent-encoded
 * file URI whenever Qt's name decoding would change the path's bytes.
 */
#include "platform/desktop_services.h"

#include "platform/child_process.h"
#include "platform/freedesktop_trash.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#ifndef Q_OS_MACOS
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QCoreApplication>
#endif

namespace tandrel {
namespace {

bool start_detached(const QString& program, const QStringList& arguments) {
  // encodeName gives back the bytes that decodeName produced in path_argument, so the opener
  // receives the original path. True only means the opener was executed, not that it opened
  // anything.
  std::vector<std::string> args{QFile::encodeName(program).toStdString()};
  for (const QString& argument : arguments) args.push_back(QFile::encodeName(argument).toStdString());
  return start_detached_child(args) == 0;
}

// Not cleaned: "a/../b" must keep its meaning when "a" is a symbolic link.
std::string absolute_bytes(const std::string& path) {
  if (!path.empty() && path.front() == '/') return path;
  return QFile::encodeName(QDir::currentPath()).toStdString() + "/" + path;
}

[[maybe_unused]] std::string parent_bytes(const std::string& absolute) {
  // "/a/b" gives "/a"; "/a" has its slash at index 0 and gives "/".
  const auto slash = absolute.rfind('/');
  return slash == 0 || slash == std::string::npos ? std::string("/") : absolute.substr(0, slash);
}

// "file://" + the absolute path's bytes, percent-encoded except "/" and unreserved characters.
QString byte_exact_file_uri(const std::string& absolute) {
  const QByteArray bytes = QByteArray::fromStdString(absolute);
  // Bytes other than "/" and unreserved characters are escaped, so a space becomes "%20" and a
  // lone 0xFF byte becomes "%FF".
  return QStringLiteral("file://") + QString::fromLatin1(bytes.toPercentEncoding("/"));
}

}  // namespace

QString path_argument(const std::string& path) {
  const std::string absolute = absolute_bytes(path);
  const QString text = QFile::decodeName(QByteArray::fromStdString(absolute));
  // A UTF-8 path survives this round trip and is passed as plain text; any other path becomes a
  // URI.
  if (QFile::encodeName(text).toStdString() == absolute) return text;
  return byte_exact_file_uri(absolute);
}

#ifndef Q_OS_MACOS
static bool open_parent_folder(const std::string& absolute_path) {
  return start_detached(QStringLiteral("xdg-open"), {path_argument(parent_bytes(absolute_path))});
}
#endif

bool open_with_default_application(const std::string& path) {
#ifdef Q_OS_MACOS
  return start_detached(QStringLiteral("open"), {path_argument(path)});
#else
  return start_detached(QStringLiteral("xdg-open"), {path_argument(path)});
#endif
}

bool reveal_in_file_manager(const std::string& path) {
#ifdef Q_OS_MACOS
  return start_detached(QStringLiteral("open"), {QStringLiteral("-R"), path_argument(path)});
#else
  const std::string absolute = absolute_bytes(path);
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return open_parent_folder(absolute);
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  // The byte-exact URI is always used here, so that the file manager selects exactly this item;
  // the second argument is an empty startup id.
  call << QStringList{byte_exact_file_uri(absolute)} << QString();
  // Asynchronous, so that a slow activation of the file manager never blocks the window; the
  // watcher lives until the answer (or the bus timeout) arrives.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), QCoreApplication::instance());
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                   [absolute](QDBusPendingCallWatcher* self) {
                     // Runs later on the main thread, so a failure of this fallback reaches no
                     // caller.
                     if (self->isError()) open_parent_folder(absolute);
                     self->deleteLater();
                   });
  return true;
#endif
}

bool move_to_trash(const std::string& path, QString* reason, TrashedItem* where) {
#ifdef Q_OS_MACOS
  // Qt takes the name as text: a name whose bytes do not survive that would name another file.
  const QString text = QFile::decodeName(QByteArray::fromStdString(path));
  // A name whose bytes are not valid UTF-8 is refused here, before Qt could act on another file.
  if (QFile::encodeName(text).toStdString() != path) {
    if (reason) *reason = QStringLiteral("ファイル名を正確に扱えないため移動できません");
    return false;
  }
  QFile file(text);
  if (file.moveToTrash()) {
    // After a successful move, fileName() holds the item's path inside the trash.
    if (where) *where = TrashedItem{QFile::encodeName(file.fileName()).toStdString(), {}};
    return true;
  }
  if (reason) *reason = file.errorString();
  return false;
#else
  return move_to_trash_by_bytes(path, reason, where);
#endif
}

}  // namespace tandrel
