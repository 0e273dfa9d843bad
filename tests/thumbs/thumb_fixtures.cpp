/*
 * Fixtures for the thumbnail tests: an isolated XDG and TMPDIR tree with fake thumbnailer scripts,
 * plus generators of exact image, PDF and zip bytes. ThumbSandbox points the process environment
 * at a temporary tree, so the code under test and any child process it starts find only the
 * scripts written there; the destructor removes the tree and restores the variables. The byte
 * builders write the formats by hand (PNG chunks with CRC and stored zlib, GIF with uncompressed
 * LZW, PDF with a computed xref, JPEG marker edits), so tests can declare sizes, keys and
 * encryption that ordinary encoders would not produce. TerminalCapture swaps the terminal sink for
 * a list for as long as it lives.
 */
#include "thumbs/thumb_fixtures.h"

#include "core/task_queue.h"
#include "core/terminal.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <cstring>
#include <QFile>
#include <QImageWriter>

#include <zip.h>

#include <cstdio>  // jpeglib.h needs FILE

#include <jpeglib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tandrel::test {
namespace {

// The variables the sandbox overrides; the constructor saves each one before changing it, and the
// destructor restores each one.
constexpr const char* SANDBOX_VARS[] = {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CACHE_HOME", "TMPDIR"};

}  // namespace

// The variables are set process-wide, so child processes started while the sandbox lives inherit
// them. Overlapping sandboxes would restore the variables in the wrong order.
ThumbSandbox::ThumbSandbox() {
  if (!root_.isValid()) throw std::runtime_error("no temporary folder");
  // Removed by byte path in the destructor: some test file names are not UTF-8.
  root_.setAutoRemove(false);
  const std::string root = root_.path().toStdString();
  for (const char* sub : {"/files", "/data-home/thumbnailers", "/data-dir/thumbnailers", "/cache", "/tmp"})
    std::filesystem::create_directories(root + sub);
  // The MIME database is found through XDG_DATA_DIRS too; the real one, without the real
  // thumbnailers beside it.
  std::error_code ec;
  // The error code is ignored, so a system without /usr/share/mime still gets a sandbox, just
  // without the MIME database.
  std::filesystem::create_directory_symlink("/usr/share/mime", root + "/data-dir/mime", ec);
  for (const char* var : SANDBOX_VARS) {
    const char* old = std::getenv(var);
    // A variable that was not set is saved as this marker, so the destructor unsets it instead of
    // setting it to an empty value.
    saved_env_.emplace_back(var, old ? old : std::string("\x01unset"));
  }
  setenv("XDG_DATA_HOME", (root + "/data-home").c_str(), 1);
  setenv("XDG_DATA_DIRS", (root + "/data-dir").c_str(), 1);
  setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
  setenv("TMPDIR", (root + "/tmp").c_str(), 1);
}

ThumbSandbox::~ThumbSandbox() {
  std::error_code ec;
  // Errors are swallowed because a destructor must not throw; leftover files only cost disk space.
  std::filesystem::remove_all(root_.path().toStdString(), ec);
  for (const auto& [var, value] : saved_env_) {
    if (value == "\x01unset") unsetenv(var.c_str());
    else setenv(var.c_str(), value.c_str(), 1);
  }
}

std::string ThumbSandbox::file(const std::string& name) const {
  return root_.path().toStdString() + "/files/" + name;
}
std::string ThumbSandbox::temp_folder() const { return root_.path().toStdString() + "/tmp"; }
std::string ThumbSandbox::cache_folder() const { return root_.path().toStdString() + "/cache"; }
std::string ThumbSandbox::arguments_log() const { return root_.path().toStdString() + "/arguments.log"; }

// Reads the whole limits file as text; it is empty if the recording thumbnailer never ran.
std::string ThumbSandbox::recorded_limits() const {
  std::ifstream in(root_.path().toStdString() + "/limits.log");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The script sits at the root and the .thumbnailer entry under data-dir/thumbnailers, which
// XDG_DATA_DIRS points to. owner_all gives the owner read, write and execute and clears the group
// and other bits. Reusing a name overwrites the earlier script and entry.
void ThumbSandbox::write_thumbnailer(const std::string& name, const std::string& mime_types,
                                     const std::string& script, const std::string& exec_args) {
  const std::string root = root_.path().toStdString();
  const std::string script_path = root + "/" + name + ".sh";
  write_bytes(script_path, script);
  std::filesystem::permissions(script_path, std::filesystem::perms::owner_all);
  write_bytes(root + "/data-dir/thumbnailers/" + name + ".thumbnailer",
              "[Thumbnailer Entry]\nTryExec=" + script_path + "\nExec=" + script_path + " " +
                  exec_args + "\nMimeType=" + mime_types + "\n");
}

// The script writes each argument on its own line to arguments.log and the output of ulimit -v and
// ulimit -t to limits.log, then copies a 40 x 30 red PNG to the path given after -o.
void ThumbSandbox::add_recording_thumbnailer(const std::string& mime_types, const std::string& exec_args) {
  const std::string root = root_.path().toStdString();
  write_image(root + "/red.png", solid_image(40, 30, QImage::Format_RGB888, Qt::red), "png");
  // The output path is the argument after -o.
  const std::string script = "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + arguments_log() +
                             "'\n{ ulimit -v; ulimit -t; } > '" + root + "/limits.log'\nwhile [ $# -gt 0 ]; do\n  if [ \"$1\" = -o ]; then cp '" + root +
                             "/red.png' \"$2\"; fi\n  shift\ndone\n";
  write_thumbnailer("recording", mime_types, script, exec_args);
}

void ThumbSandbox::add_hanging_thumbnailer(const std::string& mime_types) {
  write_thumbnailer("hanging", mime_types, "#!/bin/sh\nsleep 600\n", "%i %o");
}

// With helper set, the script backgrounds a sleep, records its own pid and the sleep's pid, and
// waits; otherwise it records its pid and execs sleep, so one pid covers it. The record is written
// to .part and then renamed, so a reader sees either no file or the whole line.
void ThumbSandbox::add_slow_thumbnailer(const std::string& mime_types, bool helper) {
  const std::string pids = slow_pids();
  const std::string script =
      helper ? "#!/bin/sh\nsleep 600 &\necho $$ $! > '" + pids + ".part'\nmv '" + pids + ".part' '" +
                   pids + "'\nwait\n"
             : "#!/bin/sh\necho $$ > '" + pids + ".part'\nmv '" + pids + ".part' '" + pids +
                   "'\nexec sleep 600\n";
  write_thumbnailer("slow", mime_types, script, "%i %o");
}

std::string ThumbSandbox::slow_pids() const { return root_.path().toStdString() + "/slow.pids"; }

// One entry per line of arguments.log, in the order the script printed them; empty if the log does
// not exist.
std::vector<std::string> ThumbSandbox::recorded_arguments() const {
  std::ifstream in(arguments_log());
  std::vector<std::string> args;
  for (std::string line; std::getline(in, line);) args.push_back(line);
  return args;
}

// The stream is checked once after the write, so a failed open or a failed write both throw.
void write_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

// Every pixel gets the same four-component CMYK value. jpeg_mem_dest allocates the output buffer,
// which is freed with free() after the bytes are copied out.
std::string cmyk_jpeg(int width, int height) {
  jpeg_compress_struct info{};
  jpeg_error_mgr error{};
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = JDIMENSION(width);
  info.image_height = JDIMENSION(height);
  info.input_components = 4;
  info.in_color_space = JCS_CMYK;
  jpeg_set_defaults(&info);
  jpeg_start_compress(&info, TRUE);
  std::vector<unsigned char> row(size_t(width) * 4);
  for (int x = 0; x < width; ++x) {
    row[size_t(x) * 4 + 0] = 0;
    row[size_t(x) * 4 + 1] = 200;
    row[size_t(x) * 4 + 2] = 200;
    row[size_t(x) * 4 + 3] = 0;
  }
  for (int y = 0; y < height; ++y) {
    JSAMPROW line = row.data();
    jpeg_write_scanlines(&info, &line, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::string bytes(reinterpret_cast<const char*>(buffer), size);
  std::free(buffer);
  return bytes;
}

// The channels vary with x, y and x ^ y, so the JPEG has detail that scaled decodes can be
// compared on.
std::string patterned_jpeg(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb((x * 7) % 256, (y * 13) % 256, ((x ^ y) * 3) % 256));
  return encode_image(image, "jpeg");
}

// A plain libjpeg decode at 1/denominator into RGB888, written row by row straight into the QImage
// scan lines; it serves as a reference for comparing other decodes.
QImage libjpeg_decode(const std::string& jpeg, int denominator) {
  jpeg_decompress_struct info{};
  jpeg_error_mgr error{};
  info.err = jpeg_std_error(&error);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size());
  jpeg_read_header(&info, TRUE);
  info.scale_num = 1;
  info.scale_denom = unsigned(denominator);
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  QImage image(int(info.output_width), int(info.output_height), QImage::Format_RGB888);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = image.scanLine(int(info.output_scanline));
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return image;
}

// The first baseline SOF marker is followed by two length bytes and one precision byte, so the
// big-endian height sits at +5 and the width at +7. Only the declared size changes; the scan data
// stays the same.
std::string with_declared_size(const std::string& jpeg, int width, int height) {
  std::string out = jpeg;
  const size_t sof = out.find("\xFF\xC0");
  if (sof == std::string::npos) throw std::runtime_error("no baseline frame header");
  out[sof + 5] = char(height >> 8);
  out[sof + 6] = char(height & 0xFF);
  out[sof + 7] = char(width >> 8);
  out[sof + 8] = char(width & 0xFF);
  return out;
}

namespace {

void put32be(std::string& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += char((v >> shift) & 0xFF);
}

// The CRC-32 that PNG chunks use, computed bit by bit; the mask 0 − (crc & 1) is all ones when the
// low bit is set, and zero otherwise.
uint32_t png_crc(const std::string& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// The length field counts only the data, while the CRC covers the type and the data.
std::string png_chunk(const std::string& type, const std::string& data) {
  std::string out;
  put32be(out, uint32_t(data.size()));
  const std::string body = type + data;
  out += body;
  put32be(out, png_crc(body));
  return out;
}

// A zlib stream of stored (uncompressed) blocks.
std::string zlib_stored(const std::string& raw) {
  // Blocks hold at most 65535 bytes, with little-endian LEN and its complement NLEN. The last
  // block sets the final bit, so 70000 bytes become blocks of 65535 and 4465. Empty input still
  // makes one empty final block, because the loop body runs once.
  std::string out("\x78\x01", 2);
  size_t pos = 0;
  do {
    const size_t n = std::min<size_t>(65535, raw.size() - pos);
    out += char(pos + n == raw.size() ? 1 : 0);
    out += char(n & 0xFF);
    out += char(n >> 8);
    out += char(~n & 0xFF);
    out += char((~n >> 8) & 0xFF);
    out += raw.substr(pos, n);
    pos += n;
  } while (pos < raw.size());
  // The trailer is the Adler-32 of the raw bytes, big-endian, as zlib requires.
  uint32_t a = 1, b = 0;
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  put32be(out, (b << 16) | a);
  return out;
}

}  // namespace

// Only pixel (0, 0) takes the key colour, and tRNS marks that colour as transparent; any fill
// equal to the key becomes transparent as well. Each row starts with filter byte 0.
std::string colour_keyed_png(int width, int height, QRgb fill, QRgb key) {
  std::string header;
  put32be(header, uint32_t(width));
  put32be(header, uint32_t(height));
  header += std::string("\x08\x02\0\0\0", 5);  // 8-bit RGB, no interlace
  std::string raw;
  for (int y = 0; y < height; ++y) {
    raw += '\0';  // filter: none
    for (int x = 0; x < width; ++x) {
      const QRgb c = x == 0 && y == 0 ? key : fill;
      raw += char(qRed(c));
      raw += char(qGreen(c));
      raw += char(qBlue(c));
    }
  }
  // For RGB images, tRNS holds three 16-bit samples, so each 8-bit value has a zero high byte
  // before it.
  const std::string trns = {'\0', char(qRed(key)), '\0', char(qGreen(key)), '\0', char(qBlue(key))};
  return std::string("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", header) + png_chunk("tRNS", trns) +
         png_chunk("IDAT", zlib_stored(raw)) + png_chunk("IEND", "");
}

// The IDAT data is used as given, so the declared size and colour type need not agree with it; bit
// depth is 8.
std::string png_declaring(unsigned width, unsigned height, const std::string& idat, int colour_type) {
  std::string header;
  put32be(header, width);
  put32be(header, height);
  header += '\x08';
  header += char(colour_type);
  header += std::string("\0\0\0", 3);  // no interlace
  return std::string("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", header) + png_chunk("IDAT", idat) +
         png_chunk("IEND", "");
}

std::string with_orientation(const std::string& jpeg, int orientation) {
  // APP1 "Exif": a big-endian TIFF header and one IFD entry, Orientation (0x0112, SHORT).
  const std::string tiff = std::string("MM\0*\0\0\0\x08", 8) + std::string("\0\x01", 2) +
                           std::string("\x01\x12\0\x03\0\0\0\x01\0", 9) + char(orientation) +
                           std::string("\0\0\0\0\0\0", 6);
  const std::string payload = std::string("Exif\0\0", 6) + tiff;
  const size_t length = payload.size() + 2;
  // The segment length counts its own two bytes plus the payload. The segment goes right after the
  // two-byte SOI marker.
  const std::string segment = std::string("\xFF\xE1", 2) + char(length >> 8) + char(length & 0xFF) + payload;
  return jpeg.substr(0, 2) + segment + jpeg.substr(2);
}

// Throws when Qt cannot encode the image in the named format.
std::string encode_image(const QImage& image, const char* format) {
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, format)) throw std::runtime_error(std::string("cannot encode ") + format);
  return data.toStdString();
}

void write_image(const std::string& path, const QImage& image, const char* format) {
  write_bytes(path, encode_image(image, format));
}

QImage solid_image(int width, int height, QImage::Format format, QColor colour) {
  // The fill happens in ARGB32 so a colour with alpha is kept before the conversion; converting to
  // a format without alpha drops it.
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(colour);
  return image.convertToFormat(format);
}

namespace {

// LZW without compression: 9-bit codes, a clear code before the table would grow.
std::string lzw_literal(int pixels, int index) {
  std::string out;
  unsigned buffer = 0;
  int bits = 0;
  // Codes are packed least-significant bit first, 9 bits each, and whole bytes are flushed as they
  // fill.
  auto emit = [&](unsigned code) {
    buffer |= code << bits;
    bits += 9;
    while (bits >= 8) {
      out += char(buffer & 0xFF);
      buffer >>= 8;
      bits -= 8;
    }
  };
  emit(256);
  for (int i = 0, run = 0; i < pixels; ++i) {
    // After a clear, 254 literals add 253 table entries, from 258 up to 510, so the next free code
    // is 511 and stays below 512, where the code width would grow to 10 bits.
    if (run == 254) {
      emit(256);
      run = 0;
    }
    emit(unsigned(index));
    ++run;
  }
  emit(257);
  // The last partial byte is padded with zero bits.
  if (bits > 0) out += char(buffer & 0xFF);
  return out;
}

// Little-endian, as GIF stores its 16-bit fields.
void put16(std::string& out, int v) {
  out += char(v & 0xFF);
  out += char((v >> 8) & 0xFF);
}

}  // namespace

// Each frame is a full-size image whose palette has the frame colour at index 1 and black
// elsewhere, and every pixel uses index 1. The LZW data is split into sub-blocks of at most 255
// bytes, each with its length in front, and ends with an empty sub-block.
std::string gif_bytes(int width, int height, const std::vector<QColor>& frames) {
  std::string out = "GIF89a";
  put16(out, width);
  put16(out, height);
  out += char(0x00);  // no global palette
  out += char(0);
  out += char(0);
  for (const QColor& colour : frames) {
    out += "\x21\xF9\x04";
    out += char(0x04);  // leave the frame in place
    put16(out, 10);
    out += char(0);
    out += char(0);
    out += char(0x2C);
    put16(out, 0);
    put16(out, 0);
    put16(out, width);
    put16(out, height);
    out += char(0x87);  // local palette of 256 entries
    for (int i = 0; i < 256; ++i) {
      const QColor c = i == 1 ? colour : QColor(Qt::black);
      out += char(c.red());
      out += char(c.green());
      out += char(c.blue());
    }
    // The LZW minimum code size of 8 makes 256 the clear code and 257 the end code, which
    // lzw_literal uses.
    out += char(8);
    const std::string data = lzw_literal(width * height, 1);
    for (size_t pos = 0; pos < data.size(); pos += 255) {
      const size_t n = std::min<size_t>(255, data.size() - pos);
      out += char(n);
      out += data.substr(pos, n);
    }
    out += char(0);
  }
  out += char(0x3B);
  return out;
}

namespace {

// Objects are numbered from 1 in the order given, and the trailer's /Root is object 1, so the
// catalog must come first. Each offset is taken just before its object is written. Each xref line
// is 20 bytes, and /Size counts object 0 as well.
std::string pdf_with_objects(const std::vector<std::string>& objects, const std::string& trailer_extra = "") {
  std::ostringstream out;
  out << "%PDF-1.4\n";
  std::vector<long> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(long(out.tellp()));
    out << (i + 1) << " 0 obj\n" << objects[i] << "\nendobj\n";
  }
  const long xref = long(out.tellp());
  out << "xref\n0 " << objects.size() + 1 << "\n0000000000 65535 f \n";
  for (long offset : offsets) {
    char line[32];
    std::snprintf(line, sizeof line, "%010ld 00000 n \n", offset);
    out << line;
  }
  out << "trailer\n<< /Size " << objects.size() + 1 << " /Root 1 0 R" << trailer_extra
      << " >>\nstartxref\n" << xref
      << "\n%%EOF\n";
  return out.str();
}

}  // namespace

