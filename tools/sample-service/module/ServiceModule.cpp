// The entry points of the embedded service's module (sample-service/ServiceModule.hpp): the only symbols it
// exports; everything else in it, the sample service and what it links statically, stays its own.
#include "sample-service/ServiceModule.hpp"

#include "sample-service/SampleService.hpp"

#include <string>

namespace {

struct ModuleService {
    SampleService service;
    std::string baseUrl; // kept for habit_service_base_url's pointer
};

ModuleService* from(void* service) {
    return static_cast<ModuleService*>(service);
}

} // namespace

#define HABIT_SERVICE_EXPORT __attribute__((visibility("default")))

extern "C" {

HABIT_SERVICE_EXPORT void* habit_service_create(const char* assets) {
    auto* created = new ModuleService();
    created->service.setDataDir(SampleService::dataDirBelow(assets));
    return created;
}

HABIT_SERVICE_EXPORT int habit_service_start(void* service, int port) {
    ModuleService* running = from(service);
    if (!running->service.start(port))
        return 0;
    running->baseUrl = running->service.baseUrl();
    return 1;
}

HABIT_SERVICE_EXPORT const char* habit_service_error(void* service) {
    return from(service)->service.lastError().c_str();
}

HABIT_SERVICE_EXPORT const char* habit_service_base_url(void* service) {
    return from(service)->baseUrl.c_str();
}

HABIT_SERVICE_EXPORT void habit_service_destroy(void* service) {
    ModuleService* gone = from(service);
    gone->service.stop();
    delete gone;
}

} // extern "C"
