/*
 * Shows message boxes, questions, file choosers and text prompts through Qt's standard dialogs
 * behind the Dialogs interface. dialogs() returns the Qt implementation unless set_dialogs has
 * installed another object, so tests can replace every dialog without changing any caller. Each
 * call is modal and returns only once the user has answered.
 */
#include "core/dialogs.h"

#include <algorithm>

#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

namespace tandrel {
namespace {

class QtDialogs final : public Dialogs {
 public:
  void information(QWidget* parent, const QString& title, const QString& text) override {
    QMessageBox::information(parent, title, text);
  }
  void warning(QWidget* parent, const QString& title, const QString& text) override {
    QMessageBox::warning(parent, title, text);
  }
  void error(QWidget* parent, const QString& title, const QString& text) override {
    QMessageBox::critical(parent, title, text);
  }
  // Any answer other than Yes, including closing the box, gives false.
  bool ask_yes_no(QWidget* parent, const QString& title, const QString& text) override {
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
  }
  bool ask_yes_no_warning(QWidget* parent, const QString& title, const QString& text) override {
    return QMessageBox::warning(parent, title, text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
  }
  // Escape or closing the box lands in the default case and maps to Cancel.
  Answer ask_yes_no_cancel(QWidget* parent, const QString& title, const QString& text) override {
    switch (QMessageBox::question(parent, title, text,
                                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)) {
      case QMessageBox::Yes: return Answer::Yes;
      case QMessageBox::No: return Answer::No;
      default: return Answer::Cancel;
    }
  }
  Answer ask_yes_no_cancel_error(QWidget* parent, const QString& title,
                                 const QString& text) override {
    // Uses the same answer mapping as ask_yes_no_cancel, but with the critical icon.
    QMessageBox box(QMessageBox::Critical, title, text,
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, parent);
    switch (box.exec()) {
      case QMessageBox::Yes: return Answer::Yes;
      case QMessageBox::No: return Answer::No;
      default: return Answer::Cancel;
    }
  }
  std::optional<QString> open_file(QWidget* parent, const QString& title,
                                   const QString& filter) override {
    const QString path = QFileDialog::getOpenFileName(parent, title, QString(), filter);
    // An empty path means the user cancelled.
    if (path.isEmpty()) return std::nullopt;
    return path;
  }
  std::optional<QString> save_file(QWidget* parent, const QString& title, const QString& filter,
                                   const QString& default_suffix) override {
    QFileDialog dialog(parent, title, QString(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The suffix is passed without its dot, so ".csv" and "csv" both add "csv" to a typed name
    // that has no suffix.
    dialog.setDefaultSuffix(default_suffix.startsWith('.') ? default_suffix.mid(1) : default_suffix);
    // Cancelling, or accepting with nothing selected, gives nullopt.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().first();
  }
  std::optional<QString> choose_folder(QWidget* parent, const QString& title) override {
    const QString path = QFileDialog::getExistingDirectory(parent, title);
    if (path.isEmpty()) return std::nullopt;
    return path;
  }
  std::optional<QString> prompt_text(QWidget* parent, const QString& title, const QString& label,
                                     const QString& initial) override {
    bool ok = false;
    const QString text =
        QInputDialog::getText(parent, title, label, QLineEdit::Normal, initial, &ok);
    // ok tells a cancel apart from an accepted empty text, which is returned as an empty string.
    if (!ok) return std::nullopt;
    return text;
  }
  std::optional<QString> prompt_name(QWidget* parent, const QString& title, const QString& label,
                                     const QString& initial, qsizetype selected) override {
    QInputDialog dialog(parent);
    dialog.setWindowTitle(title);
    dialog.setLabelText(label);
    dialog.setTextValue(initial);
    // The dialog selects its whole text as it is shown; the name's own selection is set once the
    // dialog's loop runs, before the first key can arrive.
    QTimer::singleShot(0, &dialog, [&dialog, selected] {
      // The selection is clamped to the text length, so a larger `selected` selects the whole name
      // and 0 selects nothing. For example, "report.txt" with selected 6 selects "report".
      if (auto* entry = dialog.findChild<QLineEdit*>()) {
        entry->setSelection(0, static_cast<int>(std::min(selected, entry->text().size())));
      }
    });
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.textValue();
  }
};

// Not owned here: the caller keeps the replacement alive while it is installed, and passing
// nullptr restores the Qt dialogs.
Dialogs* installed = nullptr;

}  // namespace

Dialogs& dialogs() {
  // Created on the first call; it holds no state of its own.
  static QtDialogs qt_dialogs;
  return installed ? *installed : qt_dialogs;
}

void set_dialogs(Dialogs* replacement) { installed = replacement; }

}  // namespace tandrel
