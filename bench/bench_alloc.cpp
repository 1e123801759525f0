// bench_alloc [frames] (default 1 000): heap allocations while the whole scene runs in a real
// 800 x 600 window. After InitDemo and 50 warm-up frames, every malloc, calloc, realloc and
// aligned allocation in the process is counted for the given frames, split by the part of the
// frame it happened in (RenderFrame, the swap, draining the message queue) and attributed by
// its stack: to project code when the first caller outside libc, the loader, libgcc and
// libstdc++ lies in this executable, otherwise to the library it lies in (Mesa, SDL, ...).
// Run from the build folder with DISPLAY set; SDL_AUDIODRIVER=dummy keeps the sound quiet.
#include "app/loading.h"
#include "platform/sys.h"
#include "scene/frame.h"
#include "tests/gl_window.h"

#include <GL/gl.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

// glibc's own allocator under the names that the wrappers below do not take over.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void* __libc_valloc(size_t size);
void* __libc_pvalloc(size_t size);
void __libc_free(void* pointer);
}

enum : int {
    stackDepth = 24,
    siteTableSize = 1 << 14, // distinct stacks kept; more are only counted
    liveTableSize = 1 << 20, // blocks from the counted frames not yet freed
    partCount = 3,
    warmupFrames = 50,
    topSites = 10,
};
enum FramePart : int { partRender, partSwap, partMessages };
static const char* const partNames[partCount] = {"RenderFrame", "swap", "messages"};

// One distinct allocating stack; counts by frame part, and by whether the main thread made it.
struct AllocSite {
    uint64_t hash;
    int depth;
    void* frames[stackDepth];
    long counts[partCount][2];
    long bytes;
    long liveCount; // of its blocks, those not freed (yet)
    long liveBytes;
};

// A block allocated while counting, keyed by its address.
struct LiveBlock {
    void* pointer;
    int site;
    long size;
};

static struct {
    std::atomic<bool> counting;
    std::atomic<int> part;
    std::atomic_flag lock;
    AllocSite sites[siteTableSize];
    int siteCount;
    long unkeptCount; // allocations whose stack found no room in the table
    LiveBlock live[liveTableSize];
    long liveCount;
    long liveUnkept; // blocks the live table had no room for
} tally;
static thread_local bool inHook;
static thread_local bool isMainThread;

static uint64_t HashStack(void* const* frames, int depth) {
    uint64_t hash = 1469598103934665603ull;
    for (int i = 0; i < depth; i++) {
        hash ^= reinterpret_cast<uintptr_t>(frames[i]);
        hash *= 1099511628211ull;
    }
    return hash;
}

static int LiveSlotOf(const void* pointer) {
    return static_cast<int>(
               ((reinterpret_cast<uintptr_t>(pointer) >> 4) * 11400714819323198485ull) >> 44) &
           (liveTableSize - 1);
}

// Under the lock: notes a new block of a site.
static void AddLiveBlock(void* pointer, int site, long size) {
    if (tally.liveCount >= liveTableSize / 2) {
        tally.liveUnkept++;
        return;
    }
    int slot = LiveSlotOf(pointer);
    while (tally.live[slot].pointer)
        slot = (slot + 1) & (liveTableSize - 1);
    tally.live[slot] = {pointer, site, size};
    tally.liveCount++;
    tally.sites[site].liveCount++;
    tally.sites[site].liveBytes += size;
}

