# cpack -G DEB: the Debian package of everything cmake --install puts in
# place, under /usr. dpkg-shlibdeps finds the libraries the programs link
# (the C++ runtime, OpenMP's and MPI's); the rest is what the launcher and
# the tools need to run.
set(CPACK_PACKAGE_NAME relaxbench)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(RELAXBENCH_PACKAGE_MAINTAINER "relaxbench developers <relaxbench@localhost>" CACHE STRING
    "The Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT "${RELAXBENCH_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "relaxation benchmark of the processor and memory, alone and over MPI")
set(CPACK_PACKAGE_DESCRIPTION "relaxbench runs the sweeps of a three-dimensional relaxation on one core
and reports its MFLOPS; relaxbench-mpi shares the same sweeps out among
MPI ranks and OpenMP threads and reports the aggregate, with a checksum
that is one process's whatever the split. relaxbench-report draws a page
of their JSON reports. The package also holds the reports' JSON schema.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "openmpi-bin, python3, python3-matplotlib")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "python3-scipy")
include(CPack)
