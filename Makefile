# The README's commands: `make run` builds and starts Ostrel, `make test` runs every test.
BUILD ?= build
PREFIX ?= /usr/local
# Compile jobs: one per CPU.
JOBS ?= $(shell nproc)
# What building the programs needs, and all that the tests need besides.
BUILD_PACKAGES := cmake g++ make
# The monitoring tests read --metrics with Debian's promtool (prometheus) and
# node exporter (scraped with curl); systemd-analyze (systemd) reads the units;
# strace shows --output's file flushed before its rename; tar and rsync take
# the paths of --files -0.
PACKAGES := $(BUILD_PACKAGES) libgtest-dev pkgconf tmux rsync man-db groff-base dosbox mtools faketime strace \
    clang libclang-rt-14-dev dpkg-dev file lintian libfuse3-dev fuse3 nlohmann-json3-dev sqlite3 \
    prometheus prometheus-node-exporter curl systemd
# What `make dos` needs: the host's g++ and binutils build the .COM files, mtools the floppy image.
DOS_PACKAGES := $(BUILD_PACKAGES) mtools
# What `make package` needs (CPack looks at the programs with file, and
# dpkg-shlibdeps finds the libraries they depend on), and what its check needs besides.
PACKAGE_PACKAGES := $(BUILD_PACKAGES) dpkg-dev file
CHECK_PACKAGE_PACKAGES := $(PACKAGE_PACKAGES) lintian man-db groff-base systemd
# What only `make bench` needs: script (bsdutils) gives --browse a terminal, taskset (util-linux) pins runs to CPUs.
BENCH_PACKAGES := hyperfine ncdu gdu time bsdutils util-linux
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: all run test check-sanitize fuzz package check-package check-fresh deps install bench clean dos

all: $(BUILD)/Makefile
	cmake --build $(BUILD) -j$(JOBS)

$(BUILD)/Makefile:
	cmake -S . -B $(BUILD) $(CONFIGURE)

# build/dos/OSTREL.COM, WENDOK.COM and the floppy image ostrel.img that holds them (mtools).
dos:
	$(MAKE) deps PACKAGES="$(DOS_PACKAGES)"
	$(MAKE) $(BUILD)/Makefile
	cmake --build $(BUILD) --target dos -j$(JOBS)

# Ostrel alone: neither the tests nor the DOS programs. Its exit status 2
# (figures that leave out what could not be read, which it names) is no
# failed build; any other failure is make's too.
run:
	$(MAKE) deps PACKAGES="$(BUILD_PACKAGES)"
	$(MAKE) $(BUILD)/Makefile
	cmake --build $(BUILD) --target ostrel -j$(JOBS)
	$(abspath $(BUILD))/ostrel || [ $$? -eq 2 ]

# Installs only what is missing from PACKAGES, so a set-up machine goes straight to the build.
# Standard input stays out of it: under `printf 'c\033' | make run` it holds Ostrel's keys.
deps:
	@missing=$$(for p in $(PACKAGES); do dpkg -s $$p >/dev/null 2>&1 || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	    $(SUDO) apt-get update < /dev/null && $(SUDO) apt-get install -y $$missing < /dev/null; fi

# Configured again each time: a build first configured by `make run`, before
# GoogleTest was installed, left the tests out, and an empty run must fail.
test: deps
	cmake -S . -B $(BUILD) $(CONFIGURE)
	$(MAKE) all
	ctest --test-dir $(BUILD) --output-on-failure --no-tests=error -j4

# The whole suite again in build directories of their own: under AddressSanitizer
# with UndefinedBehaviorSanitizer, then under ThreadSanitizer.
check-sanitize:
	$(MAKE) test BUILD=build-asan CONFIGURE=-DOSTREL_SANITIZE=address,undefined
	$(MAKE) test BUILD=build-tsan CONFIGURE=-DOSTREL_SANITIZE=thread

# The fuzzers (each tests/fuzz/NAME_fuzz.cpp), built by clang in build-fuzz, each
# run for FUZZ_SECONDS from its seed corpus, two at a time; what they add to a corpus stays in build-fuzz.
FUZZERS := $(patsubst tests/fuzz/%_fuzz.cpp,%,$(wildcard tests/fuzz/*_fuzz.cpp))
FUZZ_SECONDS ?= 60

fuzz: deps build-fuzz/Makefile
	cmake --build build-fuzz -j$(JOBS) --target $(FUZZERS:%=fuzz_%)
	$(MAKE) -j2 $(FUZZERS:%=fuzz-%)

build-fuzz/Makefile:
	CXX=clang++ cmake -S . -B build-fuzz -DOSTREL_FUZZ=ON -DBUILD_TESTING=OFF \
	    -DOSTREL_SANITIZE=fuzzer-no-link,address,undefined

fuzz-%:
	@mkdir -p build-fuzz/corpus/$* build-fuzz/artifacts
	@build-fuzz/fuzz_$* -max_total_time=$(FUZZ_SECONDS) -timeout=10 -artifact_prefix=build-fuzz/artifacts/$*- \
	    build-fuzz/corpus/$* tests/fuzz/corpus/$* > build-fuzz/$*.log 2>&1 \
	    && echo "fuzz_$*: $$(grep -o 'Done [0-9]* runs' build-fuzz/$*.log) in $(FUZZ_SECONDS) s, no fault" \
	    || { tail -n 40 build-fuzz/$*.log; exit 1; }

# Both programs into $(PREFIX)/bin, their pages into $(PREFIX)/share/man/man1 and the copyright and
# changelog into $(PREFIX)/share/doc/ostrel, under DESTDIR when staging.
install: all
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# The Debian package $(BUILD)/ostrel_<version>_<arch>.deb, and its check: its files and
# fields, lintian, and both programs run from a root it was installed into.
package:
	$(MAKE) deps PACKAGES="$(PACKAGE_PACKAGES)"
	$(MAKE) all
	cmake --build $(BUILD) --target package

check-package: package
	$(MAKE) deps PACKAGES="$(CHECK_PACKAGE_PACKAGES)"
	tests/install/check_package.sh $(BUILD)/ostrel_*.deb

# On demand, as root, not part of the tests (it fetches a Debian root, and
# takes minutes): `make run` and `make test` in a fresh minimal Debian with
# nothing but make and a clone of this repository in /root.
check-fresh:
	$(MAKE) deps PACKAGES="debootstrap git"
	tests/install/check_fresh.sh

# On demand, not part of the tests: ostrel against du, find and two floors over two big synthetic trees,
# then what --browse costs over the plain walk, against ncdu and gdu browsing (bench/walk_bench.sh and
# bench/browse_bench.sh: their settings, such as BENCH_FILES, come from the environment).
bench: all
	$(MAKE) deps PACKAGES="$(BENCH_PACKAGES)"
	bench/walk_bench.sh $(BUILD)/ostrel
	bench/browse_bench.sh $(BUILD)/ostrel

clean:
	rm -rf $(BUILD) build-asan build-tsan build-fuzz