// The page size in points becomes the MediaBox; object 4 is the page's content stream.
std::string minimal_pdf(int width_pt, int height_pt) {
  return pdf_with_objects({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(width_pt) + " " +
          std::to_string(height_pt) + "] /Contents 4 0 R >>",
      "<< /Length 35 >>\nstream\n0 0 1 rg 10 10 100 100 re f\nendstream",
  });
}

std::string password_locked_pdf() {
  // /O and /U that no password matches, the empty one included.
  return pdf_with_objects(
      {
          "<< /Type /Catalog /Pages 2 0 R >>",
          "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>",
          "<< /Length 35 >>\nstream\n0 0 1 rg 10 10 100 100 re f\nendstream",
          "<< /Filter /Standard /V 1 /R 2 /P -4 /O <" + std::string(64, '1') + "> /U <" +
              std::string(64, '2') + "> >>",
      },
      " /Encrypt 5 0 R /ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>]");
}

namespace {

// RC4: key scheduling, then XOR with the keystream. The key must not be empty, since its bytes are
// indexed modulo its size.
std::string rc4(const std::string& key, const std::string& data) {
  unsigned char state[256];
  for (int i = 0; i < 256; ++i) state[i] = static_cast<unsigned char>(i);
  for (int i = 0, j = 0; i < 256; ++i) {
    j = (j + state[i] + static_cast<unsigned char>(key[size_t(i) % key.size()])) & 0xFF;
    std::swap(state[i], state[j]);
  }
  std::string out;
  for (size_t n = 0, i = 0, j = 0; n < data.size(); ++n) {
    i = (i + 1) & 0xFF;
    j = (j + state[i]) & 0xFF;
    std::swap(state[i], state[j]);
    out += char(static_cast<unsigned char>(data[n]) ^ state[(state[i] + state[j]) & 0xFF]);
  }
  return out;
}

// Raw 16-byte digest, not hex.
std::string md5(const std::string& data) {
  return QCryptographicHash::hash(QByteArray::fromStdString(data), QCryptographicHash::Md5).toStdString();
}

std::string hex(const std::string& bytes) { return QByteArray::fromStdString(bytes).toHex().toStdString(); }

}  // namespace

