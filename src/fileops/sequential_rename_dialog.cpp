/*
 * Builds the modal dialog that asks for the numbered rename's base name, start number and digit
 * count, plus a spin box that keeps typed text rather than a stored value. TypedSpinBox reads its
 * number back through read_whole_number every time it steps or reports its arrows, so full-width
 * or signed input works with the arrows. on_run parses both numbers again and accepts only once
 * settings are stored. ask_sequential_rename_settings hands the question to an installed asker
 * when there is one; otherwise it runs the dialog and returns its settings.
 */
#include "fileops/sequential_rename_dialog.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "core/constants.h"
#include "core/dialogs.h"
#include "fileops/rename_names.h"

namespace tandrel {
namespace {

constexpr int DIALOG_WIDTH = 400;
constexpr int DIALOG_HEIGHT = 270;
constexpr int LABEL_CHARS = 15;
constexpr int FIELD_CHARS = 10;
constexpr int BUTTON_CHARS = 10;

// Widths given in characters are measured with the digit zero of the widget's font.
int chars_wide(const QWidget* widget, int chars) {
  // If '0' is 8 pixels wide, ten characters give 80 pixels, so the width follows the font in use.
  return widget->fontMetrics().horizontalAdvance(QLatin1Char('0')) * chars;
}

QString field_style() {
  return QStringLiteral("background: %1; color: white; border: 1px solid %2;")
      .arg(QLatin1String(CLR_ENTRY), QLatin1String(CLR_LINE));
}

// A style sheet on a spin box takes its arrows away in the dark look; the style draws the box,
// its buttons and arrows from these palette colours instead.
void colour_spin_box(QAbstractSpinBox* spin) {
  QPalette palette = spin->palette();
  palette.setColor(QPalette::Base, QColor(CLR_ENTRY));
  palette.setColor(QPalette::Text, QColor(CLR_WHITE));
  palette.setColor(QPalette::Button, QColor(CLR_LINE));
  palette.setColor(QPalette::ButtonText, QColor(CLR_TEXT));
  spin->setPalette(palette);
}

QPushButton* dialog_button(const QString& text, const char* colour, bool bold) {
  auto* button = new QPushButton(text);
  if (bold) button->setFont(FONT_BOLD());
  // Without auto-default, focus alone does not make this button the dialog's default, so Enter
  // does not trigger it that way.
  button->setAutoDefault(false);
  button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: black; border: none;"
                                       " padding: 4px 6px; }")
                            .arg(QLatin1String(colour)));
  button->setMinimumWidth(chars_wide(button, BUTTON_CHARS));
  return button;
}

SequentialRenameAsker& installed_asker() {
  // One asker per process, created on first use; until one is installed it stays
  // default-constructed.
  static SequentialRenameAsker asker;
  return asker;
}

}  // namespace

TypedSpinBox::TypedSpinBox(long long minimum, long long maximum, QWidget* parent)
    : QAbstractSpinBox(parent), minimum_(minimum), maximum_(maximum) {
  // QAbstractSpinBox keeps no value of its own; the arrows work only through the overrides stepBy
  // and stepEnabled.
  setButtonSymbols(QAbstractSpinBox::UpDownArrows);
}

void TypedSpinBox::set_text(const QString& text) { lineEdit()->setText(text); }

void TypedSpinBox::stepBy(int steps) {
  const std::optional<long long> typed = read_whole_number(text());
  // Text "5" stepped up once within 0..99999 becomes "6"; text that does not parse is reset to the
  // minimum.
  const long long value = typed ? std::clamp(*typed + steps, minimum_, maximum_) : minimum_;
  set_text(QString::number(value));
}

QAbstractSpinBox::StepEnabled TypedSpinBox::stepEnabled() const {
  const std::optional<long long> typed = read_whole_number(text());
  // Both arrows stay enabled while the text does not parse, so either arrow resets it to the
  // minimum.
  if (!typed) return StepUpEnabled | StepDownEnabled;
  StepEnabled enabled = StepNone;
  // At the bound, the arrow in that direction is disabled; for example, a digit count of 10 cannot
  // step up.
  if (*typed < maximum_) enabled |= StepUpEnabled;
  if (*typed > minimum_) enabled |= StepDownEnabled;
  return enabled;
}

