/*
 * Streams a PNG through zlib without holding the whole image. begin checks the size, opens the
 * atomic file, sets up a deflate stream and writes the signature and IHDR. write_row applies the
 * Up filter to each row against the previous row and feeds it to deflate; each time the output
 * buffer fills, its bytes go out as one IDAT chunk. finish flushes deflate, writes IEND and
 * commits the file. Every failure goes through fail, which records the message, frees the deflate
 * state and clears open_, after which write_row and finish only return false.
 */
#include "foldermap/png_stream_writer.h"

#include <cstring>

#include <zlib.h>

namespace tandrel {
namespace {

// The size of the deflate output buffer; each IDAT chunk holds at most this many bytes.
constexpr std::size_t OUT_CHUNK = 1 << 16;

// Writes big-endian, as PNG stores all its integers.
void put_u32(std::uint8_t* p, std::uint32_t v) {
  p[0] = std::uint8_t(v >> 24);
  p[1] = std::uint8_t(v >> 16);
  p[2] = std::uint8_t(v >> 8);
  p[3] = std::uint8_t(v);
}

}  // namespace

PngStreamWriter::PngStreamWriter() = default;

PngStreamWriter::~PngStreamWriter() { discard(); }

// zs_ is set to null, so a second call, such as the one in the destructor after fail, frees
// nothing twice.
void PngStreamWriter::discard() {
  if (zs_) {
    deflateEnd(zs_);
    delete zs_;
    zs_ = nullptr;
  }
  open_ = false;
}

bool PngStreamWriter::fail(const QString& why) {
  error_ = why;
  discard();
  return false;
}

bool PngStreamWriter::write_bytes(const void* data, std::size_t size) {
  QString why;
  if (!file_.write(static_cast<const char*>(data), qint64(size), &why)) {
    return fail(QStringLiteral("ファイルに書き込めません: %1").arg(why));
  }
  return true;
}

// The CRC covers the type and the data but not the length, as PNG defines it. A zero-size chunk
// such as IEND writes no data.
bool PngStreamWriter::write_chunk(const char type[4], const std::uint8_t* data, std::size_t size) {
  std::uint8_t head[8];
  put_u32(head, std::uint32_t(size));
  std::memcpy(head + 4, type, 4);
  uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(type), 4);
  if (size > 0) crc = crc32(crc, data, uInt(size));
  std::uint8_t tail[4];
  put_u32(tail, std::uint32_t(crc));
  return write_bytes(head, 8) && (size == 0 || write_bytes(data, size)) && write_bytes(tail, 4);
}

bool PngStreamWriter::begin(const std::string& path, std::uint32_t width, std::uint32_t height) {
  width_ = width;
  height_ = height;
  // PNG limits each dimension to 2^31 - 1.
  if (width == 0 || height == 0 || width > 0x7fffffffu || height > 0x7fffffffu) {
    return fail(QStringLiteral("画像の大きさが不正です (%1 x %2)").arg(width).arg(height));
  }
  QString why;
  if (!file_.open(path, &why)) return fail(QStringLiteral("ファイルを作成できません: %1").arg(why));
  open_ = true;
  zs_ = new z_stream{};
  if (deflateInit(zs_, Z_DEFAULT_COMPRESSION) != Z_OK) {
    return fail(QStringLiteral("圧縮を開始できません"));
  }
  const std::size_t row_bytes = std::size_t(width) * 3;
  // Zeros stand in for the row above the first one, so the first row's Up filter leaves its bytes
  // unchanged.
  previous_row_.assign(row_bytes, 0);
  // One extra byte at the front holds the filter type.
  filtered_row_.resize(row_bytes + 1);
  out_.resize(OUT_CHUNK);
  static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::uint8_t ihdr[13];
  put_u32(ihdr, width);
  put_u32(ihdr + 4, height);
  ihdr[8] = 8;   // bits per sample
  ihdr[9] = 2;   // RGB
  ihdr[10] = 0;  // deflate
  ihdr[11] = 0;  // adaptive filtering
  ihdr[12] = 0;  // no interlace
  return write_bytes(signature, sizeof signature) && write_chunk("IHDR", ihdr, sizeof ihdr);
}

// Runs deflate until all input is taken and the output buffer was not filled, which means nothing
// is left pending. With last set, it runs until Z_STREAM_END.
bool PngStreamWriter::deflate_input(const std::uint8_t* data, std::size_t size, bool last) {
  zs_->next_in = const_cast<Bytef*>(data);
  zs_->avail_in = uInt(size);
  for (;;) {
    zs_->next_out = out_.data();
    zs_->avail_out = uInt(out_.size());
    const int status = deflate(zs_, last ? Z_FINISH : Z_NO_FLUSH);
    if (status == Z_STREAM_ERROR) return fail(QStringLiteral("圧縮に失敗しました"));
    const std::size_t produced = out_.size() - zs_->avail_out;
    if (produced > 0 && !write_chunk("IDAT", out_.data(), produced)) return false;
    if (last ? status == Z_STREAM_END : (zs_->avail_in == 0 && zs_->avail_out != 0)) return true;
  }
}

bool PngStreamWriter::write_row(const std::uint8_t* rgb) {
  if (!open_ || rows_written_ >= height_) return false;
  // Filter "Up": flat areas become runs of zeros, which keeps tall maps small and fast to pack.
  const std::size_t row_bytes = previous_row_.size();
  filtered_row_[0] = 2;
  for (std::size_t i = 0; i < row_bytes; ++i) {
    // The difference is taken modulo 256: 203 below 200 gives 3, and 198 below 200 gives 254.
    filtered_row_[i + 1] = std::uint8_t(rgb[i] - previous_row_[i]);
  }
  std::memcpy(previous_row_.data(), rgb, row_bytes);
  ++rows_written_;
  return deflate_input(filtered_row_.data(), filtered_row_.size(), false);
}

bool PngStreamWriter::finish() {
  if (!open_) return false;
  // A PNG with fewer rows than its IHDR states would be invalid, so finish refuses to commit it.
  if (rows_written_ != height_) return fail(QStringLiteral("画像の行が足りません"));
  if (!deflate_input(nullptr, 0, true)) return false;
  deflateEnd(zs_);
  delete zs_;
  zs_ = nullptr;
  if (!write_chunk("IEND", nullptr, 0)) return false;
  QString why;
  // Only a successful commit puts the file at the path.
  if (!file_.commit(&why)) return fail(QStringLiteral("ファイルを保存できません: %1").arg(why));
  open_ = false;
  return true;
}

}  // namespace tandrel
