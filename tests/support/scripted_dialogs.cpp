/*
 * Implements the scripted Dialogs double. The constructor installs the object through set_dialogs
 * and the destructor uninstalls it. Every dialog method first appends a Call record; question
 * methods then take the front of their own queue through a next_ helper. An empty queue adds a
 * non-fatal test failure and answers false, Cancel or nullopt, so the code under test carries on.
 * The two yes/no kinds share one queue, as do the two yes/no/cancel kinds and the two text
 * prompts.
 */
#include "support/scripted_dialogs.h"

#include <gtest/gtest.h>

namespace tandrel::testing {

ScriptedDialogs::ScriptedDialogs() { set_dialogs(this); }

// Passes nullptr, so whatever was installed before this object was constructed is not put back.
ScriptedDialogs::~ScriptedDialogs() { set_dialogs(nullptr); }

void ScriptedDialogs::information(QWidget*, const QString& title, const QString& text) {
  // Messages are only recorded. They take no answer from any queue and never fail the test.
  calls.push_back({QStringLiteral("information"), title, text, {}});
}

void ScriptedDialogs::warning(QWidget*, const QString& title, const QString& text) {
  calls.push_back({QStringLiteral("warning"), title, text, {}});
}

void ScriptedDialogs::error(QWidget*, const QString& title, const QString& text) {
  calls.push_back({QStringLiteral("error"), title, text, {}});
}

bool ScriptedDialogs::ask_yes_no(QWidget*, const QString& title, const QString& text) {
  calls.push_back({QStringLiteral("yes_no"), title, text, {}});
  return next_yes_no(text);
}

bool ScriptedDialogs::ask_yes_no_warning(QWidget*, const QString& title, const QString& text) {
  calls.push_back({QStringLiteral("yes_no_warning"), title, text, {}});
  return next_yes_no(text);
}

bool ScriptedDialogs::next_yes_no(const QString& text) {
  // while_asking runs before the queue is checked, so it runs even for an unscripted question. An
  // answer it pushes onto yes_no_answers is the one used.
  if (while_asking) while_asking();
  if (yes_no_answers.empty()) {
    // ADD_FAILURE does not stop the test, and the caller receives false.
    ADD_FAILURE() << "unscripted yes/no question: " << text.toStdString();
    return false;
  }
  const bool answer = yes_no_answers.front();
  yes_no_answers.pop_front();
  return answer;
}

Dialogs::Answer ScriptedDialogs::ask_yes_no_cancel(QWidget*, const QString& title,
                                                   const QString& text) {
  calls.push_back({QStringLiteral("yes_no_cancel"), title, text, {}});
  return next_yes_no_cancel(text);
}

Dialogs::Answer ScriptedDialogs::ask_yes_no_cancel_error(QWidget*, const QString& title,
                                                         const QString& text) {
  calls.push_back({QStringLiteral("yes_no_cancel_error"), title, text, {}});
  return next_yes_no_cancel(text);
}

Dialogs::Answer ScriptedDialogs::next_yes_no_cancel(const QString& text) {
  // Unlike next_yes_no, no while_asking hook runs for these questions.
  if (yes_no_cancel_answers.empty()) {
    ADD_FAILURE() << "unscripted yes/no/cancel question: " << text.toStdString();
    return Answer::Cancel;
  }
  const Answer answer = yes_no_cancel_answers.front();
  yes_no_cancel_answers.pop_front();
  return answer;
}

std::optional<QString> ScriptedDialogs::next_path(const char* kind) {
  if (path_answers.empty()) {
    ADD_FAILURE() << "unscripted " << kind << " dialog";
    return std::nullopt;
  }
  // A scripted nullopt comes back as cancel, the same answer an empty queue gives, but only the
  // empty queue fails the test.
  std::optional<QString> answer = path_answers.front();
  path_answers.pop_front();
  return answer;
}

std::optional<QString> ScriptedDialogs::open_file(QWidget*, const QString& title,
                                                  const QString& filter) {
  calls.push_back({QStringLiteral("open_file"), title, filter, {}});
  return next_path("open_file");
}

std::optional<QString> ScriptedDialogs::save_file(QWidget*, const QString& title,
                                                  const QString& filter,
                                                  const QString& default_suffix) {
  // The default suffix is kept in Call::extra.
  calls.push_back({QStringLiteral("save_file"), title, filter, default_suffix});
  return next_path("save_file");
}

std::optional<QString> ScriptedDialogs::choose_folder(QWidget*, const QString& title) {
  calls.push_back({QStringLiteral("choose_folder"), title, {}, {}});
  return next_path("choose_folder");
}

std::optional<QString> ScriptedDialogs::prompt_text(QWidget*, const QString& title,
                                                    const QString& label, const QString& initial) {
  calls.push_back({QStringLiteral("prompt_text"), title, label, initial});
  return next_text(label);
}

std::optional<QString> ScriptedDialogs::prompt_name(QWidget*, const QString& title,
                                                    const QString& label, const QString& initial,
                                                    qsizetype selected) {
  // Uses the same kind as prompt_text, so only selected tells the two apart; prompt_text leaves it
  // at -1.
  calls.push_back({QStringLiteral("prompt_text"), title, label, initial, selected});
  return next_text(label);
}

// prompt_text and prompt_name both draw from text_answers, in call order.
std::optional<QString> ScriptedDialogs::next_text(const QString& label) {
  if (text_answers.empty()) {
    ADD_FAILURE() << "unscripted text prompt: " << label.toStdString();
    return std::nullopt;
  }
  std::optional<QString> answer = text_answers.front();
  text_answers.pop_front();
  return answer;
}

}  // namespace tandrel::testing
