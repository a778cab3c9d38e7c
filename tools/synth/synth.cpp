#include "tools/synth/synth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace vexil::synth {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDt = 1.0 / kRate;

// A seeded white noise of our own, so that every build renders the same file.
class Noise {
 public:
  explicit Noise(uint64_t seed) : s_(seed * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull) {}
  double next() {
    s_ ^= s_ >> 12;
    s_ ^= s_ << 25;
    s_ ^= s_ >> 27;
    return static_cast<double>((s_ * 0x2545F4914F6CDD1Dull) >> 11) * 0x1.0p-52 - 1.0;
  }

 private:
  uint64_t s_;
};

// Softens the jump of a naive sawtooth or square so that high notes do not alias.
double polyBlep(double t, double dt) {
  if (t < dt) {
    const double x = t / dt;
    return x + x - x * x - 1;
  }
  if (t > 1 - dt) {
    const double x = (t - 1) / dt;
    return x * x + x + x + 1;
  }
  return 0;
}

// sin(2 pi cycles), by a polynomial good to about 1e-7: the synth's hottest call.
double sineCycles(double cycles) {
  // Round to the nearest whole cycle by truncation: std::floor is a library call here.
  const double r = cycles + 0.5;
  double whole = static_cast<double>(static_cast<int64_t>(r));
  if (whole > r) whole -= 1;
  double x = cycles - whole;  // [-0.5, 0.5)
  if (x > 0.25) x = 0.5 - x;
  if (x < -0.25) x = -0.5 - x;
  const double t = 2 * kPi * x;
  const double t2 = t * t;
  return t * (1 + t2 * (-1.0 / 6 + t2 * (1.0 / 120 + t2 * (-1.0 / 5040 +
                                                           t2 * (1.0 / 362880 - t2 / 39916800)))));
}

// An exponential fall from 1 with time constant tau, one sample a call.
class Decay {
 public:
  explicit Decay(double tau) : step_(std::exp(-kDt / tau)) {}
  double next() {
    const double v = v_;
    v_ *= step_;
    return v;
  }

 private:
  double v_ = 1, step_;
};

// An oscillator; each call returns one sample and moves on by one sample of the given pitch.
class Osc {
 public:
  explicit Osc(double phase = 0) : phase_(phase) {}
  double phase() const { return phase_; }
  double saw(double freq) {
    const double dt = freq * kDt;
    const double v = 2 * phase_ - 1 - polyBlep(phase_, dt);
    advance(dt);
    return v;
  }
  double square(double freq) {
    const double dt = freq * kDt;
    double v = phase_ < 0.5 ? 1 : -1;
    v += polyBlep(phase_, dt) - polyBlep(std::fmod(phase_ + 0.5, 1.0), dt);
    advance(dt);
    return v;
  }
  // pm is a phase offset in cycles.
  double sine(double freq, double pm = 0) {
    const double v = sineCycles(phase_ + pm);
    advance(freq * kDt);
    return v;
  }

 private:
  void advance(double dt) {
    phase_ += dt;
    if (phase_ >= 1) phase_ -= 1;  // dt is below one cycle for every audible pitch
  }
  double phase_;
};

// A state-variable filter (trapezoidal form): stable while its cutoff moves.
class Svf {
 public:
  struct Out {
    double low, band, high;
  };
  void tune(double cutoff, double q) {
    const double g = std::tan(kPi * std::clamp(cutoff, 20.0, 0.45 * kRate) * kDt);
    k_ = 1 / q;
    a1_ = 1 / (1 + g * (g + k_));
    a2_ = g * a1_;
    a3_ = g * a2_;
  }
  Out run(double x) {
    const double v3 = x - ic2_;
    const double v1 = a1_ * ic1_ + a2_ * v3;
    const double v2 = ic2_ + a2_ * ic1_ + a3_ * v3;
    ic1_ = 2 * v1 - ic1_;
    ic2_ = 2 * v2 - ic2_;
    return {v2, v1, x - k_ * v1 - v2};
  }

