# Files built into the binaries, so that they run wherever they are installed.
#
# hall_embed_file(TARGET SYMBOL FILE): defines `const std::string_view hall::embedded::SYMBOL` (the
#   file's bytes) in a source added to TARGET.
# hall_embed_tree(TARGET SYMBOL DIR): defines `const std::span<const hall::embedded::File>
#   hall::embedded::SYMBOL`, every file below DIR with its path relative to DIR ("/" separators), sorted.
# Both re-run the configure step when an embedded file changes. Declare the symbol where it is used:
#   namespace hall::embedded { extern const std::string_view SYMBOL; }

function(_hall_embed_bytes file out_var)
  file(READ "${file}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  set(${out_var} "${bytes}" PARENT_SCOPE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${file}")
endfunction()

function(hall_embed_file target symbol file)
  _hall_embed_bytes("${file}" bytes)
  file(SIZE "${file}" size)
  set(out "${CMAKE_CURRENT_BINARY_DIR}/embedded_${symbol}.cpp")
  file(CONFIGURE OUTPUT "${out}" CONTENT "// Generated from ${file} by hall_embed_file.
#include <string_view>
namespace hall::embedded {
namespace {
const char kBytes[] = {${bytes} 0};
}
extern const std::string_view ${symbol};
const std::string_view ${symbol}(kBytes, ${size});
} // namespace hall::embedded
" @ONLY)
  target_sources(${target} PRIVATE "${out}")
endfunction()

function(hall_embed_tree target symbol dir)
  file(GLOB_RECURSE files RELATIVE "${dir}" "${dir}/*")
  list(SORT files)
  set(arrays "")
  set(entries "")
  set(index 0)
  foreach(relative ${files})
    _hall_embed_bytes("${dir}/${relative}" bytes)
    file(SIZE "${dir}/${relative}" size)
    string(APPEND arrays "const char kFile${index}[] = {${bytes} 0};\n")
    string(APPEND entries "    {\"${relative}\", std::string_view(kFile${index}, ${size})},\n")
    math(EXPR index "${index} + 1")
  endforeach()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${dir}")
  set(out "${CMAKE_CURRENT_BINARY_DIR}/embedded_${symbol}.cpp")
  file(CONFIGURE OUTPUT "${out}" CONTENT "// Generated from ${dir} by hall_embed_tree.
#include \"engine/Embedded.h\"
namespace hall::embedded {
namespace {
${arrays}
const File kFiles[] = {
${entries}};
} // namespace
extern const std::span<const File> ${symbol};
const std::span<const File> ${symbol}(kFiles, ${index});
} // namespace hall::embedded
" @ONLY)
  target_sources(${target} PRIVATE "${out}")
endfunction()
