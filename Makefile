# Build, test and run the RV-38T/LM firmware update tool.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: all build configure test run bench clean bootstrap package package-test windows windows-test

all: build

bootstrap:
	@scripts/bootstrap

configure: bootstrap
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)
	ln -sf $(BUILD)/compile_commands.json compile_commands.json

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

run: build
	@scripts/run $(BUILD)

# The Debian packages (CPack) in $(BUILD); package-test installs and removes them
# (root, changes the machine).
package: build
	rm -f $(BUILD)/rv38-update_*.deb $(BUILD)/rv38-update-sim_*.deb
	cd $(BUILD) && cpack -G DEB

package-test: package
	@scripts/package-test $(BUILD)

bench: bootstrap
	cmake -S . -B $(BUILD)-bench -DCMAKE_BUILD_TYPE=Release -DTQ_BUILD_BENCH=ON -DTQ_BUILD_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD)-bench -j $(JOBS)
	@scripts/bench $(BUILD)-bench

# The Windows programs, cross-built with mingw-w64 (statically linked).
WINDOWS_BUILD ?= build-windows
# The programs and $(WINDOWS_BUILD)/rv38-update-windows.zip; no Wine needed.
WINDOWS_CONFIGURE = cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release
windows: bootstrap
	$(WINDOWS_CONFIGURE) -DTQ_BUILD_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)

# The same build with the unit tests, run under Wine, then an update of the
# console tool against the simulator under Wine.
windows-test: bootstrap
	$(WINDOWS_CONFIGURE) -DTQ_BUILD_TESTS=ON $(CMAKE_FLAGS)
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)
	scripts/windows-test $(WINDOWS_BUILD)
	scripts/windows-e2e $(WINDOWS_BUILD)

clean:
	rm -rf $(BUILD) $(BUILD)-asan $(BUILD)-tsan $(BUILD)-bench $(BUILD)-fuzz $(WINDOWS_BUILD)
