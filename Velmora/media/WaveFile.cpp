// RIFF/WAVE reading and writing, and the sound folder.
#include "Velmora/media/WaveFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "Velmora/media/Registry.h"
#include "platform/Paths.h"

using namespace platform;

namespace {

// Reads and writes RIFF/WAVE files through the media-file layer and turns sound names into paths.
// Reading goes OpenWaveFile, StartWaveDataRead, ReadWaveData as often as needed, CloseWaveFile;
// writing goes CreateWaveFile, StartWaveDataWrite, WriteWaveData, CloseWaveWriteFile. WaveReader
// and WaveWriter carry the open file and the chunk positions from one step to the next, and a null
// file pointer in them means closed. LoadWaveFile and SaveWaveFile run a whole sequence in one
// call. Outside those structs the only lasting state is the cached sound folder, guarded by a
// mutex.
std::mutex g_folderLock;
// Empty until the first ResolveSoundPath after start or reset; touched only with g_folderLock
// held.
std::optional<std::string> g_soundFolder;

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// The top byte is widened to unsigned before its shift, since a value of 0x80 or more shifted by
// 24 would reach the sign bit of an int.
uint32_t U32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
void Put16(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v)
{
    // Put16 keeps only the low 16 bits, so the low half goes first: 0x12345678 is stored as 78 56
    // 34 12.
    Put16(p, v);
    Put16(p + 2, v >> 16);
}

// An IMA ADPCM format the decoder can take: 1 or 2 channels, 4 bits, blocks past the headers.
bool ImaFormatGood(const WaveFormat& f)
{
    // Each channel needs 4 bytes of block header, and an align of exactly that passes: stereo
    // takes 8 but not 6.
    return f.channels >= 1 && f.channels <= 2 && f.bitsPerSample == 4 && f.blockAlign >= 4u * f.channels;
}

// Clearing the pointer after the close keeps a later CloseWaveFile from closing the file twice and
// makes the read calls refuse the reader.
void Fail(WaveReader* reader)
{
    if (reader->file)
        MediaClose(reader->file);
    reader->file = nullptr;
}

} // namespace

std::optional<std::string> ResolveSoundPath(const char* name)
{
    if (!name)
        return std::nullopt;
    std::string folder;
    {
        std::lock_guard<std::mutex> guard(g_folderLock);
        if (!g_soundFolder) {
            RegistryKey key = nullptr;
            std::optional<std::string> setting;
            if (OpenProductKey(&key, kHiveLocalMachine, false)) {
                setting = ReadRegistryString(key, "sfxInstallPath");
                CloseRegistryKey(key);
            }
            // An empty setting counts as none. The default is cached too, so a setting stored
            // later is not seen until ResetSoundFolder.
            g_soundFolder = setting && !setting->empty() ? *setting : std::string("Sfx");
        }
        // Copied under the lock, so the join below works on a private string even if another
        // thread resets the folder.
        folder = *g_soundFolder;
    }
    return JoinPathUnlessAbsolute(folder, name);
}

void ResetSoundFolder()
{
    std::lock_guard<std::mutex> guard(g_folderLock);
    g_soundFolder.reset();
}

// Goes by opening the file, so one with a bad header or format counts as missing; the data chunk
// is not looked for.
bool WaveFileExists(const char* name)
{
    const std::optional<std::string> path = ResolveSoundPath(name);
    if (!path)
        return false;
    WaveReader reader;
    if (OpenWaveFile(path->c_str(), &reader) != 0)
        return false;
    CloseWaveFile(&reader);
    return true;
}

