/*
 * Turns score text into a Score, throwing a ScoreError at the first mistake. parseScore strips
 * comments, splits the text into numbered lines of words and hands them to a Parser, which walks
 * them once, recursing for each repeat or at. Settings and voices go straight into the shared
 * score_, while notes travel back up as return values, so each enclosing block can shift them. A
 * voice must therefore be declared before the first note that plays it. Checks that need the whole
 * piece wait until the walk is over.
 */
#include "tools/synth/score.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <map>
#include <sstream>

namespace vexil::synth {
namespace {

// The shortest text that reads back as v: "4", "0.25".
std::string shortest(double v) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, end) : std::to_string(v);
}

struct Line {
  int number = 0;
  // Holds at least one word once a Parser has it, so words[0] needs no check there.
  std::vector<std::string> words;
};

double number(const Line& line, size_t i, const char* what) {
  if (i >= line.words.size()) throw ScoreError(line.number, std::string("missing ") + what);
  const std::string& w = line.words[i];
  double v = 0;
  auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
  // from_chars stops at the first character it cannot use, so the end test refuses "4x". It also
  // accepts "inf" and "nan", and a NaN would pass both comparisons in ranged.
  if (ec != std::errc() || end != w.data() + w.size() || !std::isfinite(v)) {
    throw ScoreError(line.number, std::string("bad ") + what + " \"" + w + "\"");
  }
  return v;
}

// Both bounds are allowed. The message quotes the word as written: "peak 3" gives "peak 3 is
// outside -60 to 0".
double ranged(const Line& line, size_t i, const char* what, double lo, double hi) {
  const double v = number(line, i, what);
  if (v < lo || v > hi) {
    throw ScoreError(line.number, std::string(what) + " " + line.words[i] + " is outside " +
                                      shortest(lo) + " to " + shortest(hi));
  }
  return v;
}

const std::map<std::string, Kind>& kinds() {
  static const std::map<std::string, Kind> k = {
      {"pad", Kind::Pad},   {"bass", Kind::Bass}, {"pluck", Kind::Pluck}, {"bell", Kind::Bell},
      {"kick", Kind::Kick}, {"hat", Kind::Hat},   {"snare", Kind::Snare}, {"stick", Kind::Stick}};
  return k;
}

class Parser {
 public:
  explicit Parser(std::vector<Line> lines) : lines_(std::move(lines)) {}

  Score run() {
    // The walk fills score_ as it goes and the next line moves it out, so a Parser is good for one
    // run.
    score_.notes = block(0, false);
    return std::move(score_);
  }

 private:
  // Reads statements up to a closing "end" (nested) or the end of the text (top level).
  std::vector<Note> block(int opener, bool nested) {
    std::vector<Note> notes;
    while (next_ < lines_.size()) {
      const Line& line = lines_[next_++];
      const std::string& head = line.words[0];
      if (head == "end") {
        if (!nested) throw ScoreError(line.number, "\"end\" without repeat or at");
        return notes;
      }
      if (head == "repeat") {
        const double count = ranged(line, 1, "repeat count", 1, 10000);
        const double every = ranged(line, 2, "repeat step", 0, 100000);
        if (count != std::floor(count)) throw ScoreError(line.number, "repeat count must be whole");
        // The body is parsed once and then copied. Each copy's shift is k * every, not a running
        // sum, so rounding does not build up: "repeat 16 4" shifts its last copy by 60 beats.
        const std::vector<Note> inner = block(line.number, true);
        for (int k = 0; k < static_cast<int>(count); ++k) append(notes, inner, k * every);
      } else if (head == "at") {
        const double at = ranged(line, 1, "beat", 0, 100000);
        // Shifts add up through nesting: a note at beat 1 inside "repeat 2 4" starts at 1 and 5,
        // and an "at 32" around that makes it 33 and 37.
        append(notes, block(line.number, true), at);
      } else if (nested || !setting(line)) {
        // Settings inside a block land here too, since nested skips setting(). They fail as
        // unknown voices, because voice() reserves their names.
        note(line, notes);
      }
    }
    // Reports the line that opened the block, the one to mend, rather than the end of the text.
    if (nested) throw ScoreError(opener, "block is never closed with \"end\"");
    return notes;
  }

  static void append(std::vector<Note>& to, const std::vector<Note>& from, double shift) {
    for (Note n : from) {
      n.start += shift;
      to.push_back(n);
    }
  }

  // Piece-wide settings may only stand at the top level; false when the line is none.
  bool setting(const Line& line) {
    const std::string& head = line.words[0];
    // Counts the statement word itself.
    size_t expected = 2;
    if (head == "tempo") {
      score_.tempo = ranged(line, 1, "tempo", 1, 1000);
    } else if (head == "length") {
      score_.length = ranged(line, 1, "length", 0.001, 100000);
    } else if (head == "loop") {
      if (line.words.size() < 2 || (line.words[1] != "on" && line.words[1] != "off")) {
        throw ScoreError(line.number, "loop takes on or off");
      }
      score_.loop = line.words[1] == "on";
    } else if (head == "peak") {
      score_.peakDb = ranged(line, 1, "peak", -60, 0);
    } else if (head == "echo") {
      score_.echoBeats = ranged(line, 1, "echo delay", 0.01, 16);
      score_.echoFeedback = ranged(line, 2, "echo feedback", 0, 0.9);
      expected = 3;
    } else if (head == "room") {
      score_.roomSize = ranged(line, 1, "room size", 0, 1);
    } else if (head == "voice") {
      voice(line);
      // Voice lines vary in length, so they bypass the word count below.
      return true;
    } else {
      return false;
    }
    if (line.words.size() != expected) throw ScoreError(line.number, "extra words after " + head);
    return true;
  }

