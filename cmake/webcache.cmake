# Writes DIR/sw.js from SRC with the list of the page's files and a cache name made from
# their contents: cmake -DDIR=... -DSRC=... -P webcache.cmake
set(files index.html manifest.webmanifest vexil.js vexil.wasm vexil.data vexil-2x.js vexil-2x.data
  vexil-4x.js vexil-4x.data icon-any-192.png
  icon-any-512.png icon-maskable-512.png)
file(GLOB sounds RELATIVE ${DIR} ${DIR}/audio/*.mp3)
list(SORT sounds)
list(APPEND files ${sounds})
set(digests "")
set(list "")
foreach(f ${files})
  file(SHA256 ${DIR}/${f} d)
  string(APPEND digests "${d}")
  string(APPEND list "  '${f}',\n")
endforeach()
string(SHA256 version "${digests}")
string(SUBSTRING "${version}" 0 16 VEXIL_CACHE_VERSION)
set(VEXIL_CACHE_FILES "${list}")
configure_file(${SRC} ${DIR}/sw.js @ONLY)
