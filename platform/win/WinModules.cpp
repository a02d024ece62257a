/*
 * Loads libraries by name at run time and hands each out as a heap-allocated module that holds
 * either a dlopen handle or a parsed text library. LoadLibrary resolves the name and passes it to
 * OpenFile, which tells the two kinds apart by a file's first bytes. GetProcAddress then serves
 * the code kind and LoadString the text kind, each answering with nothing for the other. A module
 * lives until FreeLibrary deletes it.
 */
#include "platform/win/WinModules.h"

#include "platform/rtl/WinPath.h"
#include "platform/win/TextLibrary.h"
#include "platform/win/WinProcess.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <memory>

struct TModule {
    std::string path;
    void* code = nullptr;                   // dlopen handle
    std::unique_ptr<TTextLibrary> texts;    // or a text library
};

namespace {

// Kept per thread, so a failure on one thread does not overwrite the message another is about to
// read.
thread_local std::string tLastError;

bool IsFile(const std::string& native) {
    struct stat st;
    return !native.empty() && ::stat(native.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool StartsAsTextLibrary(const std::string& native) {
    std::ifstream f(native, std::ios::binary);
    char head[8] = {};
    f.read(head, sizeof head);
    return f.gcount() == sizeof head && TTextLibrary::HasMagic(std::string(head, sizeof head));
}

HMODULE OpenFile(const std::string& native, bool fromFile) {
    if (fromFile && StartsAsTextLibrary(native)) {
        auto lib = std::make_unique<TTextLibrary>();
        if (!lib->LoadFromFile(native)) {
            tLastError = "damaged text library " + native;
            return nullptr;
        }
        auto* m = new TModule;
        m->path = native;
        m->texts = std::move(lib);
        return m;
    }
    // RTLD_NOW makes unresolved functions fail here, where they can be reported, instead of at a
    // later call; RTLD_LOCAL keeps the library's symbols out of the lookup for libraries loaded
    // afterwards.
    void* h = ::dlopen(native.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        const char* e = ::dlerror();
        tLastError = e ? e : "cannot load " + native;
        return nullptr;
    }
    auto* m = new TModule;
    m->path = native;
    m->code = h;
    return m;
}

}  // namespace

HMODULE LoadLibrary(const std::string& fileName) {
    tLastError.clear();
    if (fileName.empty()) {
        tLastError = "no library name";
        return nullptr;
    }
    bool bare = fileName.find_first_of("\\/:") == std::string::npos;
    if (bare) {
        std::string inFolder = MapPath(ProgramFolder() + fileName);
        if (IsFile(inFolder)) return OpenFile(inFolder, true);
        std::string here = MapPath(fileName);
        if (IsFile(here)) return OpenFile(here.find('/') == std::string::npos ? "./" + here : here, true);
        // Left to the system's own search (LD_LIBRARY_PATH and the usual folders).
        return OpenFile(WinNameToNative(fileName), false);
    }
    std::string native = MapPath(fileName);
    if (!IsFile(native)) {
        tLastError = "no such file: " + fileName;
        return nullptr;
    }
    // dlopen takes a name without '/' as a search name: keep it a path.
    return OpenFile(native.find('/') == std::string::npos ? "./" + native : native, true);
}

void* GetProcAddress(HMODULE module, const std::string& procName) {
    // Testing code as well keeps a null handle away from dlsym, which glibc would take as a
    // request to search the global scope.
    if (!module || !module->code) return nullptr;
    return ::dlsym(module->code, procName.c_str());
}

bool FreeLibrary(HMODULE module) {
    if (!module) return false;
    bool ok = true;
    if (module->code) ok = ::dlclose(module->code) == 0;
    // The module goes even when dlclose reports failure, so the handle must not be used again
    // whatever the result.
    delete module;
    return ok;
}

std::string GetModuleFileName(HMODULE module) {
    if (!module) return GetModuleFileName();
    return module->path;
}

std::string LastLoadLibraryError() { return tLastError; }

int LoadString(HMODULE module, unsigned id, std::string& text) {
    text.clear();
    if (!module || !module->texts) return 0;
    if (!module->texts->Find(id, text)) text.clear();
    return static_cast<int>(text.size());
}

int LoadString(HMODULE module, unsigned id, char* buffer, int bufferMax) {
    if (!buffer || bufferMax <= 0) return 0;
    std::string text;
    LoadString(module, id, text);
    // One byte is kept for the zero: with bufferMax 8, a text of 10 bytes is cut to 7.
    size_t n = std::min(text.size(), static_cast<size_t>(bufferMax - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}
