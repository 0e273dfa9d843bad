#pragma once
// The folder map window ("PRO Folder Map"): a toolbar with the zoom buttons and the image export
// over a canvas that draws the folders of a hit list as a tree. A snapshot: the model is built
// once when the window opens. The window belongs to its owner (the main window), not to the
// result window it came from; any number may be open. Main thread only.

#include <memory>
#include <string>
#include <vector>

#include <QWidget>

class QPushButton;
class QLabel;

namespace tandrel {

class FolderMapCanvas;
class FolderMapLayout;

class FolderMapWindow final : public QWidget {
  Q_OBJECT

 public:
  // The window deletes itself when closed; an export still running keeps the layout alive.
  FolderMapWindow(QWidget* owner, std::shared_ptr<const FolderMapLayout> layout);
  ~FolderMapWindow() override;
  Q_DISABLE_COPY_MOVE(FolderMapWindow)

  // 1.2 zooms in, 0.8 out, 0 resets (positions divided by the current factor).
  void change_zoom(double factor);
  double current_zoom() const { return current_zoom_; }
  void save_map_as_image();

  const FolderMapLayout& layout() const { return *layout_; }
  FolderMapCanvas* canvas() const { return canvas_; }
  QPushButton* zoom_in_button() const { return zoom_in_btn_; }
  QPushButton* zoom_out_button() const { return zoom_out_btn_; }
  QPushButton* reset_button() const { return reset_btn_; }
  QPushButton* save_button() const { return save_btn_; }
  QWidget* toolbar() const { return toolbar_; }

 private:
  QWidget* build_toolbar();

  std::shared_ptr<const FolderMapLayout> layout_;
  double current_zoom_ = 1.0;
  QWidget* owner_ = nullptr;
  QWidget* toolbar_ = nullptr;
  QPushButton* zoom_in_btn_ = nullptr;
  QPushButton* zoom_out_btn_ = nullptr;
  QPushButton* reset_btn_ = nullptr;
  QPushButton* save_btn_ = nullptr;
  FolderMapCanvas* canvas_ = nullptr;
};

// Builds the model of `file_list`, opens a map window owned by `owner` and draws the tree. An
// empty list opens nothing and says nothing (nullptr).
FolderMapWindow* open_folder_map(QWidget* owner, const std::vector<std::string>& file_list);

}  // namespace tandrel