// Under the lock: forgets a freed block, closing the gap so later probes still find theirs.
static void RemoveLiveBlock(const void* pointer) {
    int slot = LiveSlotOf(pointer);
    while (tally.live[slot].pointer != pointer) {
        if (!tally.live[slot].pointer)
            return; // allocated before counting began
        slot = (slot + 1) & (liveTableSize - 1);
    }
    AllocSite* site = &tally.sites[tally.live[slot].site];
    site->liveCount--;
    site->liveBytes -= tally.live[slot].size;
    tally.liveCount--;
    int gap = slot;
    for (int next = (gap + 1) & (liveTableSize - 1); tally.live[next].pointer;
         next = (next + 1) & (liveTableSize - 1)) {
        const int home = LiveSlotOf(tally.live[next].pointer);
        // Move the entry back into the gap unless its home lies cyclically in (gap, next].
        const bool homeBetween =
            gap <= next ? (home > gap && home <= next) : (home > gap || home <= next);
        if (!homeBetween) {
            tally.live[gap] = tally.live[next];
            gap = next;
        }
    }
    tally.live[gap] = {};
}

static void Lock() {
    while (tally.lock.test_and_set(std::memory_order_acquire)) {
    }
}

static void Unlock() {
    tally.lock.clear(std::memory_order_release);
}

// Records one allocation; the stack taken here starts at the allocator entry point's caller.
__attribute__((always_inline)) static inline void NoteAllocation(void* pointer, size_t size) {
    if (!pointer || !tally.counting.load(std::memory_order_relaxed) || inHook)
        return;
    inHook = true;
    void* raw[stackDepth + 1];
    const int rawDepth = backtrace(raw, stackDepth + 1);
    void* const* frames = raw + 1; // raw[0] lies in the allocator entry point itself
    const int depth = std::max(1, rawDepth - 1);
    const uint64_t hash = HashStack(frames, depth);
    const int part = tally.part.load(std::memory_order_relaxed);
    Lock();
    int slot = static_cast<int>(hash % siteTableSize);
    int found = -1;
    for (int probe = 0; probe < siteTableSize; probe++, slot = (slot + 1) % siteTableSize) {
        AllocSite* site = &tally.sites[slot];
        if (site->depth == 0) {
            site->hash = hash;
            site->depth = depth;
            std::memcpy(site->frames, frames, sizeof(void*) * depth);
            tally.siteCount++;
        } else if (site->hash != hash || site->depth != depth ||
                   std::memcmp(site->frames, frames, sizeof(void*) * depth) != 0) {
            continue;
        }
        site->counts[part][isMainThread ? 0 : 1]++;
        site->bytes += static_cast<long>(size);
        found = slot;
        break;
    }
    if (found < 0)
        tally.unkeptCount++;
    else
        AddLiveBlock(pointer, found, static_cast<long>(size));
    Unlock();
    inHook = false;
}

__attribute__((always_inline)) static inline void NoteRelease(void* pointer) {
    if (!pointer || !tally.counting.load(std::memory_order_relaxed) || inHook)
        return;
    Lock();
    RemoveLiveBlock(pointer);
    Unlock();
}

extern "C" {
void* malloc(size_t size) {
    void* pointer = __libc_malloc(size);
    NoteAllocation(pointer, size);
    return pointer;
}
void* calloc(size_t count, size_t size) {
    void* pointer = __libc_calloc(count, size);
    NoteAllocation(pointer, count * size);
    return pointer;
}
void* realloc(void* old, size_t size) {
    void* pointer = __libc_realloc(old, size);
    if (pointer || size == 0)
        NoteRelease(old);
    NoteAllocation(pointer, size);
    return pointer;
}
void free(void* pointer) {
    NoteRelease(pointer);
    __libc_free(pointer);
}
void* memalign(size_t alignment, size_t size) {
    void* pointer = __libc_memalign(alignment, size);
    NoteAllocation(pointer, size);
    return pointer;
}
void* aligned_alloc(size_t alignment, size_t size) {
    void* pointer = __libc_memalign(alignment, size);
    NoteAllocation(pointer, size);
    return pointer;
}
int posix_memalign(void** out, size_t alignment, size_t size) {
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void* pointer = __libc_memalign(alignment, size);
    if (!pointer)
        return ENOMEM;
    NoteAllocation(pointer, size);
    *out = pointer;
    return 0;
}
void* valloc(size_t size) {
    void* pointer = __libc_valloc(size);
    NoteAllocation(pointer, size);
    return pointer;
}
void* pvalloc(size_t size) {
    void* pointer = __libc_pvalloc(size);
    NoteAllocation(pointer, size);
    return pointer;
}
}