// The owner key is the first 5 bytes of MD5 of the owner password padded to 32 bytes, and /O is
// the padding encrypted with that key. /U is then derived from the empty user password, so the
// empty password opens the file while the owner password differs. The page has no contents.
std::string owner_password_pdf() {
  // Revision 2 of the standard security handler: /U is the padding encrypted with the key made
  // from the empty user password, /O, /P and the first /ID.
  const std::string padding = QByteArray::fromHex(
      "28BF4E5E4E758A4164004E56FFFA01082E2E00B6D0683E802F0CA9FE6453697A").toStdString();
  const std::string id = QByteArray::fromHex("00112233445566778899AABBCCDDEEFF").toStdString();
  const std::string owner = rc4(md5("owner" + padding.substr(0, 27)).substr(0, 5), padding);
  const std::string permissions("\xFC\xFF\xFF\xFF", 4);  // -4, little-endian
  // The order of padding, /O, /P as 4 little-endian bytes, and the first /ID must match the file
  // exactly, or /U will not verify.
  const std::string key = md5(padding + owner + permissions + id).substr(0, 5);
  const std::string user = rc4(key, padding);
  return pdf_with_objects(
      {
          "<< /Type /Catalog /Pages 2 0 R >>",
          "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
          "<< /Filter /Standard /V 1 /R 2 /P -4 /O <" + hex(owner) + "> /U <" + hex(user) + "> >>",
      },
      " /Encrypt 4 0 R /ID [<" + hex(id) + "> <" + hex(id) + ">]");
}

