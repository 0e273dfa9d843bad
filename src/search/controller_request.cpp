#include "search/controller_request.h"

#include "core/number_text.h"
#include "search/window_registry.h"

#include <QFile>

namespace tandrel {
namespace {

std::string utf8_trimmed(const QString& text) { return text.trimmed().toStdString(); }

}  // namespace

SearchJobRequest make_search_request(const FormState& form, const RefineTarget* refine_target) {
  SearchJobRequest request;
  request.refine = form.refine_search != 0;
  for (const QString& folder : form.folders) {
    const QString trimmed = folder.trimmed();
    // Paths go to the file system as bytes in the file-name encoding.
    if (!trimmed.isEmpty()) request.folders.push_back(QFile::encodeName(trimmed).toStdString());
  }
  if (request.refine && refine_target) request.refine_list = refine_target->get_target_files();
  for (const QString& keyword : form.keywords) request.keywords.push_back(utf8_trimmed(keyword));
  for (const QString& word : form.exclusions) request.exclusions.push_back(utf8_trimmed(word));
  // Size limits typed in full width read as the same numbers in ASCII.
  request.size_min = parse_size_text(utf8_trimmed(ascii_number_text(form.size_min)));
  request.size_max = parse_size_text(utf8_trimmed(ascii_number_text(form.size_max)));
  request.start_date = utf8_trimmed(form.start_date);
  request.end_date = utf8_trimmed(form.end_date);
  request.sub_folders = form.subfolder != 0;
  request.mode = form.search_mode.toStdString();
  return request;
}

}  // namespace tandrel
