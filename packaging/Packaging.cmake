# SPDX-License-Identifier: MIT
# The Debian package: `cpack -G DEB` in the build folder (scripts/package-deb.sh) turns the
# install rules into tarnwick_<version>_<arch>.deb. The install rules are the one list of
# what is shipped, and the version is the project's.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarnwick)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Tarnwick+ developers")
set(CPACK_PACKAGE_CONTACT "The Tarnwick+ developers <maintainers@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "see and end the processes listening on your development ports")
# Lines under 80 characters: Debian's checker counts the leading space too.
set(CPACK_PACKAGE_DESCRIPTION
  "Tarnwick+ sits in the status area of the desktop panel and lists the
processes that listen on the TCP ports you watch and the ports published by
Docker containers, and ends them when you ask. It also starts and stops the
development servers of JavaScript projects. The tarnwick command does the
same in a terminal.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://example.org/tarnwick-plus")
# The libraries come from dpkg-shlibdeps; the tools the program runs are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "lsof, procps")
# Without qt6-wayland the tray program runs through XWayland in a Wayland session. libcurl is
# loaded when an engine's socket is found (dpkg-shlibdeps cannot see it), and curl_multi_wakeup
# needs 7.68; without it the docker client is asked, as for any other endpoint.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, libcurl4 (>= 7.68.0), docker.io | docker-ce-cli")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
