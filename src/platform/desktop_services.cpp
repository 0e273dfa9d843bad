#include "platform/desktop_services.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QUrl>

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
  return QProcess::startDetached(program, arguments);
}

#ifndef Q_OS_MACOS
bool open_parent_folder(const QString& absolute_path) {
  return start_detached(QStringLiteral("xdg-open"),
                        {QFileInfo(absolute_path).absolutePath()});
}
#endif

}  // namespace

QString path_argument(const std::string& path) {
  const QString text = QFile::decodeName(QByteArray::fromStdString(path));
  // Not cleaned: "a/../b" must keep its meaning when "a" is a symbolic link.
  if (QDir::isAbsolutePath(text)) return text;
  return QDir::current().absoluteFilePath(text);
}

bool open_with_default_application(const std::string& path) {
#ifdef Q_OS_MACOS
  return start_detached(QStringLiteral("open"), {path_argument(path)});
#else
  return start_detached(QStringLiteral("xdg-open"), {path_argument(path)});
#endif
}

bool reveal_in_file_manager(const std::string& path) {
  const QString absolute = path_argument(path);
#ifdef Q_OS_MACOS
  return start_detached(QStringLiteral("open"), {QStringLiteral("-R"), absolute});
#else
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return open_parent_folder(absolute);
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  call << QStringList{QString::fromUtf8(QUrl::fromLocalFile(absolute).toEncoded())} << QString();
  // Asynchronous, so that a slow activation of the file manager never blocks the window; the
  // watcher lives until the answer (or the bus timeout) arrives.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), QCoreApplication::instance());
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                   [absolute](QDBusPendingCallWatcher* self) {
                     if (self->isError()) open_parent_folder(absolute);
                     self->deleteLater();
                   });
  return true;
#endif
}

bool move_to_trash(const std::string& path, QString* reason) {
  QFile file(QFile::decodeName(QByteArray::fromStdString(path)));
  if (file.moveToTrash()) return true;
  if (reason) {
    *reason = file.errorString();
  }
  return false;
}

}  // namespace tandrel
