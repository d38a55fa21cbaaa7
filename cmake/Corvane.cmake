# Helpers shared by the folder CMakeLists.

set(CORVANE_CLIENT_MODULES "" CACHE INTERNAL "")
set(CORVANE_SOURCE_ROOT ${CMAKE_CURRENT_LIST_DIR}/..)

# corvane_module(<name> [DEPS <targets>...])
# A client module: a static library named corvane_<name> built from every .cpp/.h in the calling
# folder and in its direct sub-folders, and every .ui in forms/. The source root (for includes
# that name their folder, "store/DataCenter.h") and the folder are its public include
# directories.
# A folder with no sources yet gives an interface library so that users can link it already.
function(corvane_module name)
  cmake_parse_arguments(M "" "" "DEPS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/*/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/forms/*.ui ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  set(_target corvane_${name})
  set(_has_cpp FALSE)
  foreach(s ${_src})
    if(s MATCHES "\\.cpp$")
      set(_has_cpp TRUE)
    endif()
  endforeach()
  if(_has_cpp)
    add_library(${_target} STATIC ${_src})
    target_include_directories(${_target} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_BINARY_DIR})
    set_target_properties(${_target} PROPERTIES AUTOMOC ON AUTOUIC ON AUTORCC ON
      AUTOUIC_SEARCH_PATHS ${CMAKE_CURRENT_SOURCE_DIR}/forms)
    target_link_libraries(${_target} PUBLIC ${M_DEPS})
  else()
    add_library(${_target} INTERFACE)
    target_include_directories(${_target} INTERFACE ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${_target} INTERFACE ${M_DEPS})
  endif()
  set(CORVANE_CLIENT_MODULES ${CORVANE_CLIENT_MODULES} ${_target} CACHE INTERNAL "")
endfunction()

# corvane_sanitized_test(<target> <test>)
# In a thread-sanitizer build: links the test program with its default checker options and runs
# its test with the suppressions file of Qt's and the system's own synchronisation. In an
# address-sanitizer build: keeps the OpenGL driver loaded until the leak check and lets the
# program's other threads end before it. In every build: lets a QtTest function run as long as
# the whole test may. Every test program of the build goes through here, so no folder passes
# these itself.
function(corvane_sanitized_test target test)
  if(NOT CORVANE_SANITIZER STREQUAL "")
    # Checked code runs several times slower; the longest GUI tests need many times their plain
    # limit there on a busy machine (two cores shared with other builds). The limit only ends a
    # test that hangs.
    set_tests_properties(${test} PROPERTIES TIMEOUT 3600)
  endif()
  # QtTest ends a test function that runs for five minutes by itself, whatever the test's own
  # limit: a GUI test function under a sanitizer on a busy machine was ended that way while the
  # virtual X server made its OpenGL context. Its limit follows the test's, a little short of it,
  # so that a function that hangs is still reported with its stack.
  get_test_property(${test} TIMEOUT _limit)
  if(_limit)
    math(EXPR _functionLimit "(${_limit} - 15) * 1000")
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT
      "QTEST_FUNCTION_TIMEOUT=${_functionLimit}")
  endif()
  if(CORVANE_SANITIZER STREQUAL "thread")
    target_sources(${target} PRIVATE ${CORVANE_SOURCE_ROOT}/tests/support/tsan/TsanDefaults.cpp)
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT
      "TSAN_OPTIONS=suppressions=${CORVANE_SOURCE_ROOT}/tests/support/tsan-qt.supp")
  elseif(CORVANE_SANITIZER STREQUAL "address")
    target_sources(${target} PRIVATE ${CORVANE_SOURCE_ROOT}/tests/support/asan/KeepGlDriverLoaded.cpp
                                     ${CORVANE_SOURCE_ROOT}/tests/support/asan/LetThreadsEndBeforeLeakCheck.cpp)
    # Exported so the libraries' own dlclose calls (Qt's, the GL dispatch library's) reach it.
    target_link_options(${target} PRIVATE -Wl,--export-dynamic-symbol=dlclose)
    target_link_libraries(${target} PRIVATE ${CMAKE_DL_LIBS})
  endif()
endfunction()

# corvane_test_moc(<target> <source>)
# A test program's classes sit in its one source, which includes "<name>.moc". The meta-object
# compiler runs on that source with the project's include folders only: what it needs from headers
# is the project's own (declared meta types); reading Qt's test and widget headers as well made
# each run take seconds and gave the same output. Builds the file before the source compiles and
# again when the source or a project header it read changes.
function(corvane_test_moc target src)
  get_filename_component(_name ${src} NAME_WE)
  set(_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_moc)
  set(_out ${_dir}/${_name}.moc)
  # Not its own output folder either: moc would find the file it writes and list it as its own
  # input, a dependency cycle on the next build.
  set(_incs "$<FILTER:$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>,EXCLUDE,^/usr/|/${target}_moc$>")
  set(_defs "$<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>")
  add_custom_command(OUTPUT ${_out}
    COMMAND Qt6::moc "$<$<BOOL:${_incs}>:-I$<JOIN:${_incs},;-I>>"
            "$<$<BOOL:${_defs}>:-D$<JOIN:${_defs},;-D>>"
            --output-dep-file --dep-file-path ${_out}.d ${src} -o ${_out}
    DEPENDS ${src} Qt6::moc
    DEPFILE ${_out}.d
    COMMENT "Meta-object code for ${_name}"
    COMMAND_EXPAND_LISTS VERBATIM)
  target_include_directories(${target} PRIVATE ${_dir})
  set_property(SOURCE ${src} APPEND PROPERTY OBJECT_DEPENDS ${_out})
