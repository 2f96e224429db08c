# Build, test and run the RV-38T/LM firmware update tool.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# Most end-to-end tests wait on the simulated scanner's restarts and time-outs
# rather than compute: three at a time per core keeps the cores busy.
TEST_JOBS ?= $(shell echo $$(( $(JOBS) * 3 )))
CMAKE_FLAGS ?=
# Warnings are errors here and in CI (a distribution's plain cmake build has
# them off): make WERROR=OFF to build anyway.
WERROR ?= ON

.PHONY: all build configure test run bench clean bootstrap package package-test windows windows-test \
	windows-installer

all: build

# Every package of every target; each target below installs only its own.
bootstrap:
	@scripts/bootstrap

# The settings of each build folder are CMakePresets.json's.
# The test tools are installed before the configuration too: it looks for
# some of them (srecord).
configure:
	@scripts/bootstrap build $(BOOTSTRAP_MORE)
	cmake --preset default -B $(BUILD) -DTQ_WERROR=$(WERROR) $(CMAKE_FLAGS)
	ln -sf $(BUILD)/compile_commands.json compile_commands.json

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: BOOTSTRAP_MORE = test
test: build
	cd $(BUILD) && ctest --output-on-failure -j $(TEST_JOBS)

# Only the programs it runs; the tests are built by make test.
run: configure
	cmake --build $(BUILD) -j $(JOBS) --target programs
	@scripts/run $(BUILD)

# The Debian packages (CPack) in $(BUILD); package-test installs and removes them
# (root, changes the machine).
package: build
	@scripts/bootstrap package
	rm -f $(BUILD)/rv38-update_*.deb $(BUILD)/rv38-update-sim_*.deb
	cd $(BUILD) && cpack -G DEB

package-test: package
	@scripts/package-test $(BUILD)

bench:
	@scripts/bootstrap build bench
	cmake --preset bench -B $(BUILD)-bench -DTQ_WERROR=$(WERROR) $(CMAKE_FLAGS)
	cmake --build $(BUILD)-bench -j $(JOBS)
	@scripts/bench $(BUILD)-bench

# The Windows programs, cross-built with mingw-w64 (statically linked).
WINDOWS_BUILD ?= build-windows
# The programs and $(WINDOWS_BUILD)/rv38-update-<version>-developer.zip; no
# Wine needed.
WINDOWS_CONFIGURE = cmake --preset windows -B $(WINDOWS_BUILD) -DTQ_WERROR=$(WERROR)
windows:
	@scripts/bootstrap build windows
	$(WINDOWS_CONFIGURE) -DTQ_BUILD_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)

# The installer, $(WINDOWS_BUILD)/rv38-update-<version>-setup.exe (CPack, NSIS).
# With SIGN_PKCS12=<certificate.p12> SIGN_PASSWORD_FILE=<file> (and
# SIGN_TIMESTAMP_URL=<server>), both programs, the uninstaller and the setup
# are signed (scripts/windows-sign).
export SIGN_PKCS12 SIGN_PASSWORD_FILE SIGN_TIMESTAMP_URL
windows-installer: windows
	rm -f $(WINDOWS_BUILD)/rv38-update-*-setup.exe
	cd $(WINDOWS_BUILD) && cpack -G NSIS

# The same build with the unit tests, run under Wine, then an update of the
# console tool against the simulator under Wine.
windows-test:
	@scripts/bootstrap build windows
	$(WINDOWS_CONFIGURE) -DTQ_BUILD_TESTS=ON $(CMAKE_FLAGS)
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)
	scripts/windows-test $(WINDOWS_BUILD)
	scripts/windows-e2e $(WINDOWS_BUILD)

clean:
	rm -rf $(BUILD) $(BUILD)-asan $(BUILD)-tsan $(BUILD)-bench $(BUILD)-fuzz $(WINDOWS_BUILD)
