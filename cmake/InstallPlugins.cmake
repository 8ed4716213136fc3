# Runs at install time: installs the VST3 and LV2 bundles where hosts look for them.
# Expects QS_VST3_BUNDLE, QS_LV2_BUNDLE (the built bundles) and QS_STRIP (may be empty).
#
# The folders are lib/vst3 and lib/lv2 under the prefix, never the multiarch library folder
# (lib/x86_64-linux-gnu on Debian): hosts scan /usr/lib/vst3, /usr/local/lib/vst3, /usr/lib/lv2
# and /usr/local/lib/lv2 by those names. For one user they scan ~/.vst3 and ~/.lv2 only, so an
# install into ~/.local, the per-user prefix, puts the bundles there.

set(qs_vst3_dir "${CMAKE_INSTALL_PREFIX}/lib/vst3")
set(qs_lv2_dir "${CMAKE_INSTALL_PREFIX}/lib/lv2")
if("$ENV{DESTDIR}" STREQUAL "" AND NOT "$ENV{HOME}" STREQUAL "")
  cmake_path(SET qs_prefix NORMALIZE "${CMAKE_INSTALL_PREFIX}/")
  cmake_path(SET qs_user_prefix NORMALIZE "$ENV{HOME}/.local/")
  if(qs_prefix STREQUAL qs_user_prefix)
    set(qs_vst3_dir "$ENV{HOME}/.vst3")
    set(qs_lv2_dir "$ENV{HOME}/.lv2")
  endif()
endif()

foreach(qs_kind IN ITEMS vst3 lv2)
  if(qs_kind STREQUAL "vst3")
    set(qs_bundle "${QS_VST3_BUNDLE}")
    set(qs_dir "${qs_vst3_dir}")
  else()
    set(qs_bundle "${QS_LV2_BUNDLE}")
    set(qs_dir "${qs_lv2_dir}")
  endif()
  if(NOT IS_DIRECTORY "${qs_bundle}")
    message(FATAL_ERROR "No bundle at ${qs_bundle}: build the project before installing it")
  endif()
  cmake_path(GET qs_bundle FILENAME qs_name)

  # A bundle from an earlier install may hold files that this one no longer has.
  file(REMOVE_RECURSE "$ENV{DESTDIR}${qs_dir}/${qs_name}")
  # Modules are loaded, never run, so they are not executable.
  file(INSTALL DESTINATION "${qs_dir}" TYPE DIRECTORY FILES "${qs_bundle}"
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
    DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
      WORLD_READ WORLD_EXECUTE)

  if(CMAKE_INSTALL_DO_STRIP AND QS_STRIP)
    file(GLOB_RECURSE qs_modules "$ENV{DESTDIR}${qs_dir}/${qs_name}/*.so")
    foreach(qs_module IN LISTS qs_modules)
      execute_process(COMMAND "${QS_STRIP}" --strip-unneeded --remove-section=.comment
        --remove-section=.note "${qs_module}" COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
  endif()
endforeach()
