# The Debian package, made by CPack's DEB generator (scripts/package.sh runs it).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lptanalyzer)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# A placeholder address under the reserved .invalid domain: it reaches no one, and lintian rejects
# an address on localhost.
set(CPACK_PACKAGE_CONTACT "lptanalyzer developers <lptanalyzer@lptanalyzer.invalid>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CPACK_PACKAGE_CONTACT})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "four-channel logic analyser for the parallel port's status lines")
set(CPACK_PACKAGE_DESCRIPTION_FILE ${CMAKE_CURRENT_SOURCE_DIR}/description.txt)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${LPT_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends from the shared libraries the program links (dpkg-shlibdeps): SDL2, libpng, libzip,
# libsystemd (its D-Bus client, for RealtimeKit), the C and C++ run-time. The font is compiled in, so
# unifont is a build dependency only.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "gtkwave, sigrok-cli")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# postinst loads ppdev where a port is there and has udev apply the uaccess rule to the ports at
# once; postrm has it take the rule's ACLs back. Neither can fail an installation or a removal.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_SOURCE_DIR}/postinst ${CMAKE_CURRENT_SOURCE_DIR}/postrm)
set(CPACK_STRIP_FILES ON)
# The component of the install rules above, and nothing else. The DEB generator installs under
# /usr by itself.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};${LPT_COMPONENT};/")
# "make package_source": the committed tree, without build folders and git's own folder (or, in
# a worktree, file). Four backslashes: the value is written into CPackSourceConfig.cmake and read
# once more.
set(CPACK_SOURCE_GENERATOR TXZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/\\\\.git$" "/build[^/]*/")
include(CPack)
