# SPDX-License-Identifier: GPL-3.0-or-later
# Run by CPack on its staging folder before it packs: strips the programs as Debian's dh_strip
# does, symbols and the compilers' .comment and .note sections, which only make the package
# bigger. The version record is a note of another name and stays.
file(GLOB programs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/bin/*")
foreach(program IN LISTS programs)
    execute_process(
        COMMAND "${CPACK_HALDRIX_STRIP}" --remove-section=.comment --remove-section=.note
                "${program}"
        COMMAND_ERROR_IS_FATAL ANY)
endforeach()
