#pragma once
// Numbers typed through a Japanese input method. Widget-free; any thread.

#include <QString>

namespace tandrel {

// `typed` in Unicode compatibility form (NFKC): full-width digits, sign, decimal point and
// blanks become their ASCII forms ("１．５" gives "1.5", "\u3000５" gives " 5"), so that a number
// typed in full width reads as the same number typed in ASCII. Other text is left to the caller
// to refuse as it would refuse it in ASCII.
QString ascii_number_text(const QString& typed);

}  // namespace tandrel
