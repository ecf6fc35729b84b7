# The hardening every Debian package gets from dpkg-buildflags, for every build type: the
# program is position-independent (full ASLR), its stack frames with arrays carry a canary,
# format strings that are not literals fail the build, and the dynamic linker binds every
# symbol at start-up and then makes the relocated data read-only (full RELRO).
# _FORTIFY_SOURCE checks buffer sizes at compile and run time; it needs optimisation, so the
# optimised build types get it. Debug (-O0) does without it, and so does the checked build,
# whose address sanitizer checks every access instead. A packager's own flags (build type None
# with dpkg-buildflags' CFLAGS) bring their own.
include(CheckPIESupported)
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
if(NOT BRINDLE_CHECKED)
  add_compile_definitions($<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
endif()
add_link_options(-Wl,-z,relro -Wl,-z,now)

# No trace of the folders the build ran in: the binary (its debug information, __FILE__ and
# so the build id) is the same wherever the sources and the build folder are.
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.
                    -ffile-prefix-map=${PROJECT_BINARY_DIR}=.)
