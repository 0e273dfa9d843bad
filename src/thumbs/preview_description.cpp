#include "thumbs/preview_description.h"

#include "core/constants.h"
#include "core/japanese_line_breaks.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace tandrel {
namespace {

// More lines than this scroll inside the line, so that the picture keeps the pane's height.
constexpr int MAX_VISIBLE_LINES = 6;

bool is_copy_or_select_all(const QKeyEvent* key) {
  return key->matches(QKeySequence::Copy) || key->matches(QKeySequence::SelectAll);
}

}  // namespace

PreviewDescriptionView::PreviewDescriptionView(const QString& background, QWidget* parent)
    : QTextEdit(parent) {
  setObjectName(QStringLiteral("preview_description"));
  setAccessibleName(PREVIEW_DESCRIPTION_NAME);
  setFont(make_font(QStringLiteral("Hiragino Sans"), 10));
  setReadOnly(true);
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  setFocusPolicy(Qt::StrongFocus);
  setTabChangesFocus(true);
  setAcceptRichText(false);
  setFrameShape(QFrame::NoFrame);
  setLineWrapMode(QTextEdit::WidgetWidth);
  // Between Japanese characters by the line rules; anywhere only where a word (a long file
  // name, a seed) is wider than the pane.
  setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Never wider than the pane gives; exactly as tall as its lines.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  document()->setDocumentMargin(4);
  setStyleSheet(QStringLiteral("QTextEdit { background: %1; color: %2; border: none; }")
                    .arg(background, QLatin1String(CLR_GRAY)));
  connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
          [this] { fit_height(); });
  hide();
}

void PreviewDescriptionView::show_description(const std::optional<QString>& text) {
  if (!text || text->trimmed().isEmpty()) {
    description_.clear();
    shown_with_line_rules_ = false;
    clear();
    hide();
    return;
  }
  description_ = *text;
  // A text that holds joiners or no-break spaces of its own is shown as it is: taking the line
  // rules out again would change it.
  shown_with_line_rules_ =
      !description_.contains(WORD_JOINER) && !description_.contains(QChar(0x00A0));
  setPlainText(shown_with_line_rules_ ? with_japanese_line_rules(description_) : description_);
  moveCursor(QTextCursor::Start);
  show();
  fit_height();
}

void PreviewDescriptionView::fit_height() {
  const QFontMetrics metrics(font());
  const int margins = int(std::ceil(2 * document()->documentMargin()));
  const int most = MAX_VISIBLE_LINES * metrics.lineSpacing() + margins;
  const int needed = int(std::ceil(document()->size().height()));
  const int height = std::clamp(needed, metrics.lineSpacing() + margins, most) + 2 * frameWidth();
  if (height != this->height() || minimumHeight() != height) setFixedHeight(height);
}

QSize PreviewDescriptionView::sizeHint() const { return {1, height()}; }

QSize PreviewDescriptionView::minimumSizeHint() const { return {1, height()}; }

bool PreviewDescriptionView::event(QEvent* event) {
  // The window's own shortcuts (the result window copies paths) must not take these keys
  // while the line has the focus.
  if (event->type() == QEvent::ShortcutOverride &&
      is_copy_or_select_all(static_cast<QKeyEvent*>(event))) {
    event->accept();
    return true;
  }
  return QTextEdit::event(event);
}

void PreviewDescriptionView::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Copy) && !textCursor().hasSelection()) {
    QGuiApplication::clipboard()->setText(description_);
    event->accept();
    return;
  }
  QTextEdit::keyPressEvent(event);
}

QMimeData* PreviewDescriptionView::createMimeDataFromSelection() const {
  auto* data = new QMimeData;
  const QTextCursor cursor = textCursor();
  const bool everything =
      cursor.selectionStart() == 0 && cursor.selectionEnd() >= document()->characterCount() - 1;
  if (everything) {
    data->setText(description_);
    return data;
  }
  const QString selected = cursor.selectedText().replace(QChar::ParagraphSeparator, u'\n');
  data->setText(shown_with_line_rules_ ? without_japanese_line_rules(selected) : selected);
  return data;
}

}  // namespace tandrel
