# win_tests runs as one CTest entry per GoogleTest suite: a hang names its
# suite, each suite has its own time limit, and suites that share nothing run
# side by side under ctest -j. The suites are read from the TEST, TEST_F and
# TEST_P lines of the sources; the entry win_tests.suites checks that they
# are exactly the suites win_tests holds.

# Suites that change what every other suite sees, so nothing may run beside
# them: the demo install snapshots all of HKLM and HKCU Software\Trelvo and
# watches the windows of every process, and MenuDpi sets the screen DPI that
# every process reads when it starts.
set(WIN_SUITES_ALONE DemoDiscTest DemoInstallFaultTest MenuDpi)

# Suites of tests/win that show no window and keep to their own scratch keys
# and folders. Every other suite of tests/win takes the "desktop" lock: a
# window shown by one suite takes the focus or the mouse from another's, and
# a test's window may cover another's pixels on the screen. The suites of
# tests/core are portable and free.
set(WIN_SUITES_FREE AdminRights DirectXStandIn Drawing FileList FilePath Guid InstallerTest
    OsVersion PeResource RegistryTest ResourceTest SpecialFolders)

# Time limits in seconds: most suites take seconds; the GUI walks take
# minutes under Wine, more on a busy machine.
set(WIN_SUITE_TIMEOUT 300)
set(WIN_SUITE_TIMEOUT_LONG 900)
set(WIN_SUITES_LONG ActionTest DemoDiscTest DemoInstallFaultTest SetupProgramTest UninstallerTest WizardTest)

# The suite names declared in sources, sorted and each once.
function(find_gtest_suites out)
  set(suites)
  foreach(src ${ARGN})
    # Changing a source may add a suite: configure again.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${src})
    file(READ ${src} text)
    string(REGEX MATCHALL "\n[ \t]*TEST(_F|_P)?\\([ \t\n]*[A-Za-z0-9_]+" hits "${text}")
    foreach(hit ${hits})
      string(REGEX REPLACE ".*\\([ \t\n]*" "" suite "${hit}")
      list(APPEND suites ${suite})
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES suites)
  list(SORT suites)
  set(${out} ${suites} PARENT_SCOPE)
endfunction()

function(add_win_test_suites)
  find_gtest_suites(core_suites ${CORE_TEST_SOURCES})
  find_gtest_suites(suites ${CORE_TEST_SOURCES} ${WIN_TEST_SOURCES})
  foreach(suite ${suites})
    # "*/Suite.*" are the instances of a TEST_P suite.
    add_wine_test(win_tests.${suite} win_tests --gtest_filter=${suite}.*:*/${suite}.*)
    set(timeout ${WIN_SUITE_TIMEOUT})
    if(suite IN_LIST WIN_SUITES_LONG)
      set(timeout ${WIN_SUITE_TIMEOUT_LONG})
    endif()
    set_tests_properties(win_tests.${suite} PROPERTIES TIMEOUT ${timeout} LABELS win_tests)
    if(suite IN_LIST WIN_SUITES_ALONE)
      set_tests_properties(win_tests.${suite} PROPERTIES RUN_SERIAL TRUE)
    elseif(NOT suite IN_LIST WIN_SUITES_FREE AND NOT suite IN_LIST core_suites)
      set_tests_properties(win_tests.${suite} PROPERTIES RESOURCE_LOCK desktop)
    endif()
  endforeach()
  # A suite the lines above missed (a new macro, a name on a line of its own)
  # would silently not run: this entry compares with what win_tests lists.
  add_test(NAME win_tests.suites COMMAND sh ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/check_suites.sh ${WINE_DIR}
                                         $<TARGET_FILE:win_tests> ${suites})
  set_tests_properties(win_tests.suites PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 120 LABELS win_tests)
endfunction()