// Who made an allocation: the first stack frame outside the C and C++ runtimes.
struct Owner {
    bool project;
    const char* library; // file of the shared object, or "(unknown)"
    int frame;           // index of that frame in the site's stack, -1 when none
};

static const void* executableBase;

static bool IsRuntime(const char* path) {
    const char* name = std::strrchr(path, '/');
    name = name ? name + 1 : path;
    static const char* const runtimes[] = {"libc.so",     "libc-",   "ld-linux",     "libstdc++.so",
                                           "libgcc_s.so", "libm.so", "libpthread.so"};
    for (const char* runtime : runtimes)
        if (std::strncmp(name, runtime, std::strlen(runtime)) == 0)
            return true;
    return false;
}

static Owner FindOwner(const AllocSite& site) {
    for (int i = 0; i < site.depth; i++) {
        Dl_info info;
        // A return address may sit one past its call at the very end of a function.
        const void* address = static_cast<const char*>(site.frames[i]) - 1;
        if (!dladdr(address, &info) || !info.dli_fname)
            return {false, "(unknown)", i};
        if (info.dli_fbase == executableBase)
            return {true, "(this executable)", i};
        if (!IsRuntime(info.dli_fname))
            return {false, info.dli_fname, i};
    }
    return {false, "(runtime only)", -1};
}

static long SiteTotal(const AllocSite& site) {
    long total = 0;
    for (int part = 0; part < partCount; part++)
        total += site.counts[part][0] + site.counts[part][1];
    return total;
}

// Index of the first frame in this executable, -1 when the stack never reaches it.
static int FirstExecutableFrame(const AllocSite& site) {
    for (int i = 0; i < site.depth; i++) {
        Dl_info info;
        if (dladdr(static_cast<const char*>(site.frames[i]) - 1, &info) &&
            info.dli_fbase == executableBase)
            return i;
    }
    return -1;
}

// Project allocations in the table so far.
static long CountProjectAllocations() {
    long project = 0;
    for (const AllocSite& site : tally.sites)
        if (site.depth != 0 && FindOwner(site).project)
            project += SiteTotal(site);
    return project;
}

static void ClearTally() {
    std::memset(static_cast<void*>(tally.sites), 0, sizeof tally.sites);
    tally.siteCount = 0;
    tally.unkeptCount = 0;
    std::memset(static_cast<void*>(tally.live), 0, sizeof tally.live);
    tally.liveCount = 0;
    tally.liveUnkept = 0;
}

static void* volatile probeKeep;

// Allocates from this executable three ways: directly, through operator new, through libc.
__attribute__((noinline)) static void ProbeProjectAllocations() {
    probeKeep = std::malloc(24);
    std::free(probeKeep);
    probeKeep = new int[6];
    delete[] static_cast<int*>(probeKeep);
    probeKeep = strdup("probe");
    std::free(probeKeep);
}

static void PrintFrame(const void* frame) {
    Dl_info info;
    const void* address = static_cast<const char*>(frame) - 1;
    if (!dladdr(address, &info) || !info.dli_fname) {
        std::printf("      %p\n", frame);
        return;
    }
    const char* file = std::strrchr(info.dli_fname, '/');
    file = file ? file + 1 : info.dli_fname[0] ? info.dli_fname : "bench_alloc";
    int status = -1;
    char* demangled =
        info.dli_sname ? abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status) : nullptr;
    const char* name = status == 0 ? demangled : info.dli_sname ? info.dli_sname : "?";
    const long offset = static_cast<const char*>(frame) -
                        static_cast<const char*>(info.dli_saddr ? info.dli_saddr : info.dli_fbase);
    std::printf("      %s+0x%lx (%s+0x%lx)\n", name, offset, file,
                static_cast<long>(static_cast<const char*>(frame) -
                                  static_cast<const char*>(info.dli_fbase)));
    std::free(demangled);
}

