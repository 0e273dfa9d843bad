#pragma once
// The settings window of the numbered rename: base name, start number and digit count. Modal;
// main thread. The command reaches it through ask_sequential_rename_settings, which tests replace
// with a driver of their own (they build this dialog offscreen and type into it).

#include <cstddef>
#include <functional>
#include <optional>

#include <QAbstractSpinBox>
#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;

namespace tandrel {

struct SequentialRenameSettings {
  QString base_name;  // exactly as typed, possibly empty
  long long start_number = 1;
  long long digit_count = 3;
};

// A spin box whose arrows step within [minimum, maximum] while its text takes whatever is
// typed; the text is read as a number only when the settings are taken.
class TypedSpinBox final : public QAbstractSpinBox {
  Q_OBJECT

 public:
  TypedSpinBox(long long minimum, long long maximum, QWidget* parent = nullptr);
  Q_DISABLE_COPY_MOVE(TypedSpinBox)

  void set_text(const QString& text);
  void stepBy(int steps) override;

 protected:
  StepEnabled stepEnabled() const override;

 private:
  long long minimum_;
  long long maximum_;
};

class SequentialRenameDialog final : public QDialog {
  Q_OBJECT

 public:
  // `count` is the number of selected rows, shown in the header.
  SequentialRenameDialog(QWidget* parent, std::size_t count);
  Q_DISABLE_COPY_MOVE(SequentialRenameDialog)

  // What "実行" handed over; no value before it, after "キャンセル" and after closing.
  const std::optional<SequentialRenameSettings>& settings() const { return settings_; }

  QLineEdit* base_entry() const { return base_entry_; }
  TypedSpinBox* start_entry() const { return start_entry_; }
  TypedSpinBox* digits_entry() const { return digits_entry_; }
  QPushButton* run_button() const { return run_button_; }
  QPushButton* cancel_button() const { return cancel_button_; }

 private:
  void on_run();

  std::optional<SequentialRenameSettings> settings_;
  QLineEdit* base_entry_ = nullptr;
  TypedSpinBox* start_entry_ = nullptr;
  TypedSpinBox* digits_entry_ = nullptr;
  QPushButton* run_button_ = nullptr;
  QPushButton* cancel_button_ = nullptr;
};

// Shows the dialog over `parent` and waits until it is closed; the settings, or no value.
std::optional<SequentialRenameSettings> ask_sequential_rename_settings(QWidget* parent,
                                                                       std::size_t count);

// Test seam: replaces the modal dialog; an empty function restores it.
using SequentialRenameAsker =
    std::function<std::optional<SequentialRenameSettings>(QWidget* parent, std::size_t count)>;
void set_sequential_rename_asker(SequentialRenameAsker asker);

}  // namespace tandrel
