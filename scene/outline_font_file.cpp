// The font file: "FLFONT1\n"; for each code 0..255 whether the face has its glyph (1 byte), its
// advance (an 8-byte double) and its number of calls (4 bytes); then the calls of all glyphs in
// code order, each a kind byte, then for a begin its primitive (1 byte), for a normal or a vertex
// three 4-byte floats, the precision the GL keeps of a coordinate anyway. Little-endian.
#include "scene/outline_font_file.h"

#include "platform/report.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static const char fontFileMagic[8] = {'F', 'L', 'F', 'O', 'N', 'T', '1', '\n'};
static const int fontFileMaxCalls = 8 * 1024 * 1024;

static bool PutBytes(FILE* file, const void* bytes, size_t size) {
    return std::fwrite(bytes, 1, size, file) == size;
}

static bool PutWord(FILE* file, uint32_t word) {
    const uint8_t bytes[4] = {uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16),
                              uint8_t(word >> 24)};
    return PutBytes(file, bytes, 4);
}

static bool PutFloat(FILE* file, double value) {
    const float single = static_cast<float>(value);
    uint32_t word;
    std::memcpy(&word, &single, 4);
    return PutWord(file, word);
}

static bool PutDouble(FILE* file, double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    return PutWord(file, uint32_t(bits)) && PutWord(file, uint32_t(bits >> 32));
}

// Writes the recording into file; false when a write fails.
static bool WriteRecording(FILE* file, const FontRecording& recording) {
    bool written = PutBytes(file, fontFileMagic, sizeof fontFileMagic);
    for (const RecordedGlyph& recorded : recording.glyphs) {
        const uint8_t present = recorded.present ? 1 : 0;
        written = written && PutBytes(file, &present, 1) &&
                  PutDouble(file, recorded.present ? recorded.advance : 0.0) &&
                  PutWord(file, static_cast<uint32_t>(recorded.callCount));
    }
    for (int i = 0; written && i < recording.callCount; ++i) {
        const FontCall& call = recording.calls[i];
        const uint8_t kind = call.kind;
        written = PutBytes(file, &kind, 1);
        if (call.kind == fontBegin) {
            const uint8_t primitive = static_cast<uint8_t>(call.primitive);
            written = written && PutBytes(file, &primitive, 1);
        } else if (call.kind == fontNormal || call.kind == fontVertex) {
            written = written && PutFloat(file, call.xyz[0]) && PutFloat(file, call.xyz[1]) &&
                      PutFloat(file, call.xyz[2]);
        }
    }
    return written;
}

// Reads from bytes[at..size): false once the data runs out.
struct FontFileReader {
    const uint8_t* bytes;
    size_t size;
    size_t at;
};

static bool TakeBytes(FontFileReader* reader, void* out, size_t count) {
    if (reader->size - reader->at < count)
        return false;
    std::memcpy(out, reader->bytes + reader->at, count);
    reader->at += count;
    return true;
}

static bool TakeWord(FontFileReader* reader, uint32_t* word) {
    uint8_t b[4];
    if (!TakeBytes(reader, b, 4))
        return false;
    *word = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    return true;
}

static bool TakeFloat(FontFileReader* reader, GLdouble* value) {
    uint32_t word;
    if (!TakeWord(reader, &word))
        return false;
    float single;
    std::memcpy(&single, &word, 4);
    *value = single;
    return std::isfinite(single);
}

static bool TakeDouble(FontFileReader* reader, double* value) {
    uint32_t low, high;
    if (!TakeWord(reader, &low) || !TakeWord(reader, &high))
        return false;
    const uint64_t bits = uint64_t(high) << 32 | low;
    std::memcpy(value, &bits, 8);
    return std::isfinite(*value);
}

static bool IsRecordedPrimitive(uint8_t primitive) {
    return primitive == GL_TRIANGLES || primitive == GL_TRIANGLE_STRIP ||
           primitive == GL_TRIANGLE_FAN || primitive == GL_QUADS;
}