 private:
  double k_ = 1, a1_ = 0, a2_ = 0, a3_ = 0;
  double ic1_ = 0, ic2_ = 0;
};

// Filters are retuned this often; envelopes move slowly enough for it.
constexpr int kTuneEvery = 16;

// Attack, decay to a sustain level while held, then an exponential release; one sample a call.
class Adsr {
 public:
  Adsr(double gate, double a, double d, double s, double r)
      : gate_(gate), a_(a), s_(s), decay_(d), release_(r) {}
  double next() {
    const double t = t_;
    t_ += kDt;
    if (t < gate_) {
      held_ = t < a_ ? t / a_ : s_ + (1 - s_) * decay_.next();
      return held_;
    }
    return held_ * release_.next();
  }

 private:
  double t_ = 0, gate_, a_, s_, held_ = 0;
  Decay decay_, release_;
};

// A drum's fall: down 40 dB by the end of its length, then tapered to exactly zero.
class Perc {
 public:
  explicit Perc(double length) : length_(length), fall_(length / 4.6) {}
  double next() {
    const double t = t_;
    t_ += kDt;
    if (t >= length_) return 0;
    return std::min(1.0, t / 0.0005) * fall_.next() * (1 - t / length_);
  }

 private:
  double t_ = 0, length_;
  Decay fall_;
};

struct NoteSound {
  std::vector<float> left, right;  // right is empty for a mono sound
};

struct Context {
  double freq, gate, velocity, tone;
  uint64_t seed;
};

size_t samples(double seconds) {
  return static_cast<size_t>(std::ceil(seconds * kRate));
}

NoteSound pad(const Context& c) {
  const double release = 0.6;
  NoteSound s;
  s.left.resize(samples(c.gate + 6.9 * release));
  s.right.resize(s.left.size());
  Noise rng(c.seed);
  Osc lo(0.5 + 0.5 * rng.next()), mid(0.5 + 0.5 * rng.next()), hi(0.5 + 0.5 * rng.next());
  const double spread = std::pow(2.0, 8 / 1200.0);  // 8 cents each way
  Svf fl, fr;
  Adsr adsr(c.gate, 0.35, 1.2, 0.75, release);
  for (size_t i = 0; i < s.left.size(); ++i) {
    const double env = adsr.next();
    if (i % kTuneEvery == 0) {
      const double cutoff = c.freq * (1.5 + 5 * c.tone) * (0.6 + 0.4 * env);
      fl.tune(cutoff, 0.6);
      fr.tune(cutoff, 0.6);
    }
    const double m = mid.saw(c.freq);
    const double l = fl.run(0.6 * lo.saw(c.freq / spread) + 0.4 * m).low;
    const double r = fr.run(0.6 * hi.saw(c.freq * spread) + 0.4 * m).low;
    s.left[i] = static_cast<float>(l * env * 0.22 * c.velocity);
    s.right[i] = static_cast<float>(r * env * 0.22 * c.velocity);
  }
  return s;
}

NoteSound bass(const Context& c) {
  NoteSound s;
  s.left.resize(samples(c.gate + 0.35));
  Osc body, edge;
  Svf f;
  f.tune(c.freq * (2 + 4 * c.tone), 0.7);
  const double drive = std::tanh(1.6);
  Adsr adsr(c.gate, 0.005, 0.3, 0.65, 0.05);
  for (size_t i = 0; i < s.left.size(); ++i) {
    const double env = adsr.next();
    const double p = body.phase();
    const double x =
        body.sine(c.freq) + 0.15 * sineCycles(2 * p) + 0.35 * f.run(edge.saw(c.freq)).low;
    s.left[i] = static_cast<float>(std::tanh(1.6 * x) / drive * env * 0.5 * c.velocity);
  }
  return s;
}

