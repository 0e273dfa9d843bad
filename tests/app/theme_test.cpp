// The dark theme reaches what the form's own style sheets do not: drop-down lists, scroll bars
// and pop-up menus, the latter with a visible border. Qt's own dialogs speak Japanese.

#include "app/main_window.h"
#include "app/qt_translations.h"
#include "results/result_window_factory.h"
#include "search/window_registry.h"
#include "ui/widget_style.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QImage>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTranslator>

namespace tandrel {
namespace {

// Puts the application's look back for the tests that follow.
class DarkTheme : public ::testing::Test {
 protected:
  // The style name, palette and style sheet are saved before apply_dark_theme changes them;
  // TearDown puts them back in reverse order, sheet first and style last.
  void SetUp() override {
    style_ = QApplication::style()->name();
    palette_ = QApplication::palette();
    sheet_ = qApp->styleSheet();
    apply_dark_theme(*qApp);
  }
  void TearDown() override {
    qApp->setStyleSheet(sheet_);
    QApplication::setPalette(palette_);
    QApplication::setStyle(style_);
  }
  QString style_;
  QPalette palette_;
  QString sheet_;
};

// Lightness runs 0..255; below 80 counts as dark.
bool dark(const QColor& colour) { return colour.lightness() < 80; }

TEST_F(DarkTheme, MenusHaveAVisibleBorderAroundADarkCard) {
  QMenu menu;
  menu.addAction(QStringLiteral("コピー"));
  menu.addAction(QStringLiteral("すべて選択"));
  // Polishing applies the style sheet first, so sizeHint and the grab both use the themed look.
  menu.ensurePolished();
  menu.resize(menu.sizeHint());
  const QImage image = menu.grab().toImage();
  // The pixel at x = 0, mid-height, lies on the border; the one 4 px in from the right edge lies
  // inside. The border must be more than 40 lightness units brighter than the #1e1e1e card.
  const QColor border = image.pixelColor(0, image.height() / 2);
  const QColor inside = image.pixelColor(image.width() - 4, image.height() / 2);
  EXPECT_EQ(inside.name(), QStringLiteral("#1e1e1e"));
  EXPECT_GT(border.lightness(), inside.lightness() + 40) << border.name().toStdString();
}

TEST_F(DarkTheme, DropDownListsAndScrollBarsAreDark) {
  QComboBox combo;
  combo.addItems({QStringLiteral("--- 選択 ---"), QStringLiteral("今日")});
  combo.ensurePolished();
  // A dark list background with text that is not dark.
  EXPECT_TRUE(dark(combo.view()->palette().color(QPalette::Base)));
  EXPECT_FALSE(dark(combo.view()->palette().color(QPalette::Text)));

  QScrollBar bar(Qt::Vertical);
  bar.setRange(0, 100);
  bar.resize(16, 200);
  const QImage image = bar.grab().toImage();
  long lightness = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) lightness += image.pixelColor(x, y).lightness();
  // The average lightness over all pixels of the 16x200 bar must stay below 90; the sum is a long,
  // so it cannot overflow.
  EXPECT_LT(lightness / (image.width() * image.height()), 90);
}

// Every button of the main window and of a result window draws the same at rest, under the
// pointer, pressed and focused: its colour is also its highlight colour.
TEST_F(DarkTheme, FlatButtonsKeepTheirLookInEveryState) {
  MainWindow main_window;
  main_window.show();
  RefineTarget* target =
      open_search_result_window(&main_window, {"/data/a.jpg"}, {}, std::nullopt, std::nullopt);
  // Registered as the search controller does, which gives the refine button its colours.
  result_windows().push_back(target);
  set_active_window(target);
  QWidget* result = dynamic_cast<QWidget*>(target);
  ASSERT_TRUE(result);
  QApplication::processEvents();
  int checked = 0;
  for (QWidget* window : {static_cast<QWidget*>(&main_window), result}) {
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
      // Hidden or disabled buttons are skipped, since their look is not the one under test.
      if (!button->isVisible() || !button->isEnabled()) continue;
      SCOPED_TRACE(button->text().toStdString());
      const QImage rest = button->grab().toImage();
      // Hover, pressed and focus are forced together into one grab, which must match the rest grab
      // pixel for pixel.
      button->setAttribute(Qt::WA_UnderMouse, true);
      button->setDown(true);
      button->setFocus(Qt::OtherFocusReason);
      const QImage busy = button->grab().toImage();
      button->setDown(false);
      button->setAttribute(Qt::WA_UnderMouse, false);
      EXPECT_EQ(rest, busy);
      ++checked;
    }
  }
  // At least 20 buttons must be checked, so the test cannot pass by finding hardly any.
  EXPECT_GE(checked, 20);
  result->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(QtTranslations, MessageBoxesAndFileDialogsSpeakJapanese) {
  ASSERT_TRUE(install_qt_translations(*qApp)) << "Qt's Japanese catalogue (qt6-translations-l10n)";
  // A second install must also return true.
  EXPECT_TRUE(install_qt_translations(*qApp)) << "a second call changes nothing";
  QMessageBox box(QMessageBox::Question, QStringLiteral("確認"), QStringLiteral("よろしいですか？"),
                  QMessageBox::Yes | QMessageBox::No);
  EXPECT_TRUE(box.button(QMessageBox::Yes)->text().contains(QStringLiteral("はい")))
      << box.button(QMessageBox::Yes)->text().toStdString();
  EXPECT_TRUE(box.button(QMessageBox::No)->text().contains(QStringLiteral("いいえ")))
      << box.button(QMessageBox::No)->text().toStdString();
  // Each pair is a translation context and its English source text; a translation that differs
  // from the English shows the catalogue holds an entry for that context.
  const std::pair<const char*, const char*> texts[] = {
      {"QFileDialog", "Look in:"}, {"QFileDialog", "Save As"}, {"QFileDialog", "&Choose"},
      {"QFileDialog", "File &name:"}, {"QFileDialog", "&Save"}, {"QPlatformTheme", "Cancel"}};
  for (const auto& [context, english] : texts) {
    const QString translated = QCoreApplication::translate(context, english);
    EXPECT_NE(translated, QString::fromLatin1(english)) << english;
  }

  // The translator is found by its object name under the application, removed and deleted, so
  // later tests run without it.
  auto* translator = qApp->findChild<QTranslator*>(QStringLiteral("tandrel_qt_translations"));
  ASSERT_TRUE(translator);
  QCoreApplication::removeTranslator(translator);
  delete translator;
}

}  // namespace
}  // namespace tandrel
