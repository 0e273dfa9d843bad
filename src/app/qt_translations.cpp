/*
 * Installs Qt's Japanese "qtbase" catalogue on the application at most once. The translator
 * carries a marker object name, so a repeated call finds it among the application's direct
 * children and returns true without loading again.
 */
#include "app/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace tandrel {

bool install_qt_translations(QCoreApplication& app) {
  const QString name = QStringLiteral("tandrel_qt_translations");
  if (app.findChild<QTranslator*>(name, Qt::FindDirectChildrenOnly)) return true;
  // Owned by the application, which uses it until it ends.
  auto* translator = new QTranslator(&app);
  translator->setObjectName(name);
  if (!translator->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"),
                        QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    // A translator that failed to load is deleted, so no child with the marker name remains and a
    // later call tries again.
    delete translator;
    return false;
  }
  app.installTranslator(translator);
  return true;
}

}  // namespace tandrel