NoteSound pluck(const Context& c) {
  NoteSound s;
  s.left.resize(samples(std::min(c.gate + 0.3, 3.0)));
  Osc a, b;
  Svf f;
  const double sweep = (3 + 9 * c.tone) * (0.5 + 0.5 * c.velocity);
  Adsr adsr(c.gate, 0.002, 0.3 + 0.2 * c.tone, 0, 0.04);
  for (size_t i = 0; i < s.left.size(); ++i) {
    if (i % kTuneEvery == 0) f.tune(c.freq * (1.2 + sweep * std::exp(-(i * kDt) / 0.08)), 1.1);
    const double env = adsr.next();
    const double x = f.run(0.5 * a.saw(c.freq) + 0.5 * b.square(c.freq)).low;
    s.left[i] = static_cast<float>(x * env * 0.6 * c.velocity);
  }
  return s;
}

// Two-operator FM: a soft electric-piano bell whose brightness fades as it rings.
NoteSound bell(const Context& c) {
  NoteSound s;
  s.left.resize(samples(std::min(c.gate + 6.9 * 0.2, 6.9 * 0.9)));
  Osc carrier, modulator;
  Adsr adsr(c.gate, 0.003, 0.9, 0, 0.2);
  Decay darken(0.3);
  const double depth = (0.3 + 2.2 * c.tone) * (0.4 + 0.6 * c.velocity);
  for (size_t i = 0; i < s.left.size(); ++i) {
    const double index = depth * darken.next() + 0.15;  // in radians
    const double env = adsr.next();
    const double x = carrier.sine(c.freq, index / (2 * kPi) * modulator.sine(2 * c.freq));
    s.left[i] = static_cast<float>(x * env * 0.35 * c.velocity);
  }
  return s;
}

NoteSound kick(const Context& c) {
  NoteSound s;
  s.left.resize(samples(c.gate));
  Osc body;
  Noise rng(c.seed);
  const double drive = std::tanh(1.5);
  Perc perc(c.gate);
  Decay sweep(0.028), click(0.002);
  for (size_t i = 0; i < s.left.size(); ++i) {
    const double x = body.sine(46 + 120 * sweep.next()) * perc.next() +
                     c.tone * 0.25 * rng.next() * click.next();
    s.left[i] = static_cast<float>(std::tanh(1.5 * x) / drive * 0.9 * c.velocity);
  }
  return s;
}

NoteSound hat(const Context& c) {
  NoteSound s;
  s.left.resize(samples(c.gate));
  Noise rng(c.seed);
  Svf h1, h2, ring;
  h1.tune(7000, 0.7);
  h2.tune(7000, 0.7);
  ring.tune(9500 + 2000 * c.tone, 1.5);
  Perc perc(c.gate);
  for (size_t i = 0; i < s.left.size(); ++i) {
    const double n = rng.next();
    const double x = 0.6 * h2.run(h1.run(n).high).high + 0.5 * ring.run(n).band;
    s.left[i] = static_cast<float>(x * perc.next() * 1.2 * c.velocity);
  }
  return s;
}

NoteSound snare(const Context& c) {
  NoteSound s;
  s.left.resize(samples(c.gate));
  Noise rng(c.seed);
  Svf band, air;
  band.tune(1900, 0.9);
  air.tune(4500, 0.7);
  Osc body;
  Perc fall(c.gate), thud(c.gate * 0.35);
  Decay sweep(0.012);
  for (size_t i = 0; i < s.left.size(); ++i) {
    const double n = rng.next();
    const double rattle = (0.6 * band.run(n).band + 0.25 * (0.5 + c.tone) * air.run(n).high);
    const double x = rattle * fall.next() + 0.6 * body.sine(185 + 70 * sweep.next()) * thud.next();
    s.left[i] = static_cast<float>(x * c.velocity);
  }
  return s;
}

