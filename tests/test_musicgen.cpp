// The generated music file in data/: an MPEG-1 Layer III stream at 44100 Hz in stereo whose info
// tag trims the decoded sound to exactly one loop, and the same bytes on every generation.
#include "tools/musicgen/music_loop.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::vector<unsigned char> ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

size_t Find(const std::vector<unsigned char>& data, const char* text, size_t limit) {
    const size_t size = std::strlen(text);
    for (size_t i = 0; i + size <= std::min(limit, data.size()); i++)
        if (std::memcmp(&data[i], text, size) == 0)
            return i;
    return std::string::npos;
}

uint32_t BigEndian32(const unsigned char* p) {
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

TEST(MusicFile, InfoTagTrimsTheStreamToOneLoop) {
    const std::vector<unsigned char> mp3 = ReadFile("data/namaste.mp3");
    ASSERT_GT(mp3.size(), 4096u);
    // First frame header: sync, MPEG-1, Layer III; 44100 Hz; not mono.
    EXPECT_EQ(mp3[0], 0xFF);
    EXPECT_EQ(mp3[1] & 0xFE, 0xFA);
    EXPECT_EQ((mp3[2] >> 2) & 3, 0);
    EXPECT_NE(mp3[3] >> 6, 3);

    // The first frame carries the frame count and LAME's encoder delay and padding.
    const size_t xing = Find(mp3, "Xing", 64);
    ASSERT_NE(xing, std::string::npos);
    const uint32_t flags = BigEndian32(&mp3[xing + 4]);
    ASSERT_TRUE(flags & 1);
    const uint32_t frames = BigEndian32(&mp3[xing + 8]);
    const size_t lame = Find(mp3, "LAME", 1024);
    ASSERT_NE(lame, std::string::npos);
    const unsigned char* trim = &mp3[lame + 21];
    const int delay = trim[0] << 4 | trim[1] >> 4;
    const int padding = (trim[1] & 0x0F) << 8 | trim[2];
    EXPECT_EQ((long)frames * 1152 - delay - padding, (long)MUSIC_LOOP_FRAMES)
        << frames << " frames, delay " << delay << ", padding " << padding;
    // The lead-in and lead-out (one frame each) are trimmed along with the encoder's own delay.
    EXPECT_GE(delay, 1152 + 576);
    EXPECT_GE(padding, 1152);

    // The tag's checksum (CRC-16, reflected 0x8005) covers everything before it.
    uint16_t crc = 0;
    for (size_t i = 0; i < lame + 34; i++) {
        crc ^= mp3[i];
        for (int bit = 0; bit < 8; bit++)
            crc = (crc & 1) ? (uint16_t)((crc >> 1) ^ 0xA001) : (uint16_t)(crc >> 1);
    }
    EXPECT_EQ(crc, mp3[lame + 34] << 8 | mp3[lame + 35]);
}

TEST(MusicFile, GenerationGivesTheSameBytes) {
    const std::string again = testing::TempDir() + "namaste_" + std::to_string(getpid()) + ".mp3";
    const std::string command = std::string(MUSICGEN) + " " + again + " > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::vector<unsigned char> built = ReadFile("data/namaste.mp3");
    const std::vector<unsigned char> fresh = ReadFile(again);
    std::remove(again.c_str());
    EXPECT_FALSE(built.empty());
    EXPECT_TRUE(built == fresh);
}

} // namespace