static void DrainMessages() {
    SysMessage message = {};
    while (SysPeekMessage(&message))
        if (message.kind != SYS_MSG_QUIT)
            SysDispatchMessage(&message);
}

static void RunFrame() {
    tally.part.store(partRender);
    RenderFrame();
    tally.part.store(partSwap);
    SysSwapBuffers();
    tally.part.store(partMessages);
    DrainMessages();
}

int main(int argc, char** argv) {
    const int frames = std::max(1, argc > 1 ? std::atoi(argv[1]) : 1000);
    isMainThread = true;
    Dl_info self;
    if (!dladdr(reinterpret_cast<void*>(&RunFrame), &self)) {
        std::fprintf(stderr, "bench_alloc: cannot locate the executable\n");
        return 1;
    }
    executableBase = self.dli_fbase;
    void* prime[4];
    backtrace(prime, 4); // loads the unwinder now, not inside the first counted allocation

    if (!OpenTestWindow()) {
        std::fprintf(stderr, "bench_alloc: no window (is DISPLAY set?)\n");
        return 1;
    }
    // The attribution must see the executable's own allocations, or a zero below proves nothing.
    tally.counting.store(true);
    ProbeProjectAllocations();
    tally.counting.store(false);
    const long probed = CountProjectAllocations();
    ClearTally();
    if (probed != 3) {
        std::fprintf(stderr, "bench_alloc: 3 probe allocations, %ld attributed to this program\n",
                     probed);
        return 1;
    }

    InitDemo();
    for (int i = 0; i < warmupFrames; i++)
        RunFrame();
    glFinish();

    tally.counting.store(true);
    for (int i = 0; i < frames; i++)
        RunFrame();
    glFinish();
    tally.counting.store(false);

    // Totals by owner and by part of the frame.
    long total = 0, mainThread = 0, project = 0;
    long partTotal[partCount] = {}, partProject[partCount] = {};
    enum : int { maxLibraries = 32 };
    const char* libraries[maxLibraries];
    long libraryCounts[maxLibraries] = {};
    int libraryCount = 0;
    int projectSites[siteTableSize];
    int projectSiteCount = 0;
    for (int slot = 0; slot < siteTableSize; slot++) {
        const AllocSite& site = tally.sites[slot];
        if (site.depth == 0)
            continue;
        const Owner owner = FindOwner(site);
        const long count = SiteTotal(site);
        total += count;
        for (int part = 0; part < partCount; part++) {
            const long inPart = site.counts[part][0] + site.counts[part][1];
            partTotal[part] += inPart;
            mainThread += site.counts[part][0];
            if (owner.project)
                partProject[part] += inPart;
        }
        if (owner.project) {
            project += count;
            projectSites[projectSiteCount++] = slot;
        }
        int lib = 0;
        while (lib < libraryCount && std::strcmp(libraries[lib], owner.library) != 0)
            lib++;
        if (lib == libraryCount && libraryCount < maxLibraries)
            libraries[libraryCount++] = owner.library;
        if (lib < libraryCount)
            libraryCounts[lib] += count;
    }

    std::printf("bench_alloc: %d frames after InitDemo and %d warm-up frames\n", frames,
                warmupFrames);
    std::printf("allocations during the frames: %ld (%.2f per frame; main thread %ld, other "
                "threads %ld), distinct stacks %d, stacks not kept %ld\n",
                total + tally.unkeptCount, double(total + tally.unkeptCount) / frames, mainThread,
                total - mainThread, tally.siteCount, tally.unkeptCount);
    std::printf("made by project code: %ld\n", project);
    for (int part = 0; part < partCount; part++)
        std::printf("  %-12s all %8ld   project code %ld\n", partNames[part], partTotal[part],
                    partProject[part]);
    std::printf("by first caller outside the C/C++ runtime:\n");
    for (int lib = 0; lib < libraryCount; lib++)
        std::printf("  %8ld  %s\n", libraryCounts[lib], libraries[lib]);

    // Where the library allocations come from: the project function that called into them.
    int librarySites[siteTableSize];
    int librarySiteCount = 0;
    for (int slot = 0; slot < siteTableSize; slot++)
        if (tally.sites[slot].depth != 0 && !FindOwner(tally.sites[slot]).project)
            librarySites[librarySiteCount++] = slot;
    std::sort(librarySites, librarySites + librarySiteCount,
              [](int a, int b) { return SiteTotal(tally.sites[a]) > SiteTotal(tally.sites[b]); });
    std::printf("top library call sites (the library frame, then the first frame in this "
                "executable):\n");
    for (int k = 0; k < std::min(librarySiteCount, static_cast<int>(topSites)); k++) {
        const AllocSite& site = tally.sites[librarySites[k]];
        const Owner owner = FindOwner(site);
        std::printf("  %ld allocations, %ld bytes:\n", SiteTotal(site), site.bytes);
        if (owner.frame >= 0)
            PrintFrame(site.frames[owner.frame]);
        const int entry = FirstExecutableFrame(site);
        if (entry >= 0)
            PrintFrame(site.frames[entry]);
    }

    // Blocks made during the frames and not freed by their end: a steady leak shows here as a
    // site holding about one block per frame, or a multiple.
    long liveBlocks = 0, liveBytes = 0;
    int liveSites[siteTableSize];
    int liveSiteCount = 0;
    for (int slot = 0; slot < siteTableSize; slot++)
        if (tally.sites[slot].liveCount > 0) {
            liveBlocks += tally.sites[slot].liveCount;
            liveBytes += tally.sites[slot].liveBytes;
            liveSites[liveSiteCount++] = slot;
        }
    std::sort(liveSites, liveSites + liveSiteCount,
              [](int a, int b) { return tally.sites[a].liveCount > tally.sites[b].liveCount; });
    std::printf("still allocated when the frames end: %ld blocks, %ld bytes, from %d stacks "
                "(blocks not tracked %ld)\n",
                liveBlocks, liveBytes, liveSiteCount, tally.liveUnkept);
    for (int k = 0; k < std::min(liveSiteCount, static_cast<int>(topSites)); k++) {
        const AllocSite& site = tally.sites[liveSites[k]];
        const Owner owner = FindOwner(site);
        std::printf("  %ld blocks, %ld bytes, of %ld allocations (%s):\n", site.liveCount,
                    site.liveBytes, SiteTotal(site), owner.project ? "project" : "library");
        if (owner.frame >= 0)
            PrintFrame(site.frames[owner.frame]);
        const int entry = FirstExecutableFrame(site);
        if (entry >= 0 && entry != owner.frame)
            PrintFrame(site.frames[entry]);
    }

    if (projectSiteCount > 0) {
        std::sort(projectSites, projectSites + projectSiteCount, [](int a, int b) {
            return SiteTotal(tally.sites[a]) > SiteTotal(tally.sites[b]);
        });
        std::printf("top project call sites:\n");
        for (int k = 0; k < std::min(projectSiteCount, static_cast<int>(topSites)); k++) {
            const AllocSite& site = tally.sites[projectSites[k]];
            const Owner owner = FindOwner(site);
            std::printf("  %ld allocations, %ld bytes:\n", SiteTotal(site), site.bytes);
            for (int i = 0; i < std::min(site.depth, owner.frame + 4); i++)
                PrintFrame(site.frames[i]);
        }
    }
    std::printf("verdict: %s (project code allocations in %d frames: %ld)\n",
                project == 0 ? "PASS" : "FAIL", frames, project);
    return project == 0 ? 0 : 1;
}
