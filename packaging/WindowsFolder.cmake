# The Windows program's folder, and the zip and the installer made of it (`cpack` in the build
# folder; scripts/build-windows.sh runs it). With the static Qt of scripts/build-qt-windows.sh
# and the -static toolchain, Qt's libraries, its `windows` platform plugin, its Windows style and
# the MinGW-w64 C and C++ run-time are all linked into reestron.exe, so the folder holds:
#   reestron.exe
#   translations/qtbase_ru.qm     Qt's own texts in Russian (Debian's qt6-translations-l10n)
#   licences/                     the licence texts that Qt, its third-party parts and MinGW-w64
#                                 ask to be shipped with the program

set(REESTRON_QT_TRANSLATIONS /usr/share/qt6/translations CACHE PATH
    "Where qtbase_ru.qm is (Debian's qt6-translations-l10n; the files are the same on every system)")
if(NOT EXISTS "${REESTRON_QT_TRANSLATIONS}/qtbase_ru.qm")
  message(FATAL_ERROR "${REESTRON_QT_TRANSLATIONS}/qtbase_ru.qm is missing: install Debian's "
                      "qt6-translations-l10n (scripts/setup.sh windows)")
endif()
install(FILES "${REESTRON_QT_TRANSLATIONS}/qtbase_ru.qm" DESTINATION translations)

# Qt's licences, as scripts/build-qt-windows.sh put them beside the Qt it built.
set(qt_licences "${QT6_INSTALL_PREFIX}/share/licences/qtbase")
if(NOT EXISTS "${qt_licences}/LGPL-3.0-only.txt")
  message(FATAL_ERROR "${qt_licences} is missing: build Qt with scripts/build-qt-windows.sh")
endif()
install(DIRECTORY "${qt_licences}/" DESTINATION licences/qt)
install(FILES windows/LICENCES.txt DESTINATION licences)
# MinGW-w64's run-time (its C library start-up, winpthreads) and GCC's (libgcc, libstdc++).
set(REESTRON_MINGW_LICENCES /usr/share/doc/mingw-w64-common/copyright CACHE FILEPATH
    "MinGW-w64's licence texts")
set(REESTRON_GCC_LICENCES /usr/share/doc/gcc-mingw-w64-base/copyright CACHE FILEPATH
    "GCC's licence texts with its Runtime Library Exception")
install(FILES "${REESTRON_MINGW_LICENCES}" DESTINATION licences/mingw-w64 RENAME copyright.txt)
install(FILES "${REESTRON_GCC_LICENCES}" DESTINATION licences/gcc RENAME copyright.txt)

# A zip of the folder, and an installer made with NSIS from packaging/windows/NSIS.template.in:
# per machine into Program Files, a Start-menu entry "Реестрон" that starts the program in the
# user's Documents, silent with /S, and an uninstaller that removes the program and nothing else.
set(CPACK_GENERATOR ZIP NSIS)
set(CPACK_PACKAGE_FILE_NAME "reestron-${PROJECT_VERSION}-win64")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Реестрон")
set(CPACK_NSIS_PACKAGE_NAME "Реестрон ${PROJECT_VERSION}")
set(CPACK_NSIS_DISPLAY_NAME "Реестрон")
set(CPACK_NSIS_MUI_ICON "${CMAKE_CURRENT_SOURCE_DIR}/windows/reestron.ico")
set(CPACK_NSIS_MUI_UNIICON "${CMAKE_CURRENT_SOURCE_DIR}/windows/reestron.ico")
set(CPACK_NSIS_COMPRESSOR "/SOLID lzma")
# CPack takes NSIS.template.in from its module path before its own.
set(CPACK_MODULE_PATH "${CMAKE_CURRENT_SOURCE_DIR}/windows" ${CMAKE_MODULE_PATH})
