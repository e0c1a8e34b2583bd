// sanitizer_options.cpp: how every program and test of a sanitizer build reacts to a fault it finds.
// The runtimes ask for these at start-up, before the environment's own
// settings, which still win. A program started by a test with an
// environment of the test's choosing gets them all the same.

extern "C" {

// Abort at the first report: the process ends on SIGABRT, which no test
// takes for one of the programs' own exit statuses.
const char *__asan_default_options(void)
{
    return "abort_on_error=1:halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1";
}

const char *__ubsan_default_options(void)
{
    return "abort_on_error=1:halt_on_error=1:print_stacktrace=1";
}

const char *__tsan_default_options(void)
{
    return "abort_on_error=1:halt_on_error=1:second_deadlock_stack=1";
}

}
