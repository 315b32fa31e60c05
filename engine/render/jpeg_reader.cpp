/*
 * Turns JPEG bytes into an RGBA texture in two stages, a walk over the segment structure and then
 * the libjpeg decode. DecodeJpeg has InspectJpeg walk the markers first, which also yields the
 * picture size, and hands that to DecodePixels as the size to expect. A failure in the walk is
 * thrown at once, while one inside libjpeg leaves by a long jump and comes back as a string that
 * DecodeJpeg turns into the same JpegError.
 */
#include "engine/render/jpeg_reader.h"

#include <jpeglib.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

namespace engine {

namespace {

[[noreturn]] void Fail(const std::string& name, const std::string& reason) {
  throw JpegError("Cannot read JPEG '" + name + "': " + reason);
}

// Three codes within the range are no frame headers: 0xC4 defines Huffman tables, 0xC8 is reserved
// and 0xCC sets arithmetic coding conditions.
bool IsStartOfFrame(uint8_t marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// These markers carry no length field, so the walk must not read one after them.
bool IsStandalone(uint8_t marker) { return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7); }

}  // namespace

JpegInfo InspectJpeg(const uint8_t* bytes, size_t size, const std::string& name) {
  if (bytes == nullptr || size == 0) Fail(name, "the data is empty");
  if (size < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8)
    Fail(name, "the data is not a JPEG (it does not start with the start-of-image marker)");
  JpegInfo info;
  bool haveFrame = false;
  size_t pos = 2;
  for (;;) {
    // A marker: 0xFF (possibly repeated as fill), then its code.
    if (pos >= size) Fail(name, "the data is truncated (it ends before the image data)");
    if (bytes[pos] != 0xFF) Fail(name, "the data is damaged (a segment does not start with a marker)");
    while (pos < size && bytes[pos] == 0xFF) ++pos;
    if (pos >= size) Fail(name, "the data is truncated (it ends inside a marker)");
    const uint8_t marker = bytes[pos++];
    if (marker == 0xD9) Fail(name, "the data holds no image (it ends before any image data)");
    if (marker == 0xD8) Fail(name, "the data is damaged (a second start-of-image marker)");
    if (IsStandalone(marker)) continue;
    if (pos + 2 > size) Fail(name, "the data is truncated (it ends inside a segment header)");
    // The length is big-endian and counts its own two bytes but not the marker: 0x00 0x11 is 17,
    // so 15 bytes of payload follow and pos moves on by 17.
    const size_t length = (static_cast<size_t>(bytes[pos]) << 8) | bytes[pos + 1];
    if (length < 2) Fail(name, "the data is damaged (a segment length below 2)");
    if (pos + length > size) Fail(name, "the data is truncated (a segment runs past the end of the data)");
    const uint8_t* segment = bytes + pos + 2;
    const size_t segmentSize = length - 2;
    pos += length;
    if (IsStartOfFrame(marker)) {
      if (segmentSize < 6) Fail(name, "the data is damaged (a frame header too short)");
      info.height = (segment[1] << 8) | segment[2];
      info.width = (segment[3] << 8) | segment[4];
      info.components = segment[5];
      info.progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
      if (info.width == 0 || info.height == 0)
        Fail(name, "the picture has no size (" + std::to_string(info.width) + "x" + std::to_string(info.height) + ")");
      if (info.width > kMaxJpegSide || info.height > kMaxJpegSide)
        Fail(name, "the picture is too large (" + std::to_string(info.width) + "x" + std::to_string(info.height) +
                       "; at most " + std::to_string(kMaxJpegSide) + " pixels a side)");
      if (info.components != 1 && info.components != 3 && info.components != 4)
        Fail(name, "the picture has " + std::to_string(info.components) + " colour components (1, 3 or 4 expected)");
      haveFrame = true;
    }
    if (marker != 0xDA) continue;
    if (!haveFrame) Fail(name, "the data is damaged (image data before the frame header)");
    // Entropy-coded data runs until a marker that is neither a stuffed 0xFF 0x00 nor a restart.
    for (;;) {
      while (pos < size && bytes[pos] != 0xFF) ++pos;
      if (pos + 1 >= size) Fail(name, "the data is truncated (the image data ends without an end-of-image marker)");
      const uint8_t next = bytes[pos + 1];
      if (next == 0x00 || (next >= 0xD0 && next <= 0xD7) || next == 0xFF) {
        // Fill bytes are passed one at a time, since the second 0xFF may itself begin a marker: in
        // FF FF D9 the step of one lands on FF D9.
        pos += next == 0xFF ? 1 : 2;
        continue;
      }
      break;
    }
    // Another marker, such as a table or the next scan of a progressive picture, goes back to the
    // outer loop with pos on its 0xFF.
    if (bytes[pos + 1] == 0xD9) return info;
  }
}

namespace {

// libjpeg reports errors through a callback that must not return; it jumps back to the decoder
// with the library's message, and warnings (corrupt data it would paper over) count as errors.
struct ErrorManager {
  // Must stay the first member: libjpeg only knows this part, and OnError casts its address back
  // to the whole struct.
  jpeg_error_mgr base;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void OnError(j_common_ptr info) {
  auto* e = reinterpret_cast<ErrorManager*>(info->err);
  (*info->err->format_message)(info, e->message);
  std::longjmp(e->jump, 1);
}

void OnMessage(j_common_ptr info, int level) {
  if (level < 0) OnError(info);
}

// Decodes into `rgba` (rows top to bottom); returns an empty string or libjpeg's complaint. Kept
// free of C++ objects with destructors, which the jump would skip.
std::string DecodePixels(const uint8_t* bytes, size_t size, const JpegInfo& expected, std::vector<uint8_t>& rgba) {
  jpeg_decompress_struct info;
  ErrorManager errors;
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = OnError;
  errors.base.emit_message = OnMessage;
  errors.message[0] = 0;
  // Gives 0 when set and 1 when OnError jumps here, so it has to run before the first libjpeg call
  // that can fail.
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&info);
    return errors.message[0] ? errors.message : "the decoder failed";
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes, static_cast<unsigned long>(size));
  jpeg_read_header(&info, TRUE);
  // Has to sit between these two calls: reading the header picks a default colour space, and
  // starting the decoder fixes the output format.
  info.out_color_space = JCS_EXT_RGBA;
  jpeg_start_decompress(&info);
  // DecodeJpeg copies rows by the inspected size, so a different decoded size would make it read
  // outside the buffer.
  if (static_cast<int>(info.output_width) != expected.width ||
      static_cast<int>(info.output_height) != expected.height || info.output_components != 4) {
    jpeg_destroy_decompress(&info);
    return "the frame header and the decoder disagree on the size";
  }
  const size_t rowBytes = static_cast<size_t>(info.output_width) * 4;
  rgba.resize(rowBytes * info.output_height);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = rgba.data() + rowBytes * info.output_scanline;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return {};
}

}  // namespace

TexturePtr DecodeJpeg(const uint8_t* bytes, size_t size, const std::string& name) {
  const JpegInfo info = InspectJpeg(bytes, size, name);
  std::vector<uint8_t> rgba;
  const std::string problem = DecodePixels(bytes, size, info, rgba);
  if (!problem.empty()) Fail(name, "the pixels cannot be decoded (" + problem + ")");
  auto texture = std::make_shared<Texture2D>(info.width, info.height, TextureFormat::RGBA8);
  texture->name = name;
  // Textures keep their rows bottom to top.
  const size_t rowBytes = static_cast<size_t>(info.width) * 4;
  // With a height of 3, decoded row 0 goes to texture row 2, row 1 stays and row 2 goes to row 0.
  for (int y = 0; y < info.height; ++y)
    std::memcpy(&texture->rgba()[static_cast<size_t>(info.height - 1 - y) * rowBytes],
                rgba.data() + static_cast<size_t>(y) * rowBytes, rowBytes);
  texture->Apply();
  return texture;
}

}  // namespace engine
