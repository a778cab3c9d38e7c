// The score format the synth reads: plain text, one statement a line; a word starting with '#'
// begins a comment.
//
//   tempo 120              beats per minute
//   length 64              beats; a looping piece repeats after this many
//   loop on                on: note tails wrap into the start; off: a one-shot, cut at length
//   peak -3                level of the loudest sample after mixing, in dBFS
//   echo 0.75 0.3          ping-pong echo: delay in beats, feedback
//   room 0.6               reverb size, 0 to 1
//   voice lead pluck gain 0.5 pan -0.2 echo 0.3 room 0.2 tone 0.6
//                          a named instrument of one kind, with its mix settings
//   lead 0 A4 0.5 0.8      a note: voice, start beat, pitch, length in beats, velocity
//   pad 0 A3+C4+E4 4 0.5   pitches joined by '+' sound together; drums take '-'
//   repeat 16 4 ... end    the enclosed lines 16 times, each 4 beats after the last
//   at 32 ... end          the enclosed lines shifted to start at beat 32
#pragma once

#include <istream>
#include <stdexcept>
#include <string>
#include <vector>

namespace vexil::synth {

// The instruments the synth knows.
enum class Kind { Pad, Bass, Pluck, Bell, Kick, Hat, Snare, Stick };

// A named instrument and how it sits in the mix.
struct Voice {
  std::string name;
  Kind kind = Kind::Pluck;
  double gain = 1;
  double pan = 0;     // -1 left to 1 right
  double echo = 0;    // send to the echo, 0 to 1
  double room = 0;    // send to the reverb, 0 to 1
  double tone = 0.5;  // brightness, 0 to 1
};

// One sounding pitch (or drum hit), with its start expanded out of repeats.
struct Note {
  int voice = 0;
  double start = 0;   // beats
  double length = 0;  // beats
  double freq = 0;    // Hz; 0 for a drum without pitch
  double velocity = 1;
  int line = 0;
};

// A whole piece as read from its score.
struct Score {
  double tempo = 120;
  double length = 16;
  bool loop = true;
  double peakDb = -3;
  double echoBeats = 0.75;
  double echoFeedback = 0.3;
  double roomSize = 0.5;
  std::vector<Voice> voices;
  std::vector<Note> notes;
};

// A mistake in a score, with the line it was found on (0 for the score as a whole).
class ScoreError : public std::runtime_error {
 public:
  ScoreError(int line, const std::string& what) : std::runtime_error(what), line_(line) {}
  int line() const { return line_; }

 private:
  int line_;
};

// Reads a score; throws ScoreError on the first mistake.
Score parseScore(std::istream& in);

// The frequency of a pitch name such as "A4", "F#3" or "Bb2"; 0 when it is not one.
double pitchFrequency(const std::string& name);

}  // namespace vexil::synth
