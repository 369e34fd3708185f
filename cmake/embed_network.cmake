# Turns the default network file into the C++ definition of DefaultNetworkBytes, a byte array
# that every compiler and cross compiler builds alike. The generated file checks at compile
# time that the file has the size of a network of the engine's shape; its header and checksum
# are checked when the engine loads it.
#   cmake -DINPUT=nnue/default.nnue -DOUTPUT=default_network.cpp -P embed_network.cmake
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
# Sixteen bytes a line.
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REPEAT "0x..," 16 line)
string(REGEX REPLACE "(${line})" "\\1\n    " bytes "${bytes}")

string(RANDOM LENGTH 12 run)
set(temporary "${OUTPUT}.${run}.tmp")
file(WRITE "${temporary}" "// Generated from nnue/default.nnue by cmake/embed_network.cmake: do not edit.
#include \"nnue/network.h\"

alignas(64) const uint8_t DefaultNetworkBytes[${size}] = {
    ${bytes}
};
const size_t DefaultNetworkSize = ${size};

static_assert(sizeof DefaultNetworkBytes == NETWORK_FILE_BYTES,
              \"nnue/default.nnue must be a network of the engine's shape\");
")
execute_process(COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${temporary}" "${OUTPUT}"
                RESULT_VARIABLE copied)
if(NOT copied EQUAL 0)
  message(FATAL_ERROR "cannot write ${OUTPUT}")
endif()
file(REMOVE "${temporary}")
