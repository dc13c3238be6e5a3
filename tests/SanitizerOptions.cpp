// Defaults read by the sanitizer runtimes at start-up; the environment can still override them.

extern "C" {

const char* __asan_default_options()
{
    return "detect_leaks=1:abort_on_error=1:strict_string_checks=1";
}

const char* __ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1";
}

// Only leaks a full sanitizer run of every test shows and that are not ours. Anything else
// reached through libvips, GLib or Qt (an image never released, say) is reported.
//
// fontconfig loses 288 bytes (a 256-byte block and a 32-byte one it points to) inside its XML
// parser while FcInitLoadConfig reads the system configuration; the configuration the font
// lookup keeps for the process stays reachable. The system library has no frame pointers, so
// the stack the leak check records ends inside it and the library's name is the narrowest match.
const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig\n";
}

}
