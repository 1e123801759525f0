// The data folder in the browser: the page fetches the data files from beside itself into the
// program's file system, under its root, where the demo reads them as files.
#include "platform/data_root.h"
#include "platform/data_root_browser.h"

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

// Fetches every name (NUL-separated, an empty name last) into the file system at "/" + name, all
// at once; one that cannot be fetched is left out.
EM_ASYNC_JS(void, FetchAll, (const char* names), {
    const list = [];
    for (let at = names; HEAPU8[at]; at += lengthBytesUTF8(list[list.length - 1]) + 1)
        list.push(UTF8ToString(at));
    await Promise.all(list.map(async function(name) {
        try {
            const response = await fetch(name);
            if (!response.ok)
                return;
            const bytes = new Uint8Array(await response.arrayBuffer());
            const folder = name.lastIndexOf('/');
            if (folder > 0)
                FS.mkdirTree('/' + name.substring(0, folder));
            FS.writeFile('/' + name, bytes);
        } catch (failure) {
        }
    }));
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