std::string pdf_without_pages() {
  return pdf_with_objects({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"});
}

// Each entry is copied into a malloc buffer that libzip frees, since freep is 1. The +1 keeps the
// malloc size nonzero for empty entries. The data is written only when zip_close runs.
void write_zip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive) throw std::runtime_error("cannot create zip");
  for (const auto& [name, bytes] : entries) {
    void* copy = std::malloc(bytes.size() + 1);
    std::memcpy(copy, bytes.data(), bytes.size());
    zip_source_t* source = zip_source_buffer(archive, copy, bytes.size(), 1);
    if (!source || zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0)
      throw std::runtime_error("cannot add zip entry");
  }
  if (zip_close(archive) != 0) throw std::runtime_error("cannot write zip");
}

// process_ui_tasks runs before the sink is installed, before it is removed, and before each read
// of lines_.
TerminalCapture::TerminalCapture() {
  process_ui_tasks();
  set_terminal_sink([this](const QString& line) {
    // "[HH:MM:SS] " is 11 characters.
    lines_.push_back(line.mid(11));
  });
}

TerminalCapture::~TerminalCapture() {
  process_ui_tasks();
  set_terminal_sink(nullptr);
}

// Returns a copy of the lines captured so far, each with its first 11 characters cut off.
QStringList TerminalCapture::lines() {
  process_ui_tasks();
  return lines_;
}

}  // namespace tandrel::test
