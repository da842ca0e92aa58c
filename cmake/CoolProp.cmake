# CoolProp as CoolProp::CoolProp, from a static build cached outside the build tree.
# scripts/coolprop.sh does the (one-off, several-minute) build at configure time;
# keeping it out of our build graph means clean builds and sanitizer trees reuse it.
include_guard(GLOBAL)

set(_vantrel_coolprop_version 7.2.0)
# Must match scripts/coolprop.sh (its patch_level: which of our patches the build carries).
set(_vantrel_coolprop_build "coolprop-${_vantrel_coolprop_version}-p1")
set(_vantrel_coolprop_stamp_name .vantrel-coolprop-stamp)
set(_vantrel_coolprop_internal_stamp_name .vantrel-coolprop-internal-stamp)

# A tree configured for an older default build of ours moves to the current one beside it.
if(VANTREL_COOLPROP_PREFIX)
  get_filename_component(_vantrel_coolprop_name "${VANTREL_COOLPROP_PREFIX}" NAME)
  if(_vantrel_coolprop_name MATCHES "^coolprop-[0-9.]+(-p[0-9]+)?$"
     AND NOT _vantrel_coolprop_name STREQUAL _vantrel_coolprop_build)
    get_filename_component(_vantrel_coolprop_parent "${VANTREL_COOLPROP_PREFIX}" DIRECTORY)
    set(VANTREL_COOLPROP_PREFIX "${_vantrel_coolprop_parent}/${_vantrel_coolprop_build}"
        CACHE PATH "CoolProp install prefix; scripts/coolprop.sh builds it if missing" FORCE)
  endif()
endif()
# Same default rule as the script. Resolved once, like CC/CXX, so a later
# re-run from a shell with other variables does not switch caches.
if(NOT VANTREL_COOLPROP_PREFIX)
  if(NOT "$ENV{VANTREL_CACHE_DIR}" STREQUAL "")
    set(_vantrel_cache_root "$ENV{VANTREL_CACHE_DIR}")
  elseif(NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
    set(_vantrel_cache_root "$ENV{XDG_CACHE_HOME}/vantrel")
  else()
    set(_vantrel_cache_root "$ENV{HOME}/.cache/vantrel")
  endif()
  set(VANTREL_COOLPROP_PREFIX "${_vantrel_cache_root}/${_vantrel_coolprop_build}"
      CACHE PATH "CoolProp install prefix; scripts/coolprop.sh builds it if missing" FORCE)
endif()
set(_vantrel_coolprop_prefix "${VANTREL_COOLPROP_PREFIX}")
set(_vantrel_coolprop_stamp "${_vantrel_coolprop_prefix}/${_vantrel_coolprop_stamp_name}")
set(_vantrel_coolprop_internal "${_vantrel_coolprop_prefix}/internal")
set(_vantrel_coolprop_internal_stamp
    "${_vantrel_coolprop_internal}/${_vantrel_coolprop_internal_stamp_name}")

# A cache from before the internal headers were needed gets only those added (seconds).
if(NOT EXISTS "${_vantrel_coolprop_stamp}" OR NOT EXISTS "${_vantrel_coolprop_internal_stamp}")
  find_program(VANTREL_BASH bash REQUIRED)
  get_filename_component(_vantrel_coolprop_script "${CMAKE_CURRENT_LIST_DIR}/../scripts/coolprop.sh"
                         ABSOLUTE)
  message(STATUS "CoolProp ${_vantrel_coolprop_version} not cached; building it into "
                 "${_vantrel_coolprop_prefix} (takes minutes, once)")
  # No OUTPUT_VARIABLE: the build log streams straight to the terminal.
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env "VANTREL_COOLPROP_PREFIX=${_vantrel_coolprop_prefix}"
            "${VANTREL_BASH}" "${_vantrel_coolprop_script}"
    RESULT_VARIABLE _vantrel_coolprop_result)
  if(NOT _vantrel_coolprop_result EQUAL 0 OR NOT EXISTS "${_vantrel_coolprop_stamp}"
     OR NOT EXISTS "${_vantrel_coolprop_internal_stamp}")
    message(FATAL_ERROR
      "Building CoolProp failed (${_vantrel_coolprop_result}); see the log above.\n"
      "Retry by hand: VANTREL_COOLPROP_PREFIX=${_vantrel_coolprop_prefix} ${_vantrel_coolprop_script}\n"
      "Offline: set VANTREL_COOLPROP_SDIST=/path/to/coolprop-${_vantrel_coolprop_version}.tar.gz")
  endif()
endif()

# Re-run configure if the cache is wiped, instead of failing at link time.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_vantrel_coolprop_stamp}"
             "${_vantrel_coolprop_internal_stamp}")

find_package(Threads REQUIRED)

add_library(CoolProp::CoolProp STATIC IMPORTED GLOBAL)
set_target_properties(CoolProp::CoolProp PROPERTIES
  IMPORTED_LOCATION "${_vantrel_coolprop_prefix}/lib/libCoolProp.a"
  IMPORTED_LINK_INTERFACE_LANGUAGES CXX
  INTERFACE_INCLUDE_DIRECTORIES "${_vantrel_coolprop_prefix}/include"
  # SYSTEM, so our -Werror ignores CoolProp's and fmt's headers.
  INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${_vantrel_coolprop_prefix}/include"
  # dl: REFPROP backend loader.
  INTERFACE_LINK_LIBRARIES "${CMAKE_DL_LIBS};Threads::Threads")

# CoolProp's internal headers (its fluid library and backends, with the Eigen, boost and rapidjson
# copies they include), laid out as in its source tree. Only for the few files that build a
# fluid themselves: they bring their own rapidjson and fmt, which must not meet the system's.
add_library(CoolProp::internal_headers INTERFACE IMPORTED GLOBAL)
set_target_properties(CoolProp::internal_headers PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES
    "${_vantrel_coolprop_internal}/boost_CoolProp;${_vantrel_coolprop_internal};${_vantrel_coolprop_internal}/externals/Eigen;${_vantrel_coolprop_prefix}/include;${_vantrel_coolprop_internal}/src")