// On success the file stands after the "fmt " chunk and riff is kept for the later searches. On
// failure the file is closed already. The reader is reset first without a close, so one still open
// must be closed by the caller beforehand.
uint32_t OpenWaveFile(const char* path, WaveReader* reader)
{
    if (!reader)
        return kWaveCannotOpen;
    *reader = WaveReader();
    reader->file = MediaOpen(path, nullptr, kMediaRead | kMediaAllocBuffer);
    if (!reader->file)
        return kWaveCannotOpen;
    if (MediaDescend(reader->file, &reader->riff, nullptr, 0) != 0 || reader->riff.id != MakeFourCC('R', 'I', 'F', 'F') ||
        reader->riff.formType != MakeFourCC('W', 'A', 'V', 'E')) {
        Fail(reader);
        return kWaveBadFormat;
    }
    MediaChunk fmt;
    fmt.id = MakeFourCC('f', 'm', 't', ' ');
    // The fixed fields read below take 16 bytes, so a shorter chunk is refused before the read
    // could run into the next one.
    if (MediaDescend(reader->file, &fmt, &reader->riff, kMediaFindChunk) != 0 || fmt.size < 16) {
        Fail(reader);
        return kWaveBadFormat;
    }
    uint8_t head[16];
    if (MediaRead(reader->file, head, 16) != 16) {
        Fail(reader);
        return kWaveCannotRead;
    }
    WaveFormat& f = reader->format;
    f.formatTag = U16(head);
    f.channels = U16(head + 2);
    f.samplesPerSec = U32(head + 4);
    f.avgBytesPerSec = U32(head + 8);
    f.blockAlign = U16(head + 12);
    f.bitsPerSample = U16(head + 14);
    // PCM ends after the 16 bytes; other tags go on with a 16-bit count and that many extra bytes.
    if (f.formatTag != kWaveFormatPcm) {
        uint8_t extraSize[2];
        if (MediaRead(reader->file, extraSize, 2) != 2) {
            Fail(reader);
            return kWaveCannotRead;
        }
        // The extra bytes must lie inside the "fmt " chunk.
        const uint32_t n = U16(extraSize);
        // The 16 fixed bytes and the count take 18, so a 20-byte chunk has room for 2: a count of
        // 2 passes, a count of 40 is refused.
        const uint32_t room = fmt.size >= 18 ? fmt.size - 18 : 0;
        if (n > room) {
            Fail(reader);
            return kWaveBadFormat;
        }
        f.extra.resize(n);
        if (n && MediaRead(reader->file, f.extra.data(), n) != n) {
            Fail(reader);
            return kWaveBadFormat;
        }
    }
    if (f.formatTag == kWaveFormatImaAdpcm && !ImaFormatGood(f)) {
        Fail(reader);
        return kWaveBadFormat;
    }
    if (MediaAscend(reader->file, &fmt, 0) != 0) {
        Fail(reader);
        return kWaveCannotRead;
    }
    return 0;
}

// Searches from the start of the RIFF body each time, so it can be called again to read the data
// from its beginning.
uint32_t StartWaveDataRead(WaveReader* reader)
{
    if (!reader || !reader->file)
        return kWaveCannotRead;
    // The 4 bytes skipped are the form type; the first chunk header follows it.
    if (MediaSeek(reader->file, reader->riff.dataOffset + 4, SEEK_SET) < 0)
        return kWaveCannotRead;
    reader->data = MediaChunk();
    reader->data.id = MakeFourCC('d', 'a', 't', 'a');
    if (const uint32_t code = MediaDescend(reader->file, &reader->data, &reader->riff, kMediaFindChunk))
        return code;
    reader->left = reader->data.size;
    return 0;
}

// Copies straight out of the media layer's buffer. Asking for more than is left is no error: the
// count is cut down, and at the end of the data the result is 0 with zero bytes read, which
// callers use to stop.
uint32_t ReadWaveData(WaveReader* reader, uint32_t count, uint8_t* buffer, uint32_t* bytesRead)
{
    if (bytesRead)
        *bytesRead = 0;
    if (!reader || !reader->file || (!buffer && count))
        return kWaveCannotRead;
    const uint32_t wanted = std::min(count, reader->left);
    MediaInfo info;
    if (const uint32_t code = MediaGetInfo(reader->file, &info))
        return code;
    for (uint32_t done = 0; done < wanted;) {
        if (info.next >= info.endRead) {
            if (const uint32_t code = MediaAdvance(reader->file, &info, false))
                return code;
            // Still nothing after an advance means that the file ended before the size in the data
            // chunk was reached.
            if (info.next >= info.endRead) {
                MediaSetInfo(reader->file, &info);
                return kWaveDataShort;
            }
        }
        // What the buffer holds goes in one copy.
        const uint32_t n = static_cast<uint32_t>(std::min<int64_t>(wanted - done, info.endRead - info.next));
        std::memcpy(buffer + done, info.next, n);
        info.next += n;
        done += n;
        // Kept in step with each piece, as is bytesRead, so both are right even when a later
        // advance fails.
        reader->left -= n;
        if (bytesRead)
            *bytesRead = done;
    }
    return MediaSetInfo(reader->file, &info);
}

// May be called twice or after a failed open. The format goes back to its defaults, so copy it
// before closing, as LoadWaveFile does.
void CloseWaveFile(WaveReader* reader)
{
    if (!reader)
        return;
    if (reader->file)
        MediaClose(reader->file);
    reader->file = nullptr;
    reader->format = WaveFormat();
}

