#pragma once
// A Dialogs double for tests: answers come from a script, every call is recorded. Installed for
// the lifetime of the object. Main thread.

#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include <QString>

#include "core/dialogs.h"

namespace tandrel::testing {

class ScriptedDialogs final : public Dialogs {
 public:
  struct Call {
    QString kind;  // "information", "warning", "error", "yes_no", "yes_no_warning",
                   // "yes_no_cancel", "yes_no_cancel_error", "open_file", "save_file",
                   // "choose_folder", "prompt_text"
    QString title;
    QString text;  // message, label or file filter
    QString extra;  // default suffix of save_file, initial text of prompt_text and prompt_name
    qsizetype selected = -1;  // the characters prompt_name starts with selected
  };

  ScriptedDialogs();
  ~ScriptedDialogs() override;

  // Answers in order; a question without a scripted answer fails the test and answers no/cancel.
  std::deque<bool> yes_no_answers;
  std::deque<Answer> yes_no_cancel_answers;  // for both kinds of yes/no/cancel question
  // Paths or texts in order; std::nullopt stands for cancel.
  std::deque<std::optional<QString>> path_answers;
  std::deque<std::optional<QString>> text_answers;

  std::vector<Call> calls;

  // Runs while a yes/no question is open, before it is answered: what happens meanwhile.
  std::function<void()> while_asking;

  void information(QWidget*, const QString& title, const QString& text) override;
  void warning(QWidget*, const QString& title, const QString& text) override;
  void error(QWidget*, const QString& title, const QString& text) override;
  bool ask_yes_no(QWidget*, const QString& title, const QString& text) override;
  // Takes its answer from yes_no_answers too.
  bool ask_yes_no_warning(QWidget*, const QString& title, const QString& text) override;
  Answer ask_yes_no_cancel(QWidget*, const QString& title, const QString& text) override;
  Answer ask_yes_no_cancel_error(QWidget*, const QString& title, const QString& text) override;
  std::optional<QString> open_file(QWidget*, const QString& title, const QString& filter) override;
  std::optional<QString> save_file(QWidget*, const QString& title, const QString& filter,
                                   const QString& default_suffix) override;
  std::optional<QString> choose_folder(QWidget*, const QString& title) override;
  std::optional<QString> prompt_text(QWidget*, const QString& title, const QString& label,
                                     const QString& initial) override;
  // Records its call as kind "prompt_text" with `selected`, and takes the next text answer.
  std::optional<QString> prompt_name(QWidget*, const QString& title, const QString& label,
                                     const QString& initial, qsizetype selected) override;

 private:
  std::optional<QString> next_path(const char* kind);
  bool next_yes_no(const QString& text);
  std::optional<QString> next_text(const QString& label);
  Answer next_yes_no_cancel(const QString& text);
};

}  // namespace tandrel::testing
