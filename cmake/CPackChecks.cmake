# Read by cpack before it packs (CPACK_PROJECT_CONFIG_FILE), once for each
# generator. The Debian package's dependencies are computed by
# dpkg-shlibdeps; without it cpack would quietly make a package that depends
# on nothing, which installs and then fails to run. Packing stops instead.
if(CPACK_GENERATOR STREQUAL "DEB")
  # Looked up on the PATH, as a shell would, into the variable CPack's Debian
  # generator uses, so that both use the same tool.
  find_program(SHLIBDEPS_EXECUTABLE dpkg-shlibdeps NO_DEFAULT_PATH PATHS ENV PATH)
  if(NOT SHLIBDEPS_EXECUTABLE)
    message(FATAL_ERROR "dpkg-shlibdeps not found (Debian package dpkg-dev): "
      "the package's dependencies cannot be computed, so no package is made.")
  endif()
endif()