SequentialRenameDialog::SequentialRenameDialog(QWidget* parent, std::size_t count)
    : QDialog(parent) {
  setWindowTitle(QStringLiteral("一括連番リネーム設定"));
  setModal(true);
  resize(DIALOG_WIDTH, DIALOG_HEIGHT);
  setObjectName(QStringLiteral("sequentialRename"));
  setStyleSheet(QStringLiteral("QDialog#sequentialRename { background: %1; }"
                               "QLabel { color: %2; background: %1; }")
                    .arg(QLatin1String(CLR_CARD), QLatin1String(CLR_TEXT)));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  auto* header = new QLabel(
      QStringLiteral("対象: %1件 (現在の並び順で処理)").arg(static_cast<qulonglong>(count)));
  header->setFont(FONT_BOLD());
  header->setAlignment(Qt::AlignCenter);
  layout->addSpacing(10);
  layout->addWidget(header);
  layout->addSpacing(10);

  const QStringList label_texts = {QStringLiteral("ベースファイル名:"), QStringLiteral("開始番号:"),
                                   QStringLiteral("ゼロ埋め桁数:")};
  // Fifteen characters, or the longest label where that is more, so that no label is cut.
  int label_width = chars_wide(this, LABEL_CHARS);
  for (const QString& text : label_texts) {
    // Each label is measured in the dialog's font, with a small margin, so the widest label sets a
    // common width and the fields line up.
    label_width = std::max(label_width, fontMetrics().horizontalAdvance(text) + 4);
  }
  const auto add_row = [&](const QString& text, QWidget* field, bool stretch) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(20, 5, 20, 5);
    row->setSpacing(0);
    auto* label = new QLabel(text);
    label->setBuddy(field);
    label->setFixedWidth(label_width);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(label);
    // Only the base-name entry stretches across the row; the spin boxes keep their fixed width and
    // a stretch fills the space after them.
    row->addWidget(field, stretch ? 1 : 0);
    if (!stretch) row->addStretch(1);
    layout->addLayout(row);
  };

  base_entry_ = new QLineEdit(QStringLiteral("file_"));
  base_entry_->setStyleSheet(QStringLiteral("QLineEdit { %1 }").arg(field_style()));
  add_row(label_texts[0], base_entry_, true);

  auto* hint = new QLabel(QStringLiteral("※空欄にすると、元の名前の先頭に「連番-」が追加されます"));
  hint->setFont(make_font(QStringLiteral("Hiragino Sans"), 8));
  hint->setStyleSheet(QStringLiteral("color: %1; background: %2;")
                          .arg(QLatin1String(CLR_GRAY), QLatin1String(CLR_CARD)));
  hint->setAlignment(Qt::AlignCenter);
  layout->addWidget(hint);
  layout->addSpacing(5);

  const auto make_spin = [this](long long minimum, long long maximum, const QString& initial) {
    auto* spin = new TypedSpinBox(minimum, maximum);
    spin->set_text(initial);
    colour_spin_box(spin);
    // Ten characters of text plus the arrows.
    spin->setFixedWidth(chars_wide(spin, FIELD_CHARS) + 24);
    return spin;
  };
  // These bounds limit only the arrows; on_run accepts any whole number that is typed.
  start_entry_ = make_spin(0, 99999, QStringLiteral("1"));
  add_row(label_texts[1], start_entry_, false);
  digits_entry_ = make_spin(1, 10, QStringLiteral("3"));
  add_row(label_texts[2], digits_entry_, false);

  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(15, 15, 15, 15);
  buttons->setSpacing(10);
  run_button_ = dialog_button(QStringLiteral("実行"), CLR_ACCENT, true);
  cancel_button_ = dialog_button(QStringLiteral("キャンセル"), "#444", false);
  buttons->addStretch(1);
  buttons->addWidget(run_button_);
  buttons->addWidget(cancel_button_);
  buttons->addStretch(1);
  layout->addLayout(buttons);
  layout->addStretch(1);

  // Run goes through on_run rather than accept, so numbers that do not parse keep the dialog open.
  connect(run_button_, &QPushButton::clicked, this, [this] { on_run(); });
  connect(cancel_button_, &QPushButton::clicked, this, [this] { reject(); });
}

void SequentialRenameDialog::on_run() {
  const std::optional<long long> start = read_whole_number(start_entry_->text());
  const std::optional<long long> digits = read_whole_number(digits_entry_->text());
  if (!start || !digits) {
    dialogs().error(this, QStringLiteral("エラー"), QStringLiteral("数値を入力してください。"));
    // Returns without accepting, so the dialog stays open for correction with all three fields as
    // typed.
    return;
  }
  settings_ = SequentialRenameSettings{base_entry_->text(), *start, *digits};
  accept();
}

std::optional<SequentialRenameSettings> ask_sequential_rename_settings(QWidget* parent,
                                                                       std::size_t count) {
  // With an installed asker, no dialog is built and the asker's answer is returned as is.
  if (installed_asker()) return installed_asker()(parent, count);
  SequentialRenameDialog dialog(parent, count);
  // exec blocks until accept or reject; its result is ignored and settings() is what is returned.
  dialog.exec();
  return dialog.settings();
}

void set_sequential_rename_asker(SequentialRenameAsker asker) {
  // Replaces any asker installed earlier; later calls of ask_sequential_rename_settings use the
  // new one.
  installed_asker() = std::move(asker);
}

}  // namespace tandrel
