#include "engine/platform/Application.hpp"

#include "engine/base/Trace.hpp"

namespace engine {

namespace {

Application* g_instance = nullptr;
SurfaceAttributes g_surfaceAttributes;
void (*g_exitHandler)(int) = nullptr;
bool g_exitTraced = false;
int g_requestedExitStatus = -1;

} // namespace

Application::Application() {
    // The newest application object is the one the frame loop drives.
    g_instance = this;
}

Application::~Application() {
    if (g_instance == this)
        g_instance = nullptr;
}

Application* Application::getInstance() {
    return g_instance;
}

void Application::setSurfaceAttributes(const SurfaceAttributes& attributes) {
    g_surfaceAttributes = attributes;
}

const SurfaceAttributes& Application::getSurfaceAttributes() {
    return g_surfaceAttributes;
}

void exitProcess(int status) {
    // Only the first call counts: the program is already on its way out.
    if (g_exitTraced)
        return;
    g_exitTraced = true;
    trace(TraceEvent("exit").integer("status", status));
    if (g_exitHandler) {
        g_exitHandler(status);
        return;
    }
    g_requestedExitStatus = status;
}

void setExitHandler(void (*handler)(int status)) {
    g_exitHandler = handler;
}

int requestedExitStatus() {
    return g_requestedExitStatus;
}

void clearExitRequest() {
    g_exitTraced = false;
    g_requestedExitStatus = -1;
}

} // namespace engine
