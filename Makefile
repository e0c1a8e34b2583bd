# The README's commands: `make run` builds and starts Ostrel, `make test` runs every test.
BUILD ?= build
PREFIX ?= /usr/local
PACKAGES := cmake g++ make libgtest-dev tmux man-db groff-base hyperfine ncdu gdu time
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: all run test deps install bench clean

all: $(BUILD)/Makefile
	cmake --build $(BUILD) -j

$(BUILD)/Makefile:
	cmake -S . -B $(BUILD)

run: all
	./$(BUILD)/ostrel

# Installs only what is missing, so a set-up machine goes straight to the build.
deps:
	@missing=$$(for p in $(PACKAGES); do dpkg -s $$p >/dev/null 2>&1 || echo $$p; done); \
	if [ -n "$$missing" ]; then $(SUDO) apt-get update && $(SUDO) apt-get install -y $$missing; fi

test: deps
	$(MAKE) all
	ctest --test-dir $(BUILD) --output-on-failure -j4

# Both programs into $(PREFIX)/bin and their pages into $(PREFIX)/share/man/man1, under DESTDIR when staging.
install: all
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# On demand, not part of the tests: ostrel against du and find over one big synthetic tree.
bench: all
	bench/walk_bench.sh $(BUILD)/ostrel

clean:
	rm -rf $(BUILD)
