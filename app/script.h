// Scripts drive a device headless: a text file of commands, one per line, run in order.
// Blank lines and lines starting with "#" are ignored. Words are separated by spaces; a word in
// double quotes may contain spaces (\" and \\ escape a quote and a backslash). The format is
// documented in docs/scripts.md. Parsing checks every line before anything runs; an error names
// the file, the line and the reason.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace torv {

class ScriptContext;

// A problem with a script: `where` is "file:line".
class ScriptError : public std::runtime_error {
 public:
  ScriptError(const std::string& where, const std::string& reason)
      : std::runtime_error(where + ": " + reason), _where(where), _reason(reason) {}
  const std::string& where() const { return _where; }
  const std::string& reason() const { return _reason; }

 private:
  std::string _where;
  std::string _reason;
};

struct ScriptToken {
  std::string text;
  bool quoted = false;
};

struct ScriptStep {
  std::string where;   // "file:line"
  std::string source;  // the line as written
  std::function<void(ScriptContext&)> run;
};

// Turns the words of one line into a runnable step; throws std::invalid_argument with a reason.
using ScriptCommandParser = std::function<std::function<void(ScriptContext&)>(const std::vector<ScriptToken>& args)>;

// Commands by their first word (and, for "expect", "touch" and "camera", the second word too:
// register "expect log" and the parser gets the words after it).
class ScriptCommands {
 public:
  void Register(const std::string& name, ScriptCommandParser parser);
  const ScriptCommandParser* Find(const std::vector<ScriptToken>& words, size_t& consumed) const;
  std::vector<std::string> Names() const;

 private:
  std::map<std::string, ScriptCommandParser> _parsers;
};

// Splits a line into words; throws std::invalid_argument on an unterminated quote.
std::vector<ScriptToken> TokenizeScriptLine(const std::string& line);

// Parses a whole script. `name` is used in error locations.
std::vector<ScriptStep> ParseScript(const std::string& text, const std::string& name, const ScriptCommands& commands);
std::vector<ScriptStep> ParseScriptFile(const std::string& path, const ScriptCommands& commands);

// Number parsing helpers for command parsers; throw std::invalid_argument naming `what`.
float ParseFloat(const ScriptToken& token, const char* what);
int ParseInt(const ScriptToken& token, const char* what);

}  // namespace torv
