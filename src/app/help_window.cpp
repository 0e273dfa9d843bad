#include "app/help_window.h"

#include "app/help_text.h"
#include "core/constants.h"
#include "core/japanese_line_breaks.h"
#include "ui/widget_style.h"
#include "ui/window_accessibility.h"

#include <QFontMetrics>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

namespace tandrel {
namespace {

// The help text, shown with the joiners that keep its Japanese lines breaking by the usual
// rules; what the user copies is the text without them.
class HelpTextView final : public QPlainTextEdit {
 public:
  using QPlainTextEdit::QPlainTextEdit;

 protected:
  QMimeData* createMimeDataFromSelection() const override {
    auto* data = new QMimeData;
    const QString selected = textCursor().selectedText().replace(QChar::ParagraphSeparator, u'\n');
    data->setText(without_japanese_line_rules(selected));
    return data;
  }
};

}  // namespace

QWidget* show_help_window(QWidget* owner) {
  auto* window = new QWidget(owner, Qt::Window);
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->setObjectName(QStringLiteral("help_window"));
  expose_open_menus(window);
  window->setWindowTitle(QStringLiteral("Tandrel V8.75 ヘルプ"));
  window->resize(700, 600);
  paint_background(window, CLR_BG);

  auto* layout = new QVBoxLayout(window);
  // The text sits 10 px inside the window; the close button has 5 px above and below it.
  layout->setContentsMargins(10, 10, 10, 0);
  layout->setSpacing(10 + 5);

  auto* text = new HelpTextView(window);
  text->setObjectName(QStringLiteral("help_text"));
  text->setAccessibleName(QStringLiteral("ヘルプ"));
  text->setFont(make_font(QStringLiteral("Hiragino Sans"), 10));
  text->setFrameShape(QFrame::NoFrame);
  text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  // Between any two Japanese characters, but by the line-breaking rules; anywhere only where a
  // word is longer than the line.
  text->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  text->document()->setDocumentMargin(10);
  text->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; }")
                          .arg(CLR_CARD, CLR_TEXT));
  text->setPlainText(with_japanese_line_rules(HELP_TEXT()));
  text->setReadOnly(true);
  // Read-only, yet the arrows, Page keys and Ctrl+Home/End move through it and scroll.
  text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  layout->addWidget(text, 1);

  auto* close = new QPushButton(QStringLiteral("閉じる"), window);
  style_flat_button(close, QStringLiteral("#444"), CLR_BLACK);
  close->setFont(FONT_BOLD());
  close->setFixedWidth(width_in_characters(close->font(), 15) + 12);
  QObject::connect(close, &QPushButton::clicked, window, &QWidget::close);
  layout->addWidget(close, 0, Qt::AlignHCenter);
  layout->addSpacing(5);

  window->show();
  text->setFocus(Qt::OtherFocusReason);
  return window;
}

}  // namespace tandrel
