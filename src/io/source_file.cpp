// Reading text files: stat for existence, one read of the whole file, then
// the text-mode conversion of line ends.
#include "io/source_file.h"

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace qv {

std::string text_mode(const std::string& raw) {
  std::string text;
  text.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
    text += raw[i];
  }
  return text;
}

std::string read_source_file(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) throw std::runtime_error("cannot read " + path);
  std::ifstream in(path, std::ios::binary);
  if (!in) return "";
  std::string raw;
  try {
    raw.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } catch (...) {
    return "";  // a directory or an unreadable file reads as empty
  }
  if (in.bad()) return "";
  return text_mode(raw);
}

}  // namespace qv
