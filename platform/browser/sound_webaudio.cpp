// Sound in the browser: Web Audio. The page (sys_emscripten.cpp) starts its audio context at the
// mixing rate when the viewer answers a box, the gesture the browser waits for; the music is
// decoded by the browser (decodeAudioData) and played by a looping buffer source. Where the
// context does not run once the music plays, the page says why on its note line until it does:
// "Tap or press a key for sound" while no gesture has asked for it (WebKit does not count
// Escape, the answer No, as one), and starts it at the next gesture; the sound device missing
// when a gesture asked and it still does not run.
#include "platform/sound.h"

#include "platform/report.h"

#include <emscripten.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Why the last load failed; the sound itself lives on the page (Module.frostlumeAudio).
static struct { char failureReason[160]; } sound = {""};
static const int webAudioVersion = 1000000; // one version of the interface: the browser's

int GetSoundVersion() {
    return webAudioVersion;
}

int GetLowestSoundVersion() {
    return webAudioVersion;
}

// The page's audio context, made now by the page when no answer made it; 1 when there is one.
EM_ASYNC_JS(int, AudioStart, (), {
    // A page that has had no gesture keeps the context suspended until it has one: no wait.
    if (Module.frostlumeHost)
        Module.frostlumeHost.startAudio(null);
    const audio = Module.frostlumeAudio;
    return audio && audio.state != 'closed' ? 1 : 0;
});

bool StartSoundSystem() {
    if (AudioStart() == 1)
        return true;
    snprintf(sound.failureReason, sizeof sound.failureReason, "%s",
             "the browser's audio context did not start");
    return false;
}

void PrefetchSoundSample(const char*) {}

bool SoundPrefetchFinished() {
    return true;
}

// Decodes the file's bytes into the sample the next play uses, at most maxSeconds of it:
// 1, 2 when it was longer and cut, 0 when the browser cannot decode them.
EM_ASYNC_JS(int, AudioDecode, (const uint8_t* bytes, size_t size, int maxSeconds), {
    const audio = Module.frostlumeAudio;
    if (!audio)
        return 0;
    let sample;
    try {
        sample = await audio.decodeAudioData(HEAPU8.slice(bytes, bytes + size).buffer);
    } catch (failure) {
        return 0;
    }
    const most = maxSeconds * sample.sampleRate;
    if (sample.length > most) {
        const cut = audio.createBuffer(sample.numberOfChannels, most, sample.sampleRate);
        for (let c = 0; c < sample.numberOfChannels; c++)
            cut.copyToChannel(sample.getChannelData(c).subarray(0, most), c);
        Module.frostlumeSample = cut;
        return 2;
    }
    Module.frostlumeSample = sample;
    return 1;
});

bool LoadSoundSample(const char* path) {
    FILE* file = fopen(path, "rb");
    if (!file) {
        snprintf(sound.failureReason, sizeof sound.failureReason, "%s", strerror(errno));
        return false;
    }
    bool loaded = false;
    if (fseek(file, 0, SEEK_END) == 0) {
        const long length = ftell(file);
        uint8_t* bytes = length > 0 ? static_cast<uint8_t*>(malloc(length)) : nullptr;
        if (bytes && fseek(file, 0, SEEK_SET) == 0 &&
            fread(bytes, 1, static_cast<size_t>(length), file) == static_cast<size_t>(length)) {
            const int decoded = AudioDecode(bytes, static_cast<size_t>(length), soundMaxSeconds);
            loaded = decoded != 0;
            if (decoded == 2)
                Report("%s is longer than %d minutes: only its first %d minutes play", path,
                       soundMaxSeconds / 60, soundMaxSeconds / 60);
        }
        snprintf(sound.failureReason, sizeof sound.failureReason, "%s",
                 bytes ? "the browser cannot decode it" : "cannot read it");
        free(bytes);
    } else {
        snprintf(sound.failureReason, sizeof sound.failureReason, "cannot read it");
    }
    fclose(file);
    return loaded;
}

// Decoding ahead for a film is the desktop's: the browser only plays.
int16_t* TakeDecodedSound(const char*, size_t* frames) {
    *frames = 0;
    return nullptr;
}

void FreeDecodedSound(int16_t* samples) {
    free(samples);
}

const char* SoundFailureReason() {
    return sound.failureReason;
}

EM_JS(void, AudioPlayLooping, (), {
    const audio = Module.frostlumeAudio;
    const sample = Module.frostlumeSample;
    if (!audio || !sample)
        return;
    const source = audio.createBufferSource();
    source.buffer = sample;
    source.loop = true;
    source.connect(audio.destination);
    source.start();
    Module.frostlumeSource = source;
});

// Watches the context from the music's start until it runs, and says on the page why it does
// not: tapText until a gesture asks for sound (each one resumes it), silentText when one asked
// more than soundGraceMs ago. A page hidden meanwhile holds the sound itself: no word then.
EM_JS(void, AudioWatch, (), {
    const audio = Module.frostlumeAudio;
    const host = Module.frostlumeHost;
    if (!audio || !host || !Module.frostlumeSource)
        return;
    const tapText = 'Tap or press a key for sound';
    const silentText = 'No sound: this browser found no sound device';
    const soundGraceMs = 3000;
    const gestures = [ 'keydown', 'mousedown', 'pointerdown', 'pointerup', 'touchend', 'click' ];
    const watch = {timer : 0};
    function stop() {
        gestures.forEach(function(kind) { window.removeEventListener(kind, onGesture, true); });
        audio.removeEventListener('statechange', look);
        clearTimeout(watch.timer);
        host.showNote("", true);
        Module.frostlumeSoundWatch = null;
    }
    function look() {
        clearTimeout(watch.timer);
        if (audio.state != 'suspended') { // running, or closed at the ending
            stop();
            return;
        }
        if (host.soundHeld || document.hidden)
            return;
        const waited = host.soundAskedAt < 0 ? -1 : performance.now() - host.soundAskedAt;
        if (waited < 0) {
            host.showNote(tapText, true);
        } else if (waited >= soundGraceMs) {
            host.showNote(silentText, true);
        } else {
            watch.timer = setTimeout(look, soundGraceMs - waited);
        }
    }
    function onGesture(event) {
        if (!host.isGesture(event))
            return;
        host.startAudio(event);
        look();
    }
    gestures.forEach(function(kind) { window.addEventListener(kind, onGesture, true); });
    audio.addEventListener('statechange', look);
    Module.frostlumeSoundWatch = {stop : stop};
    look();
});

void PlaySoundSampleLooping(int) {
    AudioPlayLooping();
    AudioWatch();
}

EM_JS(void, AudioStop, (), {
    if (Module.frostlumeSoundWatch)
        Module.frostlumeSoundWatch.stop();
    if (Module.frostlumeSource) {
        Module.frostlumeSource.stop();
        Module.frostlumeSource.disconnect();
    }
    Module.frostlumeSource = null;
    Module.frostlumeSample = null;
    if (Module.frostlumeAudio)
        Module.frostlumeAudio.close().catch(function(){});
});

void StopSoundSystem() {
    AudioStop();
}
