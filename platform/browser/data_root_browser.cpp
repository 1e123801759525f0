// The data folder in the browser: the page fetches the data files from beside itself before the
// program starts; they go into the program's file system, under its root, where the demo reads
// them as files.
#include "platform/data_root.h"
#include "platform/browser/data_root_browser.h"

#include <emscripten.h>

#include <cerrno>
#include <cstdio>

void FindDataRoot() {}

bool MakeDataPath(const char* name, char* path, size_t size) {
    const int length = snprintf(path, size, "/%s", name);
    if (length < 0 || static_cast<size_t>(length) >= size) {
        errno = ENAMETOOLONG;
        return false;
    }
    return true;
}

// Writes every name (NUL-separated, an empty name last) into the file system at "/" + name from
// what the page fetched before the program started (Module.frostlumeFiles: the bytes by name);
// one the page could not fetch is left out.
EM_JS(void, FetchAll, (const char* names), {
    const fetched = Module.frostlumeFiles || {};
    for (let at = names; HEAPU8[at];) {
        const name = UTF8ToString(at);
        at += lengthBytesUTF8(name) + 1;
        const bytes = fetched[name];
        if (!bytes)
            continue;
        const folder = name.lastIndexOf('/');
        if (folder > 0)
            FS.mkdirTree('/' + name.substring(0, folder));
        FS.writeFile('/' + name, bytes);
        delete fetched[name];
    }
});

void FetchDataFiles(const char* const* names, int count) {
    char list[4096];
    size_t used = 0;
    for (int i = 0; i < count; ++i) {
        const int length = snprintf(list + used, sizeof list - used, "%s", names[i]);
        if (length < 0 || used + length + 2 > sizeof list)
            break;
        used += static_cast<size_t>(length) + 1;
    }
    list[used] = '\0';
    FetchAll(list);
}
