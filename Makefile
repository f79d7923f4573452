# The two commands of the README: `make demo` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
WIN_BUILD ?= $(BUILD)-win
ASAN_BUILD ?= build-asan
PKG_BUILD ?= $(BUILD)-pkg
WEB_BUILD ?= $(BUILD)-web
PREFIX ?= /usr/local
FUZZ_SECONDS ?= 120

.PHONY: all setup setup-test build demo test test-windows test-sanitize test-web fuzz-smoke bench bench-batch bench-web clean install package test-package docs-sample docs-web web

all: build

# Installs the Debian packages that are missing (as root; otherwise names them).
setup:
	@.ci/setup build

setup-test:
	@.ci/setup test

build: setup
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

demo: build
	cd examples && ../$(BUILD)/lumora2rtf --user-data user.ini letter.txt letter.rtf
	@echo "The RTF went to examples/letter.rtf"

test: setup-test build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	$(MAKE) --no-print-directory test-windows
	$(MAKE) --no-print-directory test-web
	$(MAKE) --no-print-directory test-package
	$(MAKE) --no-print-directory test-sanitize
	$(MAKE) --no-print-directory fuzz-smoke

# lumora.dll cross-built, and every test document converted by both builds
# (wine runs the DLL); skipped where mingw-w64 or wine is missing.
test-windows: build
	tests/windows/compare.sh $(BUILD) $(WIN_BUILD)

# The browser page: the core built to WebAssembly with Debian's emscripten,
# and the page's own files, as the static folder $(WEB_BUILD)/site/.
# (emcc's optimiser needs Debian's node modules.)
web:
	@.ci/setup web
	NODE_PATH=/usr/share/nodejs cmake -S . -B $(WEB_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/emscripten.cmake -DCMAKE_BUILD_TYPE=Release
	NODE_PATH=/usr/share/nodejs cmake --build $(WEB_BUILD) -j $(JOBS)

# The page converts the test documents under Node and in headless Chromium,
# as lumora2rtf does; skipped where emscripten, Chromium or selenium is missing.
test-web: build
	@if command -v emcc >/dev/null; then $(MAKE) --no-print-directory web; fi
	tests/web/run.sh $(BUILD) $(WEB_BUILD)

# The whole unit suite built with AddressSanitizer and UndefinedBehaviorSanitizer
# (the real readers have read the same RTF in the plain build already).
test-sanitize:
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=g++ \
	  "-DCMAKE_CXX_FLAGS=-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS) -LE readers

# A bounded fuzzing run (fixed seed and time, all cores); a finding fails it
# and leaves its input in build-fuzz/artifacts/.
fuzz-smoke: build
	tests/fuzz/smoke.sh $(FUZZ_SECONDS) $(BUILD)/lumora_tests

# The tool, the library with its header, pkg-config and CMake files, the man
# page and the documents under PREFIX, below DESTDIR when it is given.
install:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=$(PREFIX)
	cmake --build $(BUILD) -j $(JOBS)
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix $(PREFIX)

# The Debian source and binary packages (liblumora1, liblumora-dev,
# lumora2rtf) from debian/ in $(PKG_BUILD)/ and, where mingw-w64 is installed,
# the zip of the Windows build in $(WIN_BUILD)/.
package:
	cmake/debian-package.sh $(PKG_BUILD) $(JOBS)
	@if command -v i686-w64-mingw32-g++-win32 >/dev/null; then \
	  cmake -S . -B $(WIN_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=Release && \
	  cmake --build $(WIN_BUILD) -j $(JOBS) && cd $(WIN_BUILD) && cpack -G ZIP; \
	else echo "package: no i686 mingw-w64 cross compiler, so no Windows zip"; fi

# The packages' contents, lintian, hardening-check, the desktop's file type,
# and dpkg -i of the Debian packages.
test-package: package
	tests/install/package.sh $(PKG_BUILD) $(WIN_BUILD)

# docs/letter.png: the sample letter's first page as LibreOffice prints its RTF.
docs-sample: build
	python3 -B tests/readers/run.py sample-page $(BUILD)/sample-page . $(BUILD)/lumora2rtf docs/letter.png

# Five document shapes at 1, 16 and 128 MB against a copy of the same bytes;
# the table at the end is the one in the README.
bench: build
	$(BUILD)/lumora_bench

# 3,000 small documents with their side files: cp -r against lumora2rtf on one
# thread and on every core.
bench-batch: build
	bench/batch.sh $(BUILD)

# The 3,000 documents of bench-batch converted in the page in headless
# Chromium, against lumora2rtf.
bench-web: build web
	tests/web/run.sh --bench $(BUILD) $(WEB_BUILD)

# docs/web-page.png: the page after converting the sample letter, in headless Chromium.
docs-web: build web
	tests/web/run.sh --screenshot docs/web-page.png $(BUILD) $(WEB_BUILD)

clean:
	rm -rf $(BUILD) $(WIN_BUILD) $(WEB_BUILD) $(ASAN_BUILD) $(PKG_BUILD) build-fuzz build-cov
