#include "support/accessible_names.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

#include <algorithm>

namespace tandrel::testing {
namespace {

bool has_letter(const QString& text) {
  return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetter(); });
}

bool is_control(const QWidget* widget) {
  return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QPlainTextEdit*>(widget) ||
         qobject_cast<const QTextEdit*>(widget) || qobject_cast<const QAbstractItemView*>(widget) ||
         qobject_cast<const QComboBox*>(widget) || qobject_cast<const QAbstractButton*>(widget) ||
         qobject_cast<const QAbstractSpinBox*>(widget);
}

// A view's headers, corner button and cell editors, a combo box's own list and entry and a spin
// box's entry are spoken as parts of that control.
bool is_part_of_another_control(const QWidget* widget) {
  if (qobject_cast<const QHeaderView*>(widget)) return true;
  for (const QWidget* up = widget->parentWidget(); up; up = up->parentWidget()) {
    if (qobject_cast<const QComboBox*>(up) || qobject_cast<const QAbstractSpinBox*>(up) ||
        qobject_cast<const QAbstractItemView*>(up)) {
      return true;
    }
  }
  return false;
}

// Qt relates a label to the control it is the buddy of only when the two share a parent.
bool has_buddy_label(const QWidget* widget) {
  const QWidget* parent = widget->parentWidget();
  if (!parent) return false;
  const QList<QLabel*> labels = parent->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
  return std::any_of(labels.begin(), labels.end(), [widget](const QLabel* label) {
    return label->buddy() == widget && has_letter(label->text());
  });
}

}  // namespace

QStringList unnamed_controls(QWidget* window) {
  QStringList unnamed;
  for (QWidget* widget : window->findChildren<QWidget*>()) {
    if (!is_control(widget) || is_part_of_another_control(widget)) continue;
    if (has_buddy_label(widget)) continue;
    // Qt on Linux reads a combo box's current choice as its name, whatever name it was given: only
    // a label related to it says what it is for.
    if (qobject_cast<const QComboBox*>(widget)) {
      unnamed << QStringLiteral("QComboBox %1 (no label)").arg(widget->objectName());
      continue;
    }
    if (has_letter(widget->accessibleName())) continue;
    const auto* button = qobject_cast<const QAbstractButton*>(widget);
    if (button && has_letter(button->text())) continue;
    unnamed << QStringLiteral("%1 %2").arg(QString::fromLatin1(widget->metaObject()->className()),
                                           widget->objectName());
  }
  return unnamed;
}

}  // namespace tandrel::testing
