# Run at build time: writes OUTPUT, a header holding the page's script and style sheet as string
# constants with the base64 SHA-256 hashes the page's content security policy allows them by.
#   cmake -DSCRIPT=explorer.js -DSTYLE=explorer.css -DOUTPUT=ExplorerAssets.h -P EmbedAssets.cmake

# The base64 form of a hex digest, as a CSP source expression wants it.
function(hex_to_base64 hex out)
  set(alphabet "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")
  string(LENGTH "${hex}" length)
  set(result "")
  set(at 0)
  while(at LESS length)
    math(EXPR left "${length} - ${at}")
    if(left GREATER_EQUAL 6)
      set(take 6)
    else()
      set(take ${left})
    endif()
    string(SUBSTRING "${hex}" ${at} ${take} group)
    # Pad the last group to three bytes; the characters made of padding become '='.
    math(EXPR missing "(6 - ${take}) / 2")
    string(REPEAT "00" ${missing} padding)
    math(EXPR value "0x${group}${padding}")
    foreach(shift 18 12 6 0)
      math(EXPR index "(${value} >> ${shift}) & 63")
      string(SUBSTRING "${alphabet}" ${index} 1 char)
      string(APPEND result "${char}")
    endforeach()
    if(missing GREATER 0)
      string(LENGTH "${result}" total)
      math(EXPR cut "${total} - ${missing}")
      string(SUBSTRING "${result}" 0 ${cut} result)
      string(REPEAT "=" ${missing} equals)
      string(APPEND result "${equals}")
    endif()
    math(EXPR at "${at} + ${take}")
  endwhile()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

set(DELIMITER "tesk_asset")
function(embed file closing name out)
  file(READ "${file}" text)
  string(TOLOWER "${text}" lower)
  string(FIND "${lower}" "${closing}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "${file} holds '${closing}', which would end its element in the page")
  endif()
  string(FIND "${text}" ")${DELIMITER}\"" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "${file} holds the raw string delimiter ${DELIMITER}")
  endif()
  file(SHA256 "${file}" digest)
  hex_to_base64("${digest}" hash)
  set(${out} "inline constexpr char k${name}[] = R\"${DELIMITER}(${text})${DELIMITER}\";\n"
             "inline constexpr char k${name}Hash[] = \"sha256-${hash}\";\n" PARENT_SCOPE)
endfunction()

embed("${SCRIPT}" "</script" ExplorerScript script)
embed("${STYLE}" "</style" ExplorerStyle style)
file(WRITE "${OUTPUT}.tmp"
  "// Generated from explorer.js and explorer.css by EmbedAssets.cmake; do not edit.\n"
  "#ifndef TESK_AST_HTML_EXPLORERASSETS_H\n#define TESK_AST_HTML_EXPLORERASSETS_H\n\n"
  "namespace vorn {\nnamespace tesk {\nnamespace ast {\nnamespace html {\n\n"
  "${script}${style}\n"
  "}  // namespace html\n}  // namespace ast\n}  // namespace tesk\n}  // namespace vorn\n\n"
  "#endif  // TESK_AST_HTML_EXPLORERASSETS_H\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
