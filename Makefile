# The README's commands: `make run` builds and starts Ostrel, `make test` runs every test.
BUILD ?= build
PREFIX ?= /usr/local
PACKAGES := cmake g++ make libgtest-dev tmux man-db groff-base
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: all run test check-sanitize deps install bench clean

all: $(BUILD)/Makefile
	cmake --build $(BUILD) -j

$(BUILD)/Makefile:
	cmake -S . -B $(BUILD) $(CONFIGURE)

run: all
	./$(BUILD)/ostrel

# Installs only what is missing, so a set-up machine goes straight to the build.
deps:
	@missing=$$(for p in $(PACKAGES); do dpkg -s $$p >/dev/null 2>&1 || echo $$p; done); \
	if [ -n "$$missing" ]; then $(SUDO) apt-get update && $(SUDO) apt-get install -y $$missing; fi

test: deps
	$(MAKE) all
	ctest --test-dir $(BUILD) --output-on-failure -j4

# The whole suite again in build directories of their own: under AddressSanitizer
# with UndefinedBehaviorSanitizer, then under ThreadSanitizer.
check-sanitize:
	$(MAKE) test BUILD=build-asan CONFIGURE=-DOSTREL_SANITIZE=address,undefined
	$(MAKE) test BUILD=build-tsan CONFIGURE=-DOSTREL_SANITIZE=thread

# Both programs into $(PREFIX)/bin and their pages into $(PREFIX)/share/man/man1, under DESTDIR when staging.
install: all
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# On demand, not part of the tests: ostrel against du and find over one big synthetic tree.
bench: all
	bench/walk_bench.sh $(BUILD)/ostrel

clean:
	rm -rf $(BUILD) build-asan build-tsan