uint32_t LoadWaveFile(const char* path, std::vector<uint8_t>* data, WaveFormat* format)
{
    WaveReader reader;
    // No close is needed here, because OpenWaveFile closes the file when it fails.
    if (const uint32_t code = OpenWaveFile(path, &reader))
        return code;
    uint32_t code = StartWaveDataRead(&reader);
    // A size beyond the file fails before anything is allocated.
    const int64_t fileSize = code ? -1 : MediaSeek(reader.file, 0, SEEK_END);
    // The sum is taken in 64 bits, as offset plus a size near 4 GB would wrap in 32.
    if (!code && (fileSize < 0 || reader.data.dataOffset + int64_t(reader.data.size) > fileSize))
        code = kWaveDataShort;
    // Measuring the size left the position at the file's end, so it goes back to the first data
    // byte.
    if (!code && MediaSeek(reader.file, reader.data.dataOffset, SEEK_SET) < 0)
        code = kWaveCannotRead;
    std::vector<uint8_t> bytes;
    if (!code) {
        bytes.resize(reader.data.size);
        uint32_t got = 0;
        // The count equals what is left, so a result of 0 means that every byte arrived and got
        // needs no check.
        code = ReadWaveData(&reader, reader.data.size, bytes.data(), &got);
    }
    if (!code) {
        if (data)
            *data = std::move(bytes);
        if (format)
            *format = reader.format;
    }
    CloseWaveFile(&reader);
    return code;
}

uint32_t CreateWaveFile(const char* path, const WaveFormat& format, WaveWriter* writer)
{
    if (!writer)
        return kWaveCannotWrite;
    *writer = WaveWriter();
    writer->file = MediaOpen(path, nullptr, kMediaReadWrite | kMediaCreate | kMediaAllocBuffer);
    if (!writer->file)
        return kWaveCannotWrite;
    const bool pcm = format.formatTag == kWaveFormatPcm;
    // The count of extra bytes is stored in 16 bits; a larger one would be cut and no longer match
    // the bytes after it.
    if (!pcm && format.extra.size() > 0xFFFF) {
        MediaClose(writer->file);
        writer->file = nullptr;
        return kWaveCannotWrite;
    }
    std::vector<uint8_t> fmt(pcm ? 16 : 18 + format.extra.size());
    Put16(&fmt[0], format.formatTag);
    Put16(&fmt[2], format.channels);
    Put32(&fmt[4], format.samplesPerSec);
    Put32(&fmt[8], format.avgBytesPerSec);
    Put16(&fmt[12], format.blockAlign);
    Put16(&fmt[14], format.bitsPerSample);
    if (!pcm) {
        Put16(&fmt[16], static_cast<uint32_t>(format.extra.size()));
        std::copy(format.extra.begin(), format.extra.end(), fmt.begin() + 18);
    }
    MediaChunk fmtChunk;
    fmtChunk.id = MakeFourCC('f', 'm', 't', ' ');
    writer->riff.formType = MakeFourCC('W', 'A', 'V', 'E');
    writer->fact.id = MakeFourCC('f', 'a', 'c', 't');
    uint8_t unknown[4];
    Put32(unknown, 0xFFFFFFFFu);
    // Stops at the first step that fails. The "fact" chunk is written with a placeholder because
    // the sample count comes only at the close; its place and its 4-byte size are then fixed.
    const bool good = MediaCreateChunk(writer->file, &writer->riff, kMediaCreateRiff) == 0 && MediaCreateChunk(writer->file, &fmtChunk, 0) == 0 &&
                      MediaWrite(writer->file, fmt.data(), static_cast<int64_t>(fmt.size())) == static_cast<int64_t>(fmt.size()) &&
                      MediaAscend(writer->file, &fmtChunk, 0) == 0 && MediaCreateChunk(writer->file, &writer->fact, 0) == 0 &&
                      MediaWrite(writer->file, unknown, 4) == 4 && MediaAscend(writer->file, &writer->fact, 0) == 0;
    if (!good) {
        MediaClose(writer->file);
        writer->file = nullptr;
        return kWaveCannotWrite;
    }
    return 0;
}

// The data chunk stays open until CloseWaveWriteFile, so other chunks must be written before this
// call.
uint32_t StartWaveDataWrite(WaveWriter* writer)
{
    if (!writer || !writer->file)
        return kWaveCannotWrite;
    writer->data = MediaChunk();
    writer->data.id = MakeFourCC('d', 'a', 't', 'a');
    return MediaCreateChunk(writer->file, &writer->data, 0) == 0 ? 0 : kWaveCannotWrite;
}

