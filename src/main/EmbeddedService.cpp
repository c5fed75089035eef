/*
 * Runs the sample service out of a module opened at run time, calling it through a table of
 * function pointers. The table is filled once for the process and shared, while an EmbeddedService
 * holds only its own handle and last problem. start creates the handle, baseUrl needs it, and stop
 * or the destructor gives it back.
 */
#include "main/EmbeddedService.hpp"

#include "engine/base/RuntimeLibrary.hpp"
#include "main/CommandLine.hpp"
#include "sample-service/ServiceModule.hpp"

namespace {

// The module's functions, each typed as the function it names.
struct ServiceModule {
#define HABIT_SERVICE_ENTRY(name) decltype(&::name) name = nullptr;
    // Expands the function list into one null pointer each; the same list drives the lookups
    // below, so the two cannot drift apart.
    HABIT_SERVICE_FUNCTIONS(HABIT_SERVICE_ENTRY)
#undef HABIT_SERVICE_ENTRY
    std::string problem;
    bool loaded() const {
        return problem.empty();
    }
};

ServiceModule loadServiceModule(const std::string& path) {
    return engine::loadFunctionTable<ServiceModule>(
        path.c_str(), [](ServiceModule& module, engine::RuntimeLibrary& library) {
#define HABIT_SERVICE_FOUND(name) library.find(module.name, #name);
            HABIT_SERVICE_FUNCTIONS(HABIT_SERVICE_FOUND)
#undef HABIT_SERVICE_FOUND
        });
}

// The first module of serviceModulePaths that opens, once for the process; when none does, the reason of
// the first place looked (the program's own folder).
const ServiceModule& serviceModule() {
    // A failure is kept as well: once no path has opened, later calls return the same problem
    // without trying again.
    static const ServiceModule module = [] {
        std::string firstProblem;
        for (const std::string& path : serviceModulePaths(kServiceModuleFile)) {
            ServiceModule found = loadServiceModule(path);
            if (found.loaded())
                return found;
            if (firstProblem.empty())
                firstProblem = found.problem;
        }
        ServiceModule none;
        none.problem = firstProblem;
        return none;
    }();
    return module;
}

} // namespace

EmbeddedService::~EmbeddedService() {
    stop();
}

bool EmbeddedService::start(const std::string& assets, int preferredPort) {
    const ServiceModule& module = serviceModule();
    if (!module.loaded()) {
        problem_ = "cannot open its module: " + module.problem;
        return false;
    }
    if (!service_)
        service_ = module.habit_service_create(assets.c_str());
    // The second call runs only when the preferred port fails; port 0 leaves the choice to the
    // system.
    if (module.habit_service_start(service_, preferredPort) || module.habit_service_start(service_, 0))
        return true;
    // Read before stop(), which destroys the service being asked.
    problem_ = module.habit_service_error(service_);
    stop();
    return false;
}

std::string EmbeddedService::baseUrl() const {
    return service_ ? serviceModule().habit_service_base_url(service_) : "";
}

void EmbeddedService::stop() {
    if (service_)
        serviceModule().habit_service_destroy(service_);
    // Makes a second stop(), or the destructor after one, do nothing.
    service_ = nullptr;
}