// A rim click: a few quickly damped wood modes over a very short crack of noise.
NoteSound stick(const Context& c) {
  struct Mode {
    double ratio, amp, decay;
  };
  static const Mode modes[] = {
      {0.28, 0.7, 0.020}, {1.0, 1.0, 0.012}, {1.63, 0.5, 0.008}, {2.71, 0.3, 0.005}};
  const double base = c.freq > 0 ? c.freq : 1700;
  NoteSound s;
  s.left.resize(samples(c.gate));
  Noise rng(c.seed);
  Svf crack;
  crack.tune(3500 + 2000 * c.tone, 1.0);
  Osc osc[4];
  Decay ring[] = {Decay(modes[0].decay), Decay(modes[1].decay), Decay(modes[2].decay),
                  Decay(modes[3].decay)};
  Decay snap(0.003);
  Perc perc(c.gate);
  for (size_t i = 0; i < s.left.size(); ++i) {
    double x = 0;
    for (int m = 0; m < 4; ++m) {
      x += modes[m].amp * ring[m].next() * osc[m].sine(base * modes[m].ratio);
    }
    x += 0.8 * crack.run(rng.next()).band * snap.next();
    s.left[i] = static_cast<float>(x * perc.next() * 0.4 * c.velocity);
  }
  return s;
}

NoteSound sound(Kind kind, const Context& c) {
  switch (kind) {
    case Kind::Pad:
      return pad(c);
    case Kind::Bass:
      return bass(c);
    case Kind::Pluck:
      return pluck(c);
    case Kind::Bell:
      return bell(c);
    case Kind::Kick:
      return kick(c);
    case Kind::Hat:
      return hat(c);
    case Kind::Snare:
      return snare(c);
    case Kind::Stick:
      return stick(c);
  }
  return {};
}

// A frame-by-frame stereo effect.
struct Frame {
  double l, r;
};

// Ping-pong echo: left after one delay, right after two, each return a little darker.
class Echo {
 public:
  Echo(size_t delay, double feedback)
      : left_(std::max<size_t>(delay, 1)), right_(left_.size()), fb_(feedback) {}
  Frame run(double x) {
    const double dl = left_[pos_], dr = right_[pos_];
    darkL_ += 0.35 * (dl - darkL_);
    darkR_ += 0.35 * (dr - darkR_);
    left_[pos_] = static_cast<float>(x + fb_ * darkR_);
    right_[pos_] = static_cast<float>(fb_ * darkL_);
    if (++pos_ == left_.size()) pos_ = 0;
    return {dl, dr};
  }

 private:
  std::vector<float> left_, right_;
  double fb_;
  size_t pos_ = 0;
  double darkL_ = 0, darkR_ = 0;
};

// A Schroeder-Moorer reverb: parallel damped combs into series allpasses, per channel.
class Room {
 public:
  explicit Room(double size) : feedback_(0.7 + 0.28 * size) {
    static const int combs[] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
    static const int allpasses[] = {556, 441, 341, 225};
    const int spread = 23;  // the right channel's lines are a little longer: a wide image
    for (int ch = 0; ch < 2; ++ch) {
      for (int n : combs) combs_[ch].push_back({std::vector<float>(n + ch * spread)});
      for (int n : allpasses) allpasses_[ch].push_back({std::vector<float>(n + ch * spread)});
    }
  }
  Frame run(double x) {
    double out[2];
    for (int ch = 0; ch < 2; ++ch) {
      double sum = 0;
      for (Line& c : combs_[ch]) {
        const double y = c.line[c.pos];
        c.store = y * (1 - kDamp) + c.store * kDamp;
        c.line[c.pos] = static_cast<float>(x * 0.015 + c.store * feedback_);
        if (++c.pos == c.line.size()) c.pos = 0;
        sum += y;
      }
      for (Line& a : allpasses_[ch]) {
        const double b = a.line[a.pos];
        a.line[a.pos] = static_cast<float>(sum + b * 0.5);
        if (++a.pos == a.line.size()) a.pos = 0;
        sum = b - sum;
      }
      out[ch] = sum;
    }
    return {out[0], out[1]};
  }

 private:
  static constexpr double kDamp = 0.25;
  struct Line {
    std::vector<float> line;
    size_t pos = 0;
    double store = 0;  // the comb's damping filter; unused by an allpass
  };
  double feedback_;
  std::vector<Line> combs_[2], allpasses_[2];
};

}  // namespace

