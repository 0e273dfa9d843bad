#include "search/jis_tables.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <initializer_list>
#include <memory>
#include <utility>

namespace tandrel {
namespace {

struct ConverterCloser {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// ICU's converter with the stop callback, so that an undefined sequence yields nothing.
Converter open_strict(const char* name) {
  UErrorCode status = U_ZERO_ERROR;
  Converter converter(ucnv_open(name, &status));
  if (U_FAILURE(status)) return nullptr;
  ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                      &status);
  return U_SUCCESS(status) ? std::move(converter) : nullptr;
}

// The one character that `bytes` decode to, or -1.
UChar32 decode_one(UConverter* converter, std::initializer_list<unsigned char> bytes) {
  if (!converter) return -1;
  char source[3];
  int32_t length = 0;
  for (unsigned char b : bytes) source[length++] = char(b);
  UChar units[4];
  UErrorCode status = U_ZERO_ERROR;
  ucnv_resetToUnicode(converter);
  const int32_t count = ucnv_toUChars(converter, units, 4, source, length, &status);
  if (U_FAILURE(status) || count < 1) return -1;
  int32_t at = 0;
  UChar32 cp;
  U16_NEXT(units, at, count, cp);
  return at == count ? cp : -1;
}

CodeEntry entry_of(UChar32 cp) {
  CodeEntry entry{};
  if (cp < 0 || cp > 0xFFFF || U_IS_SURROGATE(cp)) return entry;
  int32_t length = 0;
  UBool error = false;
  U8_APPEND(reinterpret_cast<uint8_t*>(entry.bytes), length, 3, cp, error);
  if (error) return CodeEntry{};
  entry.info = std::uint8_t(length);
  if (cp == 0x0130 || cp == 0x212A) entry.info |= CODE_LOWERS_TO_ASCII;
  return entry;
}

// Clears the two-byte entries whose first byte does not begin a two-byte character.
void drop_rows_without_lead(CodeTable& table) {
  for (int first = 0; first < 256; ++first) {
    if (table.lead[first] == CodeTable::Lead::Double) continue;
    for (int second = 0; second < 256; ++second) table.double_byte[second << 8 | first] = {};
  }
}

void set_ascii(CodeTable& table) {
  for (int b = 0; b < 0x80; ++b) {
    table.lead[b] = CodeTable::Lead::Single;
    table.single[b] = entry_of(b);
  }
}

CodeTable make_cp932() {
  CodeTable table;
  table.double_byte.resize(65536);
  // ICU's table for CP932 is IBM's, which swaps three control codes (0x1A, 0x1C, 0x7F);
  // Windows keeps all of ASCII as it is.
  set_ascii(table);
  const Converter converter = open_strict("ibm-943_P15A-2003");
  for (int b = 0xA1; b <= 0xDF; ++b) {
    table.lead[b] = CodeTable::Lead::Single;
    table.single[b] = entry_of(decode_one(converter.get(), {std::uint8_t(b)}));
  }
  for (int first = 0x81; first <= 0xFC; ++first) {
    if (first >= 0xA0 && first <= 0xDF) continue;
    table.lead[first] = CodeTable::Lead::Double;
    for (int second = 0x40; second <= 0xFC; ++second) {
      if (second == 0x7F) continue;
      table.double_byte[second << 8 | first] =
          entry_of(decode_one(converter.get(), {std::uint8_t(first), std::uint8_t(second)}));
    }
  }
  return table;
}

// Shift_JIS is JIS X 0208 alone: CP932 without Microsoft's rows (NEC's row 13, NEC's and IBM's
// extensions, the user-defined area), and with the JIS characters at six codes where Microsoft
// put others (0x8160 〜 instead of ～ and so on).
CodeTable make_shift_jis() {
  CodeTable table = make_cp932();
  for (int first = 0x85; first <= 0x87; ++first) table.lead[first] = CodeTable::Lead::Invalid;
  for (int first = 0xEB; first <= 0xFC; ++first) table.lead[first] = CodeTable::Lead::Invalid;
  for (const auto& [code, cp] : {std::pair{0x8160, 0x301C}, std::pair{0x8161, 0x2016},
                                 std::pair{0x817C, 0x2212}, std::pair{0x8191, 0x00A2},
                                 std::pair{0x8192, 0x00A3}, std::pair{0x81CA, 0x00AC}}) {
    table.double_byte[(code & 0xFF) << 8 | code >> 8] = entry_of(cp);
  }
  drop_rows_without_lead(table);
  return table;
}

// EUC-JP: JIS X 0208 in two bytes, half-width kana after 0x8E, JIS X 0212 after 0x8F. ICU's
// converter adds vendor rows (NEC's row 13 at 0xAD, IBM's extensions at 0xF9-0xFC and 0x8FF3-
// 0x8FF4, three characters after 0x8E, the C1 controls) and Microsoft's forms of seven
// characters; those rows are left out and the JIS characters put back.
CodeTable make_euc_jp() {
  CodeTable table;
  table.double_byte.resize(65536);
  table.triple_byte.resize(65536);
  set_ascii(table);
  const Converter converter = open_strict("EUC-JP");
  table.lead[0x8E] = CodeTable::Lead::Double;
  for (int second = 0xA1; second <= 0xDF; ++second) {
    table.double_byte[second << 8 | 0x8E] =
        entry_of(decode_one(converter.get(), {0x8E, std::uint8_t(second)}));
  }
  table.lead[0x8F] = CodeTable::Lead::Triple;
  for (int first = 0xA1; first <= 0xFE; ++first) {
    const bool vendor_row = first == 0xAD || (first >= 0xF9 && first <= 0xFC);
    if (!vendor_row) table.lead[first] = CodeTable::Lead::Double;
    const bool vendor_row_0212 = first == 0xF3 || first == 0xF4;
    for (int second = 0xA1; second <= 0xFE; ++second) {
      if (!vendor_row) {
        table.double_byte[second << 8 | first] =
            entry_of(decode_one(converter.get(), {std::uint8_t(first), std::uint8_t(second)}));
      }
      if (!vendor_row_0212) {
        table.triple_byte[second << 8 | first] = entry_of(
            decode_one(converter.get(), {0x8F, std::uint8_t(first), std::uint8_t(second)}));
      }
    }
  }
  for (const auto& [code, cp] : {std::pair{0xA1C1, 0x301C}, std::pair{0xA1C2, 0x2016},
                                 std::pair{0xA1DD, 0x2212}, std::pair{0xA1F1, 0x00A2},
                                 std::pair{0xA1F2, 0x00A3}, std::pair{0xA2CC, 0x00AC}}) {
    table.double_byte[(code & 0xFF) << 8 | code >> 8] = entry_of(cp);
  }
  table.triple_byte[0xB7A2] = entry_of(0x007E);
  drop_rows_without_lead(table);
  return table;
}

}  // namespace

const CodeTable& shift_jis_table() {
  static const CodeTable table = make_shift_jis();
  return table;
}

const CodeTable& cp932_table() {
  static const CodeTable table = make_cp932();
  return table;
}

const CodeTable& euc_jp_table() {
  static const CodeTable table = make_euc_jp();
  return table;
}

}  // namespace tandrel
