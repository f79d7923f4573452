#!/usr/bin/env bash
# The version of the latest entry in debian/changelog is the project's
# version, so that the packages, the tool's --version and the library's
# file name agree.
#
#   tests/install/version_test.sh SOURCE_DIR PROJECT_VERSION
set -euo pipefail

changelog=$1/debian/changelog
packaged=$(dpkg-parsechangelog -l "$changelog" -S Version)
if [ "$packaged" != "$2" ]; then
    echo "version test: FAILED: debian/changelog has $packaged, CMakeLists.txt has $2" >&2
    exit 1
fi
echo "version test: debian/changelog and CMakeLists.txt both have $2"
