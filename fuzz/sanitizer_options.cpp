// Read by AddressSanitizer at start-up; ASAN_OPTIONS still overrides it.
//
// A freed block waits in the quarantine before its memory is reused, so that a late access is
// caught. The default 256 MiB makes every input of a reader that allocates freely touch fresh
// pages and miss the caches; 16 MiB still holds many inputs' worth of freed blocks.
extern "C" const char *__asan_default_options()
{
    return "quarantine_size_mb=16";
}
