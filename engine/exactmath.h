// The transcendental functions of the simulation, made of + - * / and square roots alone, so
// that they give the same bits in every build: the C libraries differ in their last bits (and
// glibc's even between machines, by the instructions it picks at run time), and a run must end
// alike in the window, the page and on the server. The float ones of the C library that Box2D
// calls are replaced by these too, in the whole program.
#pragma once

namespace plat::exact {

// Angles of any size come to the same bits; past about a million radians they are reduced less
// precisely than the C library would, but still alike everywhere.
double sin(double x);
double cos(double x);
double atan(double x);
double atan2(double y, double x);
double exp(double x);
double log(double x);
double pow(double x, double y);
double hypot(double x, double y);

}  // namespace plat::exact
