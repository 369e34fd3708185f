# Turns the weights file (one line per parameter: its name, then its values) into the C++
# definition of DefaultWeights. The generated file checks at compile time that the names and
# counts follow the parameter list, so a file that does not fit stops the build.
#   cmake -DINPUT=eval/weights.txt -DOUTPUT=default_weights.cpp -P embed_weights.cmake
file(STRINGS "${INPUT}" lines)
set(names "")
set(values "")
set(number 0)
foreach(line IN LISTS lines)
  math(EXPR number "${number} + 1")
  string(REGEX MATCHALL "[^ \t\r]+" words "${line}")
  list(LENGTH words count)
  if(count EQUAL 0)
    continue()
  endif()
  list(POP_FRONT words name)
  if(NOT name MATCHES "^(Mid|End)_[A-Za-z0-9]+$")
    message(FATAL_ERROR "${INPUT} line ${number}: '${name}' is not a parameter name")
  endif()
  foreach(value IN LISTS words)
    if(NOT value MATCHES "^-?[0-9]+$")
      message(FATAL_ERROR "${INPUT} line ${number}: '${value}' is not an integer")
    endif()
  endforeach()
  list(LENGTH words count)
  string(REPLACE ";" ", " joined "${words}")
  string(APPEND names "    {\"${name}\", ${count}},\n")
  string(APPEND values "    // ${name}\n    ${joined},\n")
endforeach()

# Each run writes a temporary file of its own: the targets that compile the output may run
# this script at the same time.
string(RANDOM LENGTH 12 run)
set(temporary "${OUTPUT}.${run}.tmp")
file(WRITE "${temporary}" "// Generated from eval/weights.txt by cmake/embed_weights.cmake: do not edit.
#include <iterator>

#include \"eval/params.h\"

namespace {

struct FileLine {
    const char* name;
    int count;
};

constexpr FileLine Lines[] = {
${names}};

constexpr FileLine Expected[] = {
#define DRELVA_EXPECT_PAIR(quantity, length, rule) {\"Mid_\" #quantity, length}, {\"End_\" #quantity, length},
    DRELVA_PARAM_PAIRS(DRELVA_EXPECT_PAIR)
#undef DRELVA_EXPECT_PAIR
};

constexpr bool sameName(const char* a, const char* b) {
    while (*a && *a == *b) ++a, ++b;
    return *a == *b;
}

constexpr bool linesFollowParameterList() {
    if (std::size(Lines) != std::size(Expected)) return false;
    for (size_t i = 0; i < std::size(Lines); ++i)
        if (!sameName(Lines[i].name, Expected[i].name) || Lines[i].count != Expected[i].count)
            return false;
    return true;
}

static_assert(linesFollowParameterList(),
              \"eval/weights.txt must hold one line per parameter, in order, with its length of values\");

}  // namespace

const int32_t DefaultWeights[WEIGHT_COUNT] = {
${values}};
")
# Only replace the output when it changed, so an untouched file rebuilds nothing.
# (copy_if_different rather than file(COPY_FILE), which needs CMake 3.21.)
execute_process(COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${temporary}" "${OUTPUT}"
                RESULT_VARIABLE copied)
if(NOT copied EQUAL 0)
  message(FATAL_ERROR "cannot write ${OUTPUT}")
endif()
file(REMOVE "${temporary}")
