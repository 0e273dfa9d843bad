#pragma once
// The settings record of the search form: building it, its file form, reading and writing
// settings files, and pouring a record into the form. Widget-free; main thread.

#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include <QString>

#include "platform/regular_file_read.h"
#include "search/form_state.h"

namespace tandrel {

// The ten pairs in file order: folders, kws, excl, mode, start_date, end_date, limit,
// limit_min, sub, refine.
nlohmann::ordered_json settings_record_from_form(const FormState& form);

// The file form: four-space indent, non-ASCII as is, no line break after the closing brace.
std::string settings_file_text(const nlohmann::ordered_json& record);

// Writes the file form through the atomic file writer: replaced whole where the folder allows,
// rewritten in place where only the file itself is writable. False when anything failed.
bool write_settings_file(const QString& path, const nlohmann::ordered_json& record);

// The file read as UTF-8 JSON. No value when it cannot be read, is not a regular file (a named
// pipe is refused without waiting for a writer), is larger than a settings record can be,
// starts with a byte-order mark, is not UTF-8 or is not valid JSON; `error` then says why. A
// symbolic link at `path` is followed only with FinalLink::Follow (a file the user chose).
std::optional<nlohmann::ordered_json> read_settings_file(const QString& path,
                                                         std::string* error = nullptr,
                                                         FinalLink final_link = FinalLink::Follow);

// Pours `record` into `form` step by step (folders, kws, excl, mode, dates, refine, sizes, sub),
// emptying each entry before its value is read. A record that is not an object, or lacks
// "folders" or "kws", stops the application at that entry: it stays empty, earlier entries keep
// their new values, later ones their old values, and the failure's description is returned.
//
// Values of the wrong JSON type count as absent: a required key then fails as missing, any other
// key takes its default; an array element that is not a text leaves its entry empty; a "mode"
// other than "AND" or "OR" gives "AND"; "sub" and "refine" must be integers and become 1 when
// non-zero. So every value that reaches the form is one the form can show.
std::optional<std::string> apply_settings_record(const nlohmann::ordered_json& record,
                                                 FormState& form);

}  // namespace tandrel
