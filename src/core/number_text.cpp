/*
 * Turns full-width number input into ASCII through Qt's NFKC normalization.
 */
#include "core/number_text.h"

namespace tandrel {

QString ascii_number_text(const QString& typed) {
  return typed.normalized(QString::NormalizationForm_KC);
}

}  // namespace tandrel
