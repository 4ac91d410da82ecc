# Installs the build folder BUILD into WORK/prefix as the README's linking
# section does, then builds PROGRAM against the installed engine twice and runs
# each program on MODEL: once as the README's CMake project (its first cmake
# block, find_package(vyn)), once with the compiler line pkg-config gives for
# vyn.pc. Nothing of the source tree is on either include path. Fails at the
# first step that fails, or when a program does not print the probability of
# the evidence.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    string(REPLACE ";" " " line "${ARGN}")
    message(FATAL_ERROR "${line}\nfailed (${status}):\n${out}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

function(expect_posteriors program)
  run(${program} ${MODEL})
  if(NOT out MATCHES "P\\(evidence\\) = 0\\.[0-9]+")
    message(FATAL_ERROR "${program} printed no probability of evidence:\n${out}")
  endif()
endfunction()

file(REMOVE_RECURSE "${WORK}")
set(prefix "${WORK}/prefix")
run(${CMAKE_COMMAND} --install "${BUILD}" --prefix "${prefix}")

# The README's CMake project, with PROGRAM as its prog.cpp.
file(READ "${README}" readme)
string(FIND "${readme}" "```cmake\n" start)
if(start EQUAL -1)
  message(FATAL_ERROR "${README} has no cmake block")
endif()
math(EXPR start "${start} + 9")
string(SUBSTRING "${readme}" ${start} -1 rest)
string(FIND "${rest}" "```" stop)
string(SUBSTRING "${rest}" 0 ${stop} project)
file(WRITE "${WORK}/project/CMakeLists.txt" "${project}")
configure_file("${PROGRAM}" "${WORK}/project/prog.cpp" COPYONLY)
run(${CMAKE_COMMAND} -S "${WORK}/project" -B "${WORK}/project/build" -G "${GENERATOR}"
    -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_PREFIX_PATH=${prefix})
run(${CMAKE_COMMAND} --build "${WORK}/project/build")
expect_posteriors("${WORK}/project/build/prog")

# The pkg-config line.
if(NOT PKG_CONFIG)
  message(FATAL_ERROR "pkg-config was not found (Debian package pkg-config)")
endif()
set(ENV{PKG_CONFIG_PATH} "${prefix}/${LIBDIR}/pkgconfig")
run(${PKG_CONFIG} --cflags --libs vyn)
separate_arguments(flags UNIX_COMMAND "${out}")
run(${CXX} -std=c++17 "${PROGRAM}" ${flags} -Wl,-rpath,${prefix}/${LIBDIR} -o "${WORK}/prog-pkgconfig")
expect_posteriors("${WORK}/prog-pkgconfig")