endfunction()

# corvane_tests([LIBS <targets>...] [DEPENDS <targets>...] [ENV <VAR=value>...])
# Every tst_*.cpp in the calling folder is a QtTest program (QTEST_MAIN or QTEST_GUILESS_MAIN in
# the file), every gtest_*.cpp a GoogleTest program (linked with gtest_main). The label comes from
# the name: *_gui_* -> gui, *_e2e_* -> e2e, otherwise unit. Tests run headless.
function(corvane_tests)
  cmake_parse_arguments(T "" "" "LIBS;DEPENDS;ENV" ${ARGN})
  file(GLOB _qt CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp)
  file(GLOB _gt CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/gtest_*.cpp)
  foreach(src ${_qt} ${_gt})
    get_filename_component(_name ${src} NAME_WE)
    add_executable(${_name} ${src})
    target_include_directories(${_name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_BINARY_DIR})
    if(src MATCHES "/tst_[^/]*$")
      target_link_libraries(${_name} PRIVATE ${T_LIBS} corvane_test_support Qt6::Test)
      # Qt's test and widget headers are most of what a test program compiles: parsed once.
      set_source_files_properties(${src} PROPERTIES
        COMPILE_OPTIONS "-include;${CORVANE_TEST_PCH_HEADER}"
        OBJECT_DEPENDS "${CORVANE_TEST_PCH_HEADER}.gch")
      corvane_test_moc(${_name} ${src})
      target_compile_options(${_name} PRIVATE ${CORVANE_TEST_PCH_OPTIONS})
    else()
      target_link_libraries(${_name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
    endif()
    if(T_DEPENDS)
      add_dependencies(${_name} ${T_DEPENDS})
    endif()
    if(_name MATCHES "_gui_")
      set(_label gui)
    elseif(_name MATCHES "_e2e_")
      set(_label e2e)
    else()
      set(_label unit)
    endif()
    if(_label STREQUAL "unit")
      add_test(NAME ${_name} COMMAND ${_name})
      set(_qpa "QT_QPA_PLATFORM=offscreen;")
    else()
      # On an Xvfb server of its own (run-gui-test.sh); without Xvfb on DISPLAY's server, else offscreen.
      add_test(NAME ${_name} COMMAND ${CORVANE_SOURCE_ROOT}/cmake/run-gui-test.sh $<TARGET_FILE:${_name}>)
      # Sanitizer builds: libdbus, loaded by the xcb platform, keeps buffers to the end. Under
      # the thread sanitizer the X libraries' and Mesa's own work is left unchecked (their locks
      # are invisible to it, see TsanDefaults.cpp), so its GUI tests run on the X server too:
      # drags, focus and window tests need one.
      set(_qpa "LSAN_OPTIONS=suppressions=${CORVANE_SOURCE_ROOT}/tests/support/lsan-xcb.supp;")
    endif()
    # The windows draw with the OpenGL renderer wherever it works, whatever the program would
    # measure as cheaper here, so that its rows run on the X server (the choice has its own test).
    # No test reaches the desktop's session bus (its keyring above all) unless it starts a bus
    # of its own: "disabled:" makes every session-bus connection fail at once.
    # The limit only ends a test that hangs: the longest GUI tests take two minutes on a busy
    # machine of eight cores and over five on two cores shared with other builds (CI's).
    set_tests_properties(${_name} PROPERTIES LABELS ${_label} TIMEOUT 1200
      ENVIRONMENT "${_qpa}DBUS_SESSION_BUS_ADDRESS=disabled:;CORVANE_RENDERER=opengl;CORVANE_THREAD_CHECKS=fatal;CORVANE_DIST_DIR=${CORVANE_DIST_DIR};CORVANE_SOURCE_DIR=${CMAKE_SOURCE_DIR};${T_ENV}")
    corvane_sanitized_test(${_name} ${_name})
  endforeach()
endfunction()

# Adds every sub-folder of the calling folder that has a CMakeLists.txt.
function(corvane_add_subfolders)
  file(GLOB _children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(c ${_children})
    if(IS_DIRECTORY ${c} AND EXISTS ${c}/CMakeLists.txt)
      add_subdirectory(${c})
    endif()
  endforeach()
endfunction()