Stereo render(const Score& score) {
  const double beat = 60.0 / score.tempo;
  const size_t length = std::max<size_t>(1, std::lround(score.length * beat * kRate));
  Stereo out{std::vector<float>(length), std::vector<float>(length)};
  std::vector<float> echoSend(length), roomSend(length);

  uint64_t seed = 1;
  for (const Note& n : score.notes) {
    const Voice& v = score.voices[n.voice];
    const NoteSound s = sound(v.kind, {n.freq, n.length * beat, n.velocity, v.tone, seed++});
    const double angle = (v.pan + 1) * kPi / 4;  // equal power, unity at the centre
    const double gl = v.gain * std::cos(angle) * std::numbers::sqrt2;
    const double gr = v.gain * std::sin(angle) * std::numbers::sqrt2;
    const size_t start = std::lround(n.start * beat * kRate);
    const size_t size = s.left.size();
    const size_t fade = std::min<size_t>(samples(0.005), size);
    const std::vector<float>& right = s.right.empty() ? s.left : s.right;
    // A tail past the end sounds over the start, as it will when looping.
    for (size_t i = 0, at = start % length; i < size; at = 0) {
      const size_t run = std::min(size - i, length - at);
      for (size_t k = 0; k < run; ++k, ++i) {
        // The last few milliseconds of every note fall to zero, so no cut can click.
        const double end = i + fade > size ? static_cast<double>(size - i) / fade : 1.0;
        const double l = s.left[i] * end * gl;
        const double r = right[i] * end * gr;
        out.left[at + k] += static_cast<float>(l);
        out.right[at + k] += static_cast<float>(r);
        const double mono = 0.5 * (l + r);
        echoSend[at + k] += static_cast<float>(mono * v.echo);
        roomSend[at + k] += static_cast<float>(mono * v.room);
      }
      if (!score.loop) break;
    }
  }

  // A looping piece runs through the effects twice and keeps the second pass, so the echoes and
  // the reverb tail at its start are those its own end leaves behind.
  Echo echo(std::lround(score.echoBeats * beat * kRate), score.echoFeedback);
  Room room(score.roomSize);
  const int passes = score.loop ? 2 : 1;
  for (int pass = 0; pass < passes; ++pass) {
    const bool keep = pass == passes - 1;
    for (size_t i = 0; i < length; ++i) {
      const Frame e = echo.run(echoSend[i]);
      const Frame r = room.run(roomSend[i]);
      if (!keep) continue;
      out.left[i] += static_cast<float>(0.6 * e.l + 3 * r.l);
      out.right[i] += static_cast<float>(0.6 * e.r + 3 * r.r);
    }
  }

  if (!score.loop) {
    // A one-shot may cut its notes short at its length: end it on a fade, not a step.
    const size_t fade = std::min<size_t>(samples(0.005), length);
    for (size_t i = length - fade; i < length; ++i) {
      const float g = static_cast<float>(length - i) / static_cast<float>(fade);
      out.left[i] *= g;
      out.right[i] *= g;
    }
  } else {
    // The mean of one period is the whole DC of the endless loop: removing it is exact.
    for (std::vector<float>* ch : {&out.left, &out.right}) {
      double sum = 0;
      for (float x : *ch) sum += x;
      const float mean = static_cast<float>(sum / length);
      for (float& x : *ch) x -= mean;
    }
  }

  float peak = 0;
  for (size_t i = 0; i < length; ++i) {
    peak = std::max({peak, std::abs(out.left[i]), std::abs(out.right[i])});
  }
  if (peak > 0) {
    const float scale = static_cast<float>(std::pow(10.0, score.peakDb / 20) / peak);
    for (size_t i = 0; i < length; ++i) {
      out.left[i] *= scale;
      out.right[i] *= scale;
    }
  }
  return out;
}

}  // namespace vexil::synth
