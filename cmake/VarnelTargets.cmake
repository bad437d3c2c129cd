# Common compile settings for every target of the project.
set(VARNEL_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual -Werror)

# As Debian builds its own programs (dpkg-buildflags): the C library checks
# buffer sizes it can see, and every symbol is bound at start, so that the
# relocations are read-only from then on. The checks need an optimised build
# and stay out of the sanitizer build, which checks more itself.
if(NOT VARNEL_SANITIZE)
  add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
  add_link_options(-Wl,-z,now)
endif()

if(VARNEL_SANITIZE)
  # -O1, as the sanitizers advise for a usable speed: every check and the stack
  # traces stay, and the tests and fuzz targets run several times faster than
  # unoptimised code.
  add_compile_options(-O1 -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
if(VARNEL_FUZZ)
  # Libraries get coverage instrumentation; fuzz/ links the libFuzzer driver.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# varnel_target_settings(TARGET [CONVERSION]): warnings as errors, plus
# -Wconversion where the code handles raw file bytes.
function(varnel_target_settings target)
  cmake_parse_arguments(ARG "CONVERSION" "" "" ${ARGN})
  target_compile_options(${target} PRIVATE ${VARNEL_WARNINGS})
  if(ARG_CONVERSION)
    target_compile_options(${target} PRIVATE -Wconversion -Wsign-conversion)
  endif()
  set_target_properties(${target} PROPERTIES AUTOMOC ON)
endfunction()

# varnel_layer(TARGET FOLDER): makes TARGET the layer of src/FOLDER. Its
# headers are included as "FOLDER/Name.h" through an include root of its own
# in the build tree that holds only a link to src/FOLDER, and that root is its
# only public include folder. A target therefore sees the headers of its own
# layer and of the layers it links, and nothing else: an include that reaches
# upward (a widget header from the engine) fails to compile.
function(varnel_layer target folder)
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  if(NOT EXISTS ${root}/${folder})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${folder} ${root}/${folder} SYMBOLIC)
  endif()
  target_include_directories(${target} PUBLIC ${root})
endfunction()

# varnel_add_test(NAME [WIDGETS] SOURCES... LIBS ...): one gtest binary per
# layer, discovered by CTest. The shared fixtures folder is passed in the
# environment. WIDGETS: the binary's main makes the QApplication that lives
# for the whole run (tests/support/WidgetTestMain.cpp).
function(varnel_add_test name)
  cmake_parse_arguments(ARG "WIDGETS" "" "SOURCES;LIBS" ${ARGN})
  if(ARG_WIDGETS)
    add_executable(${name} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/WidgetTestMain.cpp)
    target_link_libraries(${name} PRIVATE Qt6::Widgets GTest::gtest GTest::gmock)
  else()
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main GTest::gmock)
  endif()
  varnel_target_settings(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_compile_definitions(${name} PRIVATE
    VARNEL_SHARED_DIR="${CMAKE_SOURCE_DIR}/../shared"
    VARNEL_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data"
    VARNEL_BINARY_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8")
endfunction()

# varnel_add_fuzzer(NAME SOURCES... LIBS... [SECONDS n]): a libFuzzer target
# and a CTest test that runs it for a bounded time from its seed corpus
# (fuzz/<name>/corpus when present). Only in the VARNEL_FUZZ build.
function(varnel_add_fuzzer name)
  cmake_parse_arguments(ARG "" "SECONDS" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_SECONDS)
    set(ARG_SECONDS 20)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  varnel_target_settings(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set(work ${CMAKE_CURRENT_BINARY_DIR}/${name}-corpus)
  set(seeds "")
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/corpus)
    set(seeds ${CMAKE_CURRENT_SOURCE_DIR}/corpus)
  endif()
  add_test(NAME fuzz.${name}
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=1
            sh -c "mkdir -p '${work}' && exec '$<TARGET_FILE:${name}>' -max_total_time=${ARG_SECONDS} -max_len=65536 -print_final_stats=1 '${work}' ${seeds}")
  set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz TIMEOUT 300)
endfunction()
