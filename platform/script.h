// The language of input scripts, one command a line: what the headless runner plays on its
// virtual clock and the page plays on its own.
#pragma once

#include <istream>
#include <string>
#include <vector>

#include "platform/display.h"

namespace plat {

struct ScriptCommand {
  int line = 0;
  std::string verb;
  std::vector<std::string> words;
  std::vector<double> numbers;
  std::string rest;  // the text after the verb, for press and screenshot

  // The touch a touch or drag line moves: its optional last number, else 0 (the mouse's).
  int touchId() const;
};

// A touch line's phase word, both ways; a word the parser let through is one of the four.
const char* touchPhaseName(TouchPhase phase);
TouchPhase touchPhaseNamed(const std::string& word);

// Reads a whole script; false with a message and the line it is about on the first bad one.
bool parseScript(std::istream& in, std::vector<ScriptCommand>& out, std::string& error,
                 int& errorLine);

}  // namespace plat
