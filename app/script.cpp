/*
 * Turns script text into a list of runnable steps and keeps the table of command parsers.
 * ParseScript splits each line into words, finds the command by its longest registered name and
 * gives the remaining words to that command's parser; the function it returns becomes the step.
 * Nothing here touches a device, as the steps run later, when the caller invokes them. The
 * tokenizer and the parsers report problems as std::invalid_argument, which ParseScript turns into
 * a ScriptError with the line's location, and the first bad line ends the parse.
 */
#include "app/script.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "engine/core/text_file.h"

namespace torv {

void ScriptCommands::Register(const std::string& name, ScriptCommandParser parser) {
  // Registering a name again replaces its earlier parser.
  _parsers[name] = std::move(parser);
}

// Tries three words, then two, then one, so "wait real 5" finds "wait real" with consumed 2, while
// "wait 5" falls through to "wait". Quoted words are arguments and never part of a name. consumed
// is written only on a match.
const ScriptCommandParser* ScriptCommands::Find(const std::vector<ScriptToken>& words, size_t& consumed) const {
  if (words.empty() || words[0].quoted) return nullptr;
  if (words.size() >= 3 && !words[1].quoted && !words[2].quoted) {
    auto it = _parsers.find(words[0].text + " " + words[1].text + " " + words[2].text);
    if (it != _parsers.end()) {
      consumed = 3;
      return &it->second;
    }
  }
  if (words.size() >= 2 && !words[1].quoted) {
    auto it = _parsers.find(words[0].text + " " + words[1].text);
    if (it != _parsers.end()) {
      consumed = 2;
      return &it->second;
    }
  }
  auto it = _parsers.find(words[0].text);
  if (it == _parsers.end()) return nullptr;
  consumed = 1;
  return &it->second;
}

std::vector<std::string> ScriptCommands::Names() const {
  std::vector<std::string> out;
  for (const auto& [name, parser] : _parsers) out.push_back(name);
  return out;
}

std::vector<ScriptToken> TokenizeScriptLine(const std::string& line) {
  // A control byte (a NUL most of all) would cut every message that quotes the word short.
  for (unsigned char c : line) {
    // c is unsigned, so UTF-8 bytes from 0x80 up are not taken for negative control values. Tab
    // and carriage return pass because they separate words below, which also lets files with CRLF
    // line ends work.
    if (c < 0x20 && c != '\t' && c != '\r') {
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%02x", c);
      throw std::invalid_argument(std::string("control character ") + hex + " in the line");
    }
  }
  std::vector<ScriptToken> out;
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
      ++i;
      continue;
    }
    ScriptToken tok;
    // A quote opens quoted text only at the start of a word: a"b is one plain word that contains
    // the quote, while "a"b gives two words.
    if (line[i] == '"') {
      tok.quoted = true;
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char c = line[i++];
        if (c == '\\' && i < line.size() && (line[i] == '"' || line[i] == '\\')) {
          tok.text.push_back(line[i++]);
        } else if (c == '\\' && i < line.size() && line[i] == 'n') {
          tok.text.push_back('\n');
          ++i;
        } else if (c == '"') {
          closed = true;
          break;
        } else {
          tok.text.push_back(c);
        }
      }
      if (!closed) throw std::invalid_argument("unterminated quoted text");
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') tok.text.push_back(line[i++]);
    }
    out.push_back(std::move(tok));
  }
  return out;
}

std::vector<ScriptStep> ParseScript(const std::string& text, const std::string& name, const ScriptCommands& commands) {
  std::vector<ScriptStep> steps;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Blank and comment lines count too, so the number matches the line in the file.
    ++number;
    std::string where = name + ":" + std::to_string(number);
    size_t first = line.find_first_not_of(" \t\r");
    // Past this check the line has at least one word, which the use of words[0] below needs. A #
    // further along is no comment: "wait 1 # x" has three arguments and is rejected.
    if (first == std::string::npos || line[first] == '#') continue;
    std::vector<ScriptToken> words;
    try {
      words = TokenizeScriptLine(line);
    } catch (const std::invalid_argument& e) {
      throw ScriptError(where, e.what());
    }
    size_t consumed = 0;
    const ScriptCommandParser* parser = commands.Find(words, consumed);
    if (parser == nullptr) throw ScriptError(where, "unknown command \"" + words[0].text + "\"");
    std::vector<ScriptToken> args(words.begin() + static_cast<long>(consumed), words.end());
    try {
      // The parser runs now, so bad arguments are reported before any step has run.
      steps.push_back({where, line.substr(first), (*parser)(args)});
    } catch (const std::invalid_argument& e) {
      throw ScriptError(where, e.what());
    }
  }
  return steps;
}

std::vector<ScriptStep> ParseScriptFile(const std::string& path, const ScriptCommands& commands) {
  constexpr size_t kMaxScriptBytes = 8u << 20;
  std::string text;
  try {
    text = engine::ReadTextFile(path, kMaxScriptBytes);
  } catch (const engine::FileReadError& e) {
    throw ScriptError(path, "cannot read the script file: " + e.reason());
  }
  return ParseScript(text, path, commands);
}

float ParseFloat(const ScriptToken& token, const char* what) {
  const std::string& s = token.text;
  char* end = nullptr;
  // strtof sets errno only on failure, so an old ERANGE has to be cleared. The test below then
  // refuses "1.5x" (end stops early), "1e50" (out of range) and "nan" or "inf", which strtof
  // itself accepts.
  errno = 0;
  float v = std::strtof(s.c_str(), &end);
  if (s.empty() || token.quoted || end != s.c_str() + s.size() || errno == ERANGE || !std::isfinite(v))
    throw std::invalid_argument(std::string(what) + " must be a finite number, not \"" + s + "\"");
  return v;
}

int ParseInt(const ScriptToken& token, const char* what) {
  const std::string& s = token.text;
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(s.c_str(), &end, 10);
  // The limit of one billion either way fits a 32-bit int, so the cast below cannot change the
  // value.
  if (s.empty() || token.quoted || end != s.c_str() + s.size() || errno == ERANGE || v < -1000000000L ||
      v > 1000000000L)
    throw std::invalid_argument(std::string(what) + " must be a whole number, not \"" + s + "\"");
  return static_cast<int>(v);
}

}  // namespace torv
