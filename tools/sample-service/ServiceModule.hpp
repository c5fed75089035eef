#pragma once

// The embedded sample service as habitgame reaches it: a shared module of its own (libhabitgame-service.so,
// beside the program in the build tree, in <libdir>/habitgame when installed) that the program opens only
// when it serves itself, after the window's first frame. Linked in, the module's HTTP server library and
// the TLS libraries below it were a fifth of the program's loading, before the window could open.
//
// A C interface over one SampleService, so nothing of the server's headers reaches the program.

#include <cstddef>

extern "C" {

// The service of the data folder below the asset root `assets` (SampleService::dataDirBelow), not yet
// serving.
void* habit_service_create(const char* assets);
// Serves on 127.0.0.1:`port` (0: a free port) from a thread of its own; 0 when it cannot (see the error).
int habit_service_start(void* service, int port);
// Why the last start failed.
const char* habit_service_error(void* service);
// "http://127.0.0.1:PORT", valid while the service lives.
const char* habit_service_base_url(void* service);
// Stops serving and frees the service.
void habit_service_destroy(void* service);

} // extern "C"

// The module's functions: the one list of their names.
#define HABIT_SERVICE_FUNCTIONS(X)                                                                           \
    X(habit_service_create)                                                                                  \
    X(habit_service_start)                                                                                   \
    X(habit_service_error)                                                                                   \
    X(habit_service_base_url)                                                                                \
    X(habit_service_destroy)

// The module's file name.
inline constexpr const char* kServiceModuleFile = "libhabitgame-service.so";
