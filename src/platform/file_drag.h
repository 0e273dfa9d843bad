#pragma once
// What a drag of files out of the program offers: `text/uri-list` with one file URI per path,
// percent-encoded byte for byte (so a name that is not UTF-8 arrives unchanged), and the paths
// as plain text, one per line. Main thread (QMimeData is handed to QDrag).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QByteArray>
#include <QPixmap>

class QMimeData;
class QObject;

namespace tandrel {

// "file://" followed by the path with every byte outside the unreserved set and "/"
// percent-encoded. `path` is absolute.
QByteArray file_uri_from_path(const std::string& path);

// Null when `paths` is empty.
std::unique_ptr<QMimeData> make_file_drag_data(const std::vector<std::string>& paths);

// Runs a drag in place of QDrag::exec (tests record what a drag offers).
using FileDragRunner = std::function<void(std::unique_ptr<QMimeData>, Qt::DropActions)>;

// Offers `paths` to be copied, moved or linked where they are dropped: through `runner` when it
// is set, else by a QDrag from `source` showing `pixmap` (none when null). Nothing without paths.
void drag_files_out(QObject* source, const std::vector<std::string>& paths,
                    const FileDragRunner& runner, const QPixmap& pixmap = QPixmap());

}  // namespace tandrel
