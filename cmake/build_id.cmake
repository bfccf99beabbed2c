# Writes OUTPUT, a source defining the build id that every execution record
# names: the commit the build was made from, "-dirty" after it when the
# checkout had changes, or "unknown" outside a git checkout. Run at each
# build; the file is rewritten only when the id changed, so nothing is
# rebuilt for nothing.
set(build_id "unknown")
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} rev-parse --verify HEAD
                  OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE failed ERROR_QUIET)
  if(NOT failed AND commit MATCHES "^[0-9a-f]+$")
    set(build_id "${commit}")
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} status --porcelain
                            --untracked-files=no
                    OUTPUT_VARIABLE changes RESULT_VARIABLE failed ERROR_QUIET)
    if(NOT failed AND NOT changes STREQUAL "")
      string(APPEND build_id "-dirty")
    endif()
  endif()
endif()
string(CONFIGURE [=[
// Made by cmake/build_id.cmake at build time.
namespace grader::tool {
extern const char* const GradkitBuildId;
const char* const GradkitBuildId = "@build_id@";
}  // namespace grader::tool
]=] text @ONLY)
set(old "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUTPUT}" "${text}")
endif()
