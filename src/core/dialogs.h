#pragma once
// Every message box, file or folder dialog and text prompt goes through this interface, so that
// each user command can be driven offscreen by a scripted double. Main thread only.

#include <optional>

#include <QString>

class QWidget;

namespace tandrel {

class Dialogs {
 public:
  enum class Answer { Yes, No, Cancel };

  virtual ~Dialogs() = default;

  virtual void information(QWidget* parent, const QString& title, const QString& text) = 0;
  virtual void warning(QWidget* parent, const QString& title, const QString& text) = 0;
  virtual void error(QWidget* parent, const QString& title, const QString& text) = 0;
  virtual bool ask_yes_no(QWidget* parent, const QString& title, const QString& text) = 0;
  // The same question with the warning icon, for commands whose effect is hard to take back.
  virtual bool ask_yes_no_warning(QWidget* parent, const QString& title, const QString& text) {
    return ask_yes_no(parent, title, text);
  }
  virtual Answer ask_yes_no_cancel(QWidget* parent, const QString& title, const QString& text) = 0;
  // The same question with the error icon, for refusals that still offer a way on.
  virtual Answer ask_yes_no_cancel_error(QWidget* parent, const QString& title,
                                         const QString& text) {
    return ask_yes_no_cancel(parent, title, text);
  }

  // `filter` uses Qt's form, e.g. "JSON (*.json)"; an empty one offers every file.
  virtual std::optional<QString> open_file(QWidget* parent, const QString& title,
                                           const QString& filter) = 0;
  virtual std::optional<QString> save_file(QWidget* parent, const QString& title,
                                           const QString& filter,
                                           const QString& default_suffix) = 0;
  virtual std::optional<QString> choose_folder(QWidget* parent, const QString& title) = 0;
  virtual std::optional<QString> prompt_text(QWidget* parent, const QString& title,
                                             const QString& label, const QString& initial) = 0;
  // The same prompt for a file name: only the first `selected` characters of `initial` (the name
  // without its extension) start selected, so typing keeps the extension.
  virtual std::optional<QString> prompt_name(QWidget* parent, const QString& title,
                                             const QString& label, const QString& initial,
                                             qsizetype selected) {
    static_cast<void>(selected);
    return prompt_text(parent, title, label, initial);
  }
};

// The dialogs in use: the Qt implementation unless a test installed its own. The installer keeps
// ownership; passing nullptr restores the Qt implementation.
Dialogs& dialogs();
void set_dialogs(Dialogs* replacement);

}  // namespace tandrel
