# The README's commands: `make run` builds and starts Ostrel, `make test` runs every test.
BUILD ?= build
PACKAGES := cmake g++ make libgtest-dev tmux
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: all run test deps clean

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

clean:
	rm -rf $(BUILD)