// Takes the calls of one glyph into calls[0..callCount); false when they are not whole or a
// begin is left without its end.
static bool ReadGlyphCalls(FontFileReader* reader, FontCall* calls, int callCount) {
    bool open = false;
    for (int i = 0; i < callCount; ++i) {
        FontCall& call = calls[i];
        uint8_t kind, primitive = 0;
        call = {};
        if (!TakeBytes(reader, &kind, 1))
            return false;
        if (kind == fontBegin) {
            if (open || !TakeBytes(reader, &primitive, 1) || !IsRecordedPrimitive(primitive))
                return false;
            open = true;
        } else if (kind == fontNormal || kind == fontVertex) {
            if (!TakeFloat(reader, &call.xyz[0]) || !TakeFloat(reader, &call.xyz[1]) ||
                !TakeFloat(reader, &call.xyz[2]) || (kind == fontVertex && !open))
                return false;
        } else if (kind == fontEnd) {
            if (!open)
                return false;
            open = false;
        } else {
            return false;
        }
        call.kind = static_cast<FontCallKind>(kind);
        call.primitive = primitive;
    }
    return !open;
}

// Fills the recording from a font file's bytes; false when they are not such a file (what it
// holds then is for the caller to free).
static bool ReadRecording(const uint8_t* bytes, size_t size, FontRecording* recording) {
    FontFileReader reader = {bytes, size, 0};
    char magic[sizeof fontFileMagic];
    if (!TakeBytes(&reader, magic, sizeof magic) ||
        std::memcmp(magic, fontFileMagic, sizeof magic) != 0)
        return false;
    long total = 0;
    for (RecordedGlyph& recorded : recording->glyphs) {
        uint8_t present;
        uint32_t callCount;
        if (!TakeBytes(&reader, &present, 1) || present > 1 ||
            !TakeDouble(&reader, &recorded.advance) || !TakeWord(&reader, &callCount) ||
            callCount > static_cast<uint32_t>(fontFileMaxCalls))
            return false;
        recorded.present = present == 1;
        recorded.firstCall = static_cast<int>(total);
        recorded.callCount = static_cast<int>(callCount);
        total += callCount;
        if (total > fontFileMaxCalls)
            return false;
    }
    // Each call takes a byte at least: a count the rest of the file cannot hold costs no memory.
    if (static_cast<size_t>(total) > reader.size - reader.at)
        return false;
    recording->calls = static_cast<FontCall*>(std::malloc(sizeof(FontCall) * (total ? total : 1)));
    if (!recording->calls)
        return false;
    recording->callCount = static_cast<int>(total);
    for (const RecordedGlyph& recorded : recording->glyphs)
        if (!ReadGlyphCalls(&reader, recording->calls + recorded.firstCall, recorded.callCount))
            return false;
    return reader.at == reader.size;
}

bool WriteFontFile(const char* path, const FontRecording& recording) {
    FILE* file = std::fopen(path, "wb");
    bool written = false;
    if (file) {
        written = WriteRecording(file, recording);
        written = std::fclose(file) == 0 && written;
    }
    if (!written)
        Report("cannot write %s: %s", path, strerror(errno));
    return written;
}

bool ReadFontFile(const char* path, FontRecording* recording) {
    *recording = {};
    FILE* file = std::fopen(path, "rb");
    if (!file) {
        Report("cannot load %s: %s", path, strerror(errno));
        return false;
    }
    uint8_t* bytes = nullptr;
    size_t size = 0;
    bool read = std::fseek(file, 0, SEEK_END) == 0;
    const long length = read ? std::ftell(file) : -1;
    read = length >= 0 && length <= 64L * 1024 * 1024 && std::fseek(file, 0, SEEK_SET) == 0;
    if (read) {
        size = static_cast<size_t>(length);
        bytes = static_cast<uint8_t*>(std::malloc(size ? size : 1));
        read = bytes && std::fread(bytes, 1, size, file) == size;
    }
    std::fclose(file);
    const bool understood = read && ReadRecording(bytes, size, recording);
    std::free(bytes);
    if (!understood) {
        Report("cannot load %s: %s", path, read ? "not a font file of this program" : "unreadable");
        std::free(recording->calls);
        *recording = {};
    }
    return understood;
}
