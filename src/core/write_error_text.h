#pragma once
// Japanese reasons for a failed file write, for the error boxes: Qt's own texts for these are
// English in every language. Widget-free; any thread.

#include <QString>

namespace tandrel {

// The reason for `error` (an errno value taken right after the failed call). `fallback` (Qt's
// text) is shown in brackets after a general reason when the errno has no text of its own.
QString write_error_text(int error, const QString& fallback);

}  // namespace tandrel
