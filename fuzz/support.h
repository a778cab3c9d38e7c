// What the fuzz targets share: a loud check and one documents folder per process.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace vexil::fuzz {

// A broken property is a crash to libFuzzer, so that it keeps the input.
[[noreturn]] inline void fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "FUZZ CHECK FAILED: %s\n%s\n", what, detail.c_str());
  std::abort();
}

// The detail is made only on failure: most checks run on every input.
template <class Detail>
void check(bool ok, const char* what, Detail detail) {
  if (!ok) fail(what, detail());
}
inline void check(bool ok, const char* what) {
  if (!ok) fail(what, "");
}

// Made once and emptied before each input: a folder per input would cost more than most
// inputs do. In memory where the machine has such a folder: a rename on a disk costs more
// than a whole record's decoding.
class Folder {
 public:
  Folder() {
    std::error_code ec;
    const std::filesystem::path shm = "/dev/shm";
    const auto base = std::filesystem::is_directory(shm, ec) && ::access("/dev/shm", W_OK) == 0
                          ? shm
                          : std::filesystem::temp_directory_path();
    std::string tmpl = (base / "vexil-fuzz-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) fail("mkdtemp", tmpl);
    path_ = tmpl;
  }
  ~Folder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Whatever the last input left: records, ".bad" copies, temporaries.
  void empty() const {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(path_, ec))
      std::filesystem::remove_all(e.path(), ec);
  }

 private:
  std::filesystem::path path_;
};

}  // namespace vexil::fuzz
