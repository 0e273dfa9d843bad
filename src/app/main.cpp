#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QLabel window(QStringLiteral("Tandrel V8.75"));
  window.setWindowTitle(QStringLiteral("Tandrel V8.75"));
  window.resize(680, 980);
  window.show();
  return app.exec();
}
