#pragma once

#include <string>

namespace engine {

// A shared library opened while the program runs rather than when it loads, for the libraries a run may
// never need (the sound mixer, the HTTP library): each is opened once and never closed, so leak reports and
// stack traces keep its symbols; a library already in the process is the one used.
class RuntimeLibrary {
public:
    explicit RuntimeLibrary(const char* soname);

    // The function `name` of the library, or null; the first one missing becomes the problem.
    void* find(const char* name);
    // Sets `entry` to the function `name`, typed as the entry is.
    template <class Function> void find(Function& entry, const char* name) {
        entry = reinterpret_cast<Function>(find(name));
    }
    // Empty while every function asked for was found; else what is missing (the library, named by the
    // loader's reason, or its first missing function).
    const std::string& problem() const { return problem_; }

private:
    const char* soname_;
    void* handle_ = nullptr;
    std::string problem_;
};

// A table of a library's functions (a struct of typed entries with a `problem` string) filled from the
// shared library `soname` by `fillEntries(table, library)`: every entry, or none with `problem` set.
template <class Table, class Fill> Table loadFunctionTable(const char* soname, Fill fillEntries) {
    RuntimeLibrary library(soname);
    Table table;
    fillEntries(table, library);
    if (library.problem().empty())
        return table;
    Table none;
    none.problem = library.problem();
    return none;
}

} // namespace engine