  void voice(const Line& line) {
    if (line.words.size() < 3) throw ScoreError(line.number, "voice needs a name and a kind");
    Voice v;
    v.name = line.words[1];
    // Statement words are matched before voice names, so a voice called "at" could never be
    // played. A repeated name is refused as well, since voiceIndex finds only the first.
    static const std::string statements[] = {"tempo", "length", "loop",   "peak", "echo",
                                             "room",  "voice",  "repeat", "at",   "end"};
    if (std::find(std::begin(statements), std::end(statements), v.name) != std::end(statements) ||
        voiceIndex(v.name) >= 0) {
      throw ScoreError(line.number, "voice name \"" + v.name + "\" is taken");
    }
    auto k = kinds().find(line.words[2]);
    if (k == kinds().end()) throw ScoreError(line.number, "unknown kind \"" + line.words[2] + "\"");
    v.kind = k->second;
    // Settings come as key and value pairs. A key without its value makes i + 1 run past the
    // words, which number() reports as missing.
    for (size_t i = 3; i < line.words.size(); i += 2) {
      const std::string& key = line.words[i];
      if (key == "gain") {
        v.gain = ranged(line, i + 1, "gain", 0, 10);
      } else if (key == "pan") {
        v.pan = ranged(line, i + 1, "pan", -1, 1);
      } else if (key == "echo") {
        v.echo = ranged(line, i + 1, "echo send", 0, 1);
      } else if (key == "room") {
        v.room = ranged(line, i + 1, "room send", 0, 1);
      } else if (key == "tone") {
        v.tone = ranged(line, i + 1, "tone", 0, 1);
      } else {
        throw ScoreError(line.number, "unknown voice setting \"" + key + "\"");
      }
    }
    score_.voices.push_back(v);
  }

  // Notes keep this index, which stays valid because voices are only ever appended.
  int voiceIndex(const std::string& name) const {
    for (size_t i = 0; i < score_.voices.size(); ++i) {
      if (score_.voices[i].name == name) return static_cast<int>(i);
    }
    return -1;
  }

  void note(const Line& line, std::vector<Note>& notes) const {
    const int v = voiceIndex(line.words[0]);
    if (v < 0)
      throw ScoreError(line.number, "unknown statement or voice \"" + line.words[0] + "\"");
    if (line.words.size() != 5) {
      throw ScoreError(line.number, "a note is: voice start pitch length velocity");
    }
    Note n;
    n.voice = v;
    n.line = line.number;
    n.start = ranged(line, 1, "start", 0, 100000);
    n.length = ranged(line, 3, "length", 0.001, 1000);
    n.velocity = ranged(line, 4, "velocity", 0.001, 1);
    const std::string& pitch = line.words[2];
    // Leaves freq at 0, the mark of a note without pitch.
    if (pitch == "-") {
      notes.push_back(n);
      return;
    }
    // A chord becomes one Note per pitch, alike in all but freq: "A3+C4+E4" adds three.
    std::istringstream parts(pitch);
    std::string part;
    while (std::getline(parts, part, '+')) {
      n.freq = pitchFrequency(part);
      if (n.freq <= 0) throw ScoreError(line.number, "bad pitch \"" + part + "\"");
      notes.push_back(n);
    }
  }

  std::vector<Line> lines_;
  // Shared by every nesting level: when an inner block returns, the outer one resumes just after
  // its "end".
  size_t next_ = 0;
  Score score_;
};

}  // namespace

double pitchFrequency(const std::string& name) {
  static const int steps[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G from C
  if (name.size() < 2 || name[0] < 'A' || name[0] > 'G') return 0;
  int semis = steps[name[0] - 'A'];
  size_t i = 1;
  // The octave does not change with the accidental, so "Cb4" is 60 - 1 = 59, the same key as "B3".
  if (name[i] == '#' || name[i] == 'b') semis += name[i++] == '#' ? 1 : -1;
  int octave = 0;
  auto [end, ec] = std::from_chars(name.data() + i, name.data() + name.size(), octave);
  if (i == name.size() || ec != std::errc() || end != name.data() + name.size()) return 0;
  if (octave < 0 || octave > 9) return 0;
  // "A4" gives 12 * 5 + 9 = 69 and so exactly 440 Hz; each 12 steps double the frequency.
  const int midi = 12 * (octave + 1) + semis;
  return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

Score parseScore(std::istream& in) {
  std::vector<Line> lines;
  std::string text;
  // Counts blank and comment lines too, so errors name the line as an editor shows it.
  for (int number = 1; std::getline(in, text); ++number) {
    // A sharp sits inside a word ("F#4"); a comment starts a word.
    for (size_t i = 0; i < text.size(); ++i) {
      // The cast matters: isspace is undefined for negative values, which a plain char may hold
      // for non-ASCII bytes.
      if (text[i] == '#' && (i == 0 || std::isspace(static_cast<unsigned char>(text[i - 1])))) {
        text.resize(i);
        break;
      }
    }
    std::istringstream words(text);
    Line line{number, {}};
    for (std::string w; words >> w;) line.words.push_back(w);
    if (!line.words.empty()) lines.push_back(std::move(line));
  }
  Score score = Parser(std::move(lines)).run();
  if (score.voices.empty()) throw ScoreError(0, "the score declares no voice");
  // Checked only now because "length" may follow the notes and blocks have finished shifting them.
  // With length 16 a start of 16 is refused, while a note at 15.9 may ring past the end.
  for (const Note& n : score.notes) {
    if (n.start >= score.length) {
      throw ScoreError(n.line, "a note starts at beat " + shortest(n.start) +
                                   ", after the piece ends at " + shortest(score.length));
    }
  }
  return score;
}

}  // namespace vexil::synth
