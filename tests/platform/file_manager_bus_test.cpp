// Reveal over a private session bus, started before any test touches D-Bus: a file manager
// owning org.freedesktop.FileManager1 receives ShowItems with the byte-exact file URI and nothing
// else starts. (Without one, the parent folder opens: desktop_services_test.cpp, which then runs
// against this bus too.)

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QObject>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QStringList>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/desktop_services.h"
#include "platform/fake_opener.h"

namespace tandrel {
namespace {

// One dbus-daemon for the whole test binary; only tests in this file rely on it.
class PrivateSessionBus : public ::testing::Environment {
 public:
  void SetUp() override {
    // No service folders: nothing on this bus can be activated, so no real file manager starts.
    if (!config_dir_.isValid()) return;
    QFile config(config_dir_.filePath(QStringLiteral("bus.conf")));
    if (!config.open(QIODevice::WriteOnly)) return;
    config.write(
        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
        " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
        "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
        "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
        "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
    config.close();
    daemon_.setProgram(QStringLiteral("dbus-daemon"));
    daemon_.setArguments({QStringLiteral("--config-file=") + config.fileName(),
                          QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    daemon_.start();
    if (!daemon_.waitForStarted(5000) || !daemon_.waitForReadyRead(5000)) return;
    const QByteArray address = daemon_.readLine().trimmed();
    if (!address.isEmpty()) qputenv("DBUS_SESSION_BUS_ADDRESS", address);
  }
  void TearDown() override {
    daemon_.kill();
    daemon_.waitForFinished(5000);
  }

 private:
  QTemporaryDir config_dir_;
  QProcess daemon_;
};

const auto* const bus_environment = ::testing::AddGlobalTestEnvironment(new PrivateSessionBus);

class FakeFileManager : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

 public:
  std::vector<QStringList> shown;

 public Q_SLOTS:
  Q_SCRIPTABLE void ShowItems(const QStringList& uris, const QString& startup_id) {
    Q_UNUSED(startup_id);
    shown.push_back(uris);
  }
};

class FileManagerBus : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!QDBusConnection::sessionBus().isConnected()) {
      GTEST_SKIP() << "no private session bus (dbus-daemon missing?)";
    }
    ASSERT_TRUE(opener_.valid());
  }
  testing::FakeOpener opener_;
};

TEST_F(FileManagerBus, AFileManagerIsAskedToShowTheByteExactUri) {
  QDBusConnection service =
      QDBusConnection::connectToBus(QString::fromLocal8Bit(qgetenv("DBUS_SESSION_BUS_ADDRESS")),
                                    QStringLiteral("fake-file-manager"));
  ASSERT_TRUE(service.isConnected());
  FakeFileManager manager;
  ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                                     QDBusConnection::ExportScriptableSlots));
  ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.FileManager1")));

  ASSERT_TRUE(reveal_in_file_manager("/srv/caf\xE9 #1;$(id).jpg"));
  QElapsedTimer clock;
  clock.start();
  while (manager.shown.empty() && clock.elapsed() < 5000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  ASSERT_EQ(manager.shown.size(), 1u);
  EXPECT_EQ(manager.shown[0], QStringList{"file:///srv/caf%E9%20%231%3B%24%28id%29.jpg"});
  // The answer arrives; a marker shows that no fallback opener ran before it.
  QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  open_with_default_application("/marker");
  const auto calls = opener_.wait_for_calls(1);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], std::vector<QString>{"/marker"});

  service.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
  service.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
  QDBusConnection::disconnectFromBus(QStringLiteral("fake-file-manager"));
}

}  // namespace
}  // namespace tandrel

#include "file_manager_bus_test.moc"
