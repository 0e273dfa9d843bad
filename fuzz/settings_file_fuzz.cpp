// Fuzz target for the settings reader (src/app/settings_record.cpp): any bytes in a settings file
// must be read or refused with a reason, never crash; a record that is read pours into the form,
// and the form written back and read again gives the same form. The bytes go through the real
// file reader, in the target's own sandbox.

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "app/settings_record.h"
#include "fuzz_sandbox.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tandrel::fuzz::make_sandbox();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& folder = tandrel::fuzz::require_sandbox();
  const QString path = QString::fromStdString(folder + "/settings.json");
  std::ofstream(folder + "/settings.json", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), std::streamsize(size));

  std::string error;
  const auto record = tandrel::read_settings_file(path, &error, tandrel::FinalLink::Refuse);
  if (!record) {
    if (error.empty()) std::abort();
    return 0;
  }
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  if (bytes.startsWith("\xEF\xBB\xBF")) std::abort();

  tandrel::FormState form;
  (void)tandrel::apply_settings_record(*record, form);
  if (form.search_mode != QStringLiteral("AND") && form.search_mode != QStringLiteral("OR")) std::abort();
  if ((form.subfolder != 0 && form.subfolder != 1) || (form.refine_search != 0 && form.refine_search != 1))
    std::abort();

  const QString again_path = QString::fromStdString(folder + "/again.json");
  if (!tandrel::write_settings_file(again_path, tandrel::settings_record_from_form(form))) std::abort();
  const auto again = tandrel::read_settings_file(again_path, &error, tandrel::FinalLink::Refuse);
  if (!again) std::abort();
  tandrel::FormState form_again;
  if (tandrel::apply_settings_record(*again, form_again)) std::abort();
  if (!(form_again == form)) std::abort();
  return 0;
}