uint32_t WriteWaveData(WaveWriter* writer, uint32_t count, const uint8_t* data, uint32_t* bytesWritten)
{
    if (bytesWritten)
        *bytesWritten = 0;
    if (!writer || !writer->file || (!data && count))
        return kWaveCannotWrite;
    MediaInfo info;
    if (const uint32_t code = MediaGetInfo(writer->file, &info))
        return code;
    for (uint32_t done = 0; done < count;) {
        if (info.next >= info.endWrite) {
            if (const uint32_t code = MediaAdvance(writer->file, &info, true))
                return code;
            if (info.next >= info.endWrite)
                return kWaveCannotWrite;
        }
        const uint32_t n = static_cast<uint32_t>(std::min<int64_t>(count - done, info.endWrite - info.next));
        std::memcpy(info.next, data + done, n);
        info.next += n;
        // Tells the media layer that the buffer was changed and has to be written out.
        info.flags |= kMediaDirty;
        done += n;
        if (bytesWritten)
            *bytesWritten = done;
    }
    return MediaSetInfo(writer->file, &info);
}

uint32_t CloseWaveWriteFile(WaveWriter* writer, uint32_t sampleCount)
{
    if (!writer || !writer->file)
        return kWaveCannotWrite;
    uint8_t count[4];
    Put32(count, sampleCount);
    // The inner chunk is closed before the RIFF chunk around it; only then does the position jump
    // back to overwrite the "fact" placeholder.
    bool good = MediaAscend(writer->file, &writer->data, 0) == 0 && MediaAscend(writer->file, &writer->riff, 0) == 0 &&
                MediaSeek(writer->file, writer->fact.dataOffset, SEEK_SET) == writer->fact.dataOffset && MediaWrite(writer->file, count, 4) == 4;
    // MediaClose stands first in the test so that it runs even after an earlier failure.
    good = MediaClose(writer->file) == 0 && good;
    writer->file = nullptr;
    return good ? 0 : kWaveCannotWrite;
}

uint32_t SaveWaveFile(const char* path, uint32_t byteCount, uint32_t sampleCount, const WaveFormat& format, const uint8_t* data)
{
    WaveWriter writer;
    uint32_t code = CreateWaveFile(path, format, &writer);
    if (code)
        return code;
    uint32_t written = 0;
    code = StartWaveDataWrite(&writer);
    if (!code)
        code = WriteWaveData(&writer, byteCount, data, &written);
    // Closes after a failed write too, to release the file; the first error is the one reported.
    const uint32_t closed = CloseWaveWriteFile(&writer, sampleCount);
    return code ? code : closed;
}

uint32_t CopyExtraWaveChunks(WaveReader* reader, WaveWriter* writer)
{
    if (!reader || !reader->file || !writer || !writer->file)
        return kWaveCannotRead;
    // The walk covers the whole RIFF body, so chunks before and after the data are found. It moves
    // the read position; call StartWaveDataRead afterwards to read samples.
    if (MediaSeek(reader->file, reader->riff.dataOffset + 4, SEEK_SET) < 0)
        return kWaveCannotRead;
    const int64_t fileSize = MediaSeek(reader->file, 0, SEEK_END);
    MediaSeek(reader->file, reader->riff.dataOffset + 4, SEEK_SET);
    for (;;) {
        MediaChunk chunk;
        if (MediaDescend(reader->file, &chunk, &reader->riff, 0) != 0)
            return 0; // no more chunks
        if (chunk.id == MakeFourCC('D', 'I', 'S', 'P') || chunk.id == MakeFourCC('p', 'l', 's', 't')) {
            // A size beyond the file is not copied at all.
            if (chunk.dataOffset + int64_t(chunk.size) > fileSize)
                return kWaveDataShort;
            std::vector<uint8_t> bytes(chunk.size);
            if (chunk.size && MediaRead(reader->file, bytes.data(), chunk.size) != int64_t(chunk.size))
                return kWaveCannotRead;
            MediaChunk copy;
            copy.id = chunk.id;
            if (MediaCreateChunk(writer->file, &copy, 0) != 0 ||
                (chunk.size && MediaWrite(writer->file, bytes.data(), chunk.size) != int64_t(chunk.size)) || MediaAscend(writer->file, &copy, 0) != 0)
                return kWaveCannotWrite;
        }
        if (MediaAscend(reader->file, &chunk, 0) != 0)
            return 0;
    }
}
