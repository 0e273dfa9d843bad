#pragma once
// Runs the tandrel-cli built beside the tests and collects what it printed. Header-only: the
// path to the binary is defined for each test target (TANDREL_CLI_PATH).

#include <QByteArray>
#include <QProcess>
#include <QStringList>

namespace tandrel::testing {

struct CliRun {
  int exit_code;
  QByteArray out;
  QByteArray err;
};

inline CliRun run_cli(const QStringList& args) {
  QProcess process;
  process.start(QStringLiteral(TANDREL_CLI_PATH), args);
  process.waitForFinished(60000);
  return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

}  // namespace tandrel::testing
