// The media-file layer: handles over I/O procedures, the buffer, seeks and RIFF chunks.
#include "platform/MediaFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/FileIO.h"
#include "platform/Paths.h"

namespace platform {

// Carries reads, writes and seeks on a handle to storage as messages to an I/O procedure: FileProc
// for plain files, an installed one for compound names. MediaOpen picks the procedure from the
// name, and later calls use the pointer kept in the handle. With a buffer, the logical position is
// bufferOffset plus how far next stands into the buffer, while diskOffset is only where the
// procedure stands. Reading and writing share that buffer, so a dirty one is written out before it
// moves to another offset. The chunk calls are built on these reads, writes and seeks.
struct MediaFile {
    MediaInfo info;
    std::vector<uint8_t> storage;
    bool hasBuffer = false;
};

namespace {

constexpr int64_t kDefaultBuffer = 8192;
constexpr uint32_t kAggCode = MakeFourCC('A', 'G', 'G', ' ');

// Never destroyed: procedures are removed by exit handlers too.
std::mutex& ProcLock()
{
    static auto* lock = new std::mutex();
    return *lock;
}

std::map<uint32_t, MediaIoProc>& Procs()
{
    static auto* procs = new std::map<uint32_t, MediaIoProc>();
    return *procs;
}

// Plain files through POSIX descriptors, kept in values[0].
intptr_t FileProc(MediaInfo* info, uint32_t message, intptr_t p1, intptr_t p2)
{
    const int fd = static_cast<int>(info->values[0]);
    switch (message) {
    case kMediaMsgOpen: {
        const char* name = reinterpret_cast<const char*>(p1);
        const uint32_t access = info->flags & kMediaAccessMask;
        int mode = access == kMediaWrite ? O_WRONLY : access == kMediaReadWrite ? O_RDWR : O_RDONLY;
        std::string path;
        if (info->flags & kMediaCreate) {
            mode |= O_CREAT | O_TRUNC;
            path = ResolvePathForWrite(name);
        } else {
            auto resolved = ResolvePath(name);
            if (!resolved)
                return kMediaErrFileNotFound;
            path = *resolved;
        }
        // Only a writable regular file is written: the superuser passes open()'s check even for a
        // read-only file, and a device would be truncated.
        if (access != kMediaRead && ::access(path.c_str(), F_OK) == 0 && !IsWritableFile(path))
            return kMediaErrCannotOpen;
        // Without blocking: opening a pipe waits for its other end, before the kind is known.
        const int opened = ::open(path.c_str(), mode | O_CLOEXEC | O_NONBLOCK, 0644);
        if (opened < 0)
            return errno == ENOENT ? kMediaErrFileNotFound : kMediaErrCannotOpen;
        struct stat st {};
        // The kind is checked on the descriptor, not the path, so the answer is about the very
        // file that was opened. A failure closes it here, because MediaOpen sends no close message
        // after a failed open.
        if (::fstat(opened, &st) != 0 || !S_ISREG(st.st_mode) || ::fcntl(opened, F_SETFL, ::fcntl(opened, F_GETFL) & ~O_NONBLOCK) != 0) {
            ::close(opened);
            return kMediaErrCannotOpen;
        }
        info->values[0] = opened;
        info->diskOffset = 0;
        return 0;
    }
    case kMediaMsgClose: ::close(fd); return 0;
    case kMediaMsgRead: {
        // pread works at diskOffset and leaves the descriptor's own position alone, so diskOffset
        // is the only position to keep right. It moves by the bytes really read, which may be
        // fewer than asked.
        const ssize_t n = ::pread(fd, reinterpret_cast<void*>(p1), static_cast<size_t>(p2), info->diskOffset);
        if (n < 0)
            return -1;
        info->diskOffset += n;
        return n;
    }
    case kMediaMsgWrite:
    case kMediaMsgWriteFlush: {
        const ssize_t n = ::pwrite(fd, reinterpret_cast<const void*>(p1), static_cast<size_t>(p2), info->diskOffset);
        if (n < 0)
            return -1;
        info->diskOffset += n;
        return n;
    }
    // Seeking is arithmetic on diskOffset; the descriptor is asked only for the file size. In a
    // 100-byte file, -10 from SEEK_END gives 90. Targets past the end are accepted; one below 0
    // leaves diskOffset unchanged.
    case kMediaMsgSeek: {
        int64_t base = 0;
        if (p2 == SEEK_CUR) {
            base = info->diskOffset;
        } else if (p2 == SEEK_END) {
            struct stat st {};
            if (::fstat(fd, &st) != 0)
                return -1;
            base = st.st_size;
        } else if (p2 != SEEK_SET) {
            return -1;
        }
        const int64_t to = base + p1;
        if (to < 0)
            return -1;
        info->diskOffset = to;
        return static_cast<intptr_t>(to);
    }
    case kMediaMsgRename: {
        auto from = ResolvePath(reinterpret_cast<const char*>(p1));
        if (!from)
            return kMediaErrFileNotFound;
        const std::string to = ResolvePathForWrite(reinterpret_cast<const char*>(p2));
        return std::rename(from->c_str(), to.c_str()) == 0 ? 0 : kMediaErrCannotOpen;
    }
    default: return -1;
    }
}

// Null when no procedure is installed for the code. The lock is released before the procedure is
// called, so a procedure can open media files itself without blocking on this mutex.
MediaIoProc ProcFor(uint32_t code)
{
    if (code == 0)
        return FileProc;
    std::lock_guard<std::mutex> guard(ProcLock());
    auto it = Procs().find(code);
    return it == Procs().end() ? nullptr : it->second;
}

intptr_t Call(MediaFile* f, uint32_t message, intptr_t p1, intptr_t p2) { return f->info.proc(&f->info, message, p1, p2); }

// Buffered reading puts the procedure ahead of the caller: with 16 bytes read at offset 16 and 4
// of them taken, diskOffset is 32 but the position is 16 + 4 = 20.
int64_t Position(const MediaFile* f)
{
    return f->hasBuffer ? f->info.bufferOffset + (f->info.next - f->info.buffer) : f->info.diskOffset;
}

// Writes out what the buffer holds when it is dirty.
bool FlushBuffer(MediaFile* f)
{
    MediaInfo& i = f->info;
    if (!f->hasBuffer || !(i.flags & kMediaDirty))
        return true;
    // After a seek back within the buffer, next stands before endRead and the bytes behind it
    // still count, so the larger extent is written. A short write is a failure and leaves the
    // dirty flag set, so a later flush tries the whole extent again.
    const int64_t length = std::max(i.endRead, i.next) - i.buffer;
    if (Call(f, kMediaMsgSeek, static_cast<intptr_t>(i.bufferOffset), SEEK_SET) < 0)
        return false;
    if (Call(f, kMediaMsgWrite, reinterpret_cast<intptr_t>(i.buffer), static_cast<intptr_t>(length)) != length)
        return false;
    i.flags &= ~kMediaDirty;
    return true;
}

// Starts an empty buffer at the file position.
void StartBufferAt(MediaFile* f, int64_t position)
{
    // Drops what the buffer held without writing it, so callers flush first. With next equal to
    // endRead, the next MediaRead has to fill the buffer.
    MediaInfo& i = f->info;
    i.bufferOffset = position;
    i.next = i.endRead = i.buffer;
    i.endWrite = i.buffer + i.bufferSize;
}

// Reads a bufferful at the buffer's offset; the bytes read, or -1.
int64_t Fill(MediaFile* f)
{
    MediaInfo& i = f->info;
    if (Call(f, kMediaMsgSeek, static_cast<intptr_t>(i.bufferOffset), SEEK_SET) < 0)
        return -1;
    const intptr_t n = Call(f, kMediaMsgRead, reinterpret_cast<intptr_t>(i.buffer), static_cast<intptr_t>(i.bufferSize));
    if (n < 0)
        return -1;
    i.endRead = i.buffer + n;
    return n;
}

uint32_t SetError(MediaInfo* info, uint32_t code)
{
    if (info)
        info->error = code;
    return code;
}

} // namespace

uint32_t MediaProcCodeOf(const std::string& name, size_t* split)
{
    // Each '+' is tried until one directly follows ".agg". In "snd+1/Sfx.AGG+a+b.wav" the '+' at 3
    // has too few characters before it, the one at 13 is taken, and the last stays in the member
    // name.
    for (size_t at = name.find('+'); at != std::string::npos; at = name.find('+', at + 1))
        if (at >= 4 && EqualsNoCase(std::string_view(name).substr(at - 4, 4), ".agg")) {
            if (split)
                *split = at;
            return kAggCode;
        }
    return 0;
}

std::string MediaParseName(const char* name)
{
    if (!name)
        return std::string();
    std::string text(name);
    size_t split = std::string::npos;
    const bool compound = MediaProcCodeOf(text, &split) != 0;
    std::string path = compound ? text.substr(0, split) : text;
    path = NormalizeSeparators(path);
    if (path.empty() || path[0] != '/') {
        char cwd[4096];
        if (::getcwd(cwd, sizeof cwd))
            path = JoinPath(cwd, path);
    }
    return compound ? path + text.substr(split) : path;
}

// The caller owns the returned handle and ends it with MediaClose. info gets a copy made after the
// buffer is set up, so its pointers lead into the handle's storage. A parse-only call returns null
// without touching info.
MediaFile* MediaOpen(const char* name, MediaInfo* info, uint32_t flags, int64_t bufferSize)
{
    if (!name) {
        SetError(info, kMediaErrCannotOpen);
        return nullptr;
    }
    if (flags & kMediaParse)
        return nullptr;
    const uint32_t code = MediaProcCodeOf(name, nullptr);
    MediaIoProc proc = ProcFor(code);
    if (!proc) {
        SetError(info, kMediaErrCannotOpen);
        return nullptr;
    }
    auto f = std::make_unique<MediaFile>();
    f->info.flags = flags & ~kMediaDirty;
    f->info.procCode = code;
    f->info.proc = proc;
    f->info.handle = f.get();
    if (const intptr_t result = Call(f.get(), kMediaMsgOpen, reinterpret_cast<intptr_t>(name), 0)) {
        SetError(info, static_cast<uint32_t>(result));
        return nullptr;
    }
    // The procedure has already opened the file, so when the buffer cannot be set it must get a
    // close message before the handle is freed.
    if ((flags & kMediaAllocBuffer) && MediaSetBuffer(f.get(), bufferSize > 0 ? bufferSize : kDefaultBuffer) != 0) {
        Call(f.get(), kMediaMsgClose, 0, 0);
        SetError(info, kMediaErrOutOfMemory);
        return nullptr;
    }
    if (info)
        *info = f->info;
    return f.release();
}

uint32_t MediaClose(MediaFile* file)
{
    if (!file)
        return kMediaErrUnknownHandle;
    // The handle is closed and freed even when this flush fails, so the caller must not use it
    // again after an error.
    const bool flushed = FlushBuffer(file);
    Call(file, kMediaMsgClose, 0, 0);
    delete file;
    return flushed ? 0 : kMediaErrCannotWrite;
}

uint32_t MediaSetBuffer(MediaFile* file, int64_t size)
{
    if (!file || size < 0 || size > (int64_t(1) << 26))
        return file ? kMediaErrOutOfMemory : kMediaErrUnknownHandle;
    // The position is taken and the old bytes are flushed before assign, which replaces the
    // storage that next points into. If the flush fails, the old buffer stays in use.
    const int64_t position = Position(file);
    if (!FlushBuffer(file))
        return kMediaErrCannotWrite;
    file->storage.assign(static_cast<size_t>(size), 0);
    file->hasBuffer = size > 0;
    MediaInfo& i = file->info;
    i.bufferSize = size;
    i.buffer = size > 0 ? file->storage.data() : nullptr;
    if (file->hasBuffer) {
        StartBufferAt(file, position);
    } else {
        i.next = i.endRead = i.endWrite = nullptr;
        // Unbuffered calls start at diskOffset, which buffered reads may have left ahead of the
        // caller, so the procedure is brought back to the logical position.
        if (Call(file, kMediaMsgSeek, static_cast<intptr_t>(position), SEEK_SET) < 0)
            return kMediaErrCannotSeek;
    }
    return 0;
}

int64_t MediaRead(MediaFile* file, void* out, int64_t count)
{
    if (!file || !out || count < 0)
        return -1;
    if (!file->hasBuffer) {
        const intptr_t n = Call(file, kMediaMsgRead, reinterpret_cast<intptr_t>(out), static_cast<intptr_t>(count));
        return n;
    }
    MediaInfo& i = file->info;
    auto* dest = static_cast<uint8_t*>(out);
    int64_t done = 0;
    // Each pass copies from the buffer or refills it at the current position. Reading 20 bytes
    // through an empty 16-byte buffer fills at 0, copies 16, fills at 16 and copies 4. The end of
    // the file gives a short count; an error gives -1 even after some bytes were copied.
    while (done < count) {
        if (i.next < i.endRead) {
            const int64_t n = std::min<int64_t>(count - done, i.endRead - i.next);
            std::memcpy(dest + done, i.next, static_cast<size_t>(n));
            i.next += n;
            done += n;
            continue;
        }
        if (!FlushBuffer(file))
            return -1;
        StartBufferAt(file, Position(file));
        const int64_t got = Fill(file);
        if (got < 0)
            return -1;
        if (got == 0)
            break; // the end of the file
    }
    return done;
}

int64_t MediaWrite(MediaFile* file, const void* data, int64_t count)
{
    if (!file || !data || count < 0)
        return -1;
    if ((file->info.flags & kMediaAccessMask) == kMediaRead)
        return -1;
    if (!file->hasBuffer)
        return Call(file, kMediaMsgWrite, reinterpret_cast<intptr_t>(data), static_cast<intptr_t>(count));
    MediaInfo& i = file->info;
    const auto* src = static_cast<const uint8_t*>(data);
    int64_t done = 0;
    // A full buffer is flushed only when another byte needs room. With 16 bytes of room and writes
    // of 7, the third write copies 2 bytes, flushes 16 at offset 0, restarts the buffer at 16 and
    // copies the other 5.
    while (done < count) {
        if (i.next < i.buffer + i.bufferSize) {
            const int64_t n = std::min<int64_t>(count - done, i.buffer + i.bufferSize - i.next);
            std::memcpy(i.next, src + done, static_cast<size_t>(n));
            i.next += n;
            // Written bytes count as held by the buffer, so they can be sought into and read back
            // without a flush.
            i.endRead = std::max(i.endRead, i.next);
            i.flags |= kMediaDirty;
            done += n;
            continue;
        }
        if (!FlushBuffer(file))
            return -1;
        StartBufferAt(file, Position(file));
    }
    return done;
}

int64_t MediaSeek(MediaFile* file, int64_t offset, int32_t origin)
{
    if (!file)
        return -1;
    if (!file->hasBuffer)
        return Call(file, kMediaMsgSeek, static_cast<intptr_t>(offset), origin);
    MediaInfo& i = file->info;
    int64_t target = 0;
    if (origin == SEEK_SET) {
        target = offset;
    } else if (origin == SEEK_CUR) {
        target = Position(file) + offset;
    } else if (origin == SEEK_END) {
        // Buffered bytes may lie past the file's present end, so they are written before the
        // procedure is asked where the end is.
        if (!FlushBuffer(file))
            return -1;
        const intptr_t end = Call(file, kMediaMsgSeek, 0, SEEK_END);
        if (end < 0)
            return -1;
        target = end + offset;
    } else {
        return -1;
    }
    if (target < 0)
        return -1;
    // Inside the bytes the buffer holds, only the pointer moves.
    if (target >= i.bufferOffset && target <= i.bufferOffset + (i.endRead - i.buffer)) {
        i.next = i.buffer + (target - i.bufferOffset);
        return target;
    }
    if (!FlushBuffer(file))
        return -1;
    StartBufferAt(file, target);
    return target;
}

uint32_t MediaFlush(MediaFile* file)
{
    if (!file)
        return kMediaErrUnknownHandle;
    return FlushBuffer(file) ? 0 : kMediaErrCannotWrite;
}

// The copied pointers lead into the handle's live buffer, so bytes stored through them are in
// place at once, but changes to next and flags stay in the copy until MediaSetInfo.
uint32_t MediaGetInfo(MediaFile* file, MediaInfo* info)
{
    if (!file || !info)
        return kMediaErrUnknownHandle;
    *info = file->info;
    return 0;
}

uint32_t MediaSetInfo(MediaFile* file, const MediaInfo* info)
{
    if (!file || !info)
        return kMediaErrUnknownHandle;
    MediaInfo& i = file->info;
    // Only the pointer within the buffer and the dirty flag come back.
    if (file->hasBuffer && info->next >= i.buffer && info->next <= i.buffer + i.bufferSize) {
        i.next = info->next;
        // A set flag extends endRead over the bytes written directly, so they count as held. A
        // clear flag does not undo a dirty mark the handle already has.
        if (info->flags & kMediaDirty) {
            i.flags |= kMediaDirty;
            i.endRead = std::max(i.endRead, i.next);
        }
    }
    return 0;
}

// Restarts the buffer at the caller's next. When all of an 8-byte buffer was written, MediaSetInfo
// takes over next and the dirty flag, 8 bytes are flushed at 0 and the buffer restarts at 8. A
// read advance at the end of the file still returns 0, with next equal to endRead.
uint32_t MediaAdvance(MediaFile* file, MediaInfo* info, bool forWrite)
{
    if (!file)
        return kMediaErrUnknownHandle;
    if (!file->hasBuffer)
        return kMediaErrUnbuffered;
    if (info)
        MediaSetInfo(file, info);
    if (!FlushBuffer(file))
        return kMediaErrCannotWrite;
    MediaInfo& i = file->info;
    StartBufferAt(file, Position(file));
    if (!forWrite && Fill(file) < 0)
        return kMediaErrCannotRead;
    if (forWrite)
        i.endRead = i.buffer;
    if (info)
        *info = i;
    return 0;
}

uint32_t MediaDescend(MediaFile* file, MediaChunk* chunk, const MediaChunk* parent, uint32_t flags)
{
    if (!file || !chunk)
        return kMediaErrUnknownHandle;
    const uint32_t wantId = chunk->id, wantForm = chunk->formType;
    const int64_t parentEnd = parent ? parent->dataOffset + parent->size : INT64_MAX;
    for (;;) {
        const int64_t at = Position(file);
        // A header needs 8 bytes inside the parent. With parent data at 8 and size 66 the end is
        // 74, so a search standing at 74 stops.
        if (at + 8 > parentEnd)
            return kMediaErrChunkNotFound;
        uint8_t head[12];
        if (MediaRead(file, head, 8) != 8)
            return kMediaErrChunkNotFound;
        MediaChunk found;
        found.id = head[0] | head[1] << 8 | head[2] << 16 | static_cast<uint32_t>(head[3]) << 24;
        found.size = head[4] | head[5] << 8 | head[6] << 16 | static_cast<uint32_t>(head[7]) << 24;
        found.dataOffset = at + 8;
        const bool container = found.id == MakeFourCC('R', 'I', 'F', 'F') || found.id == MakeFourCC('L', 'I', 'S', 'T');
        if (container) {
            // A container's size includes its form type, so dataOffset stays in front of these 4
            // bytes, while the position moves past them to the first inner chunk.
            if (MediaRead(file, head + 8, 4) != 4)
                return kMediaErrChunkNotFound;
            found.formType = head[8] | head[9] << 8 | head[10] << 16 | static_cast<uint32_t>(head[11]) << 24;
        }
        bool match = true;
        if (flags & kMediaFindRiff)
            match = found.id == MakeFourCC('R', 'I', 'F', 'F') && found.formType == wantForm;
        else if (flags & kMediaFindList)
            match = found.id == MakeFourCC('L', 'I', 'S', 'T') && found.formType == wantForm;
        else if (flags & kMediaFindChunk)
            match = found.id == wantId;
        // With no find flag the next chunk matches whatever it is. Copying found also clears the
        // chunk's flags, so a later MediaAscend writes no size.
        if (match) {
            *chunk = found;
            return 0;
        }
        // Past this chunk and its pad byte; sizes from the file are taken in 64 bits.
        const int64_t next = found.dataOffset + int64_t(found.size) + (found.size & 1);
        if (MediaSeek(file, next, SEEK_SET) != next)
            return kMediaErrChunkNotFound;
    }
}

uint32_t MediaAscend(MediaFile* file, MediaChunk* chunk, uint32_t)
{
    if (!file || !chunk)
        return kMediaErrUnknownHandle;
    if (chunk->flags & kMediaDirty) {
        // The chunk is taken to end at the current position, so the caller must stand behind its
        // last data byte, with inner chunks already ascended.
        const int64_t end = Position(file);
        const int64_t size = end - chunk->dataOffset;
        if (size < 0 || size > UINT32_MAX)
            return kMediaErrCannotWrite;
        // The pad byte is written but not counted: 5 bytes of data store size 5 and move the file
        // on by 6. An enclosing chunk does count it.
        if (size & 1) {
            const uint8_t pad = 0;
            if (MediaWrite(file, &pad, 1) != 1)
                return kMediaErrCannotWrite;
        }
        chunk->size = static_cast<uint32_t>(size);
        const uint8_t bytes[4] = {static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size >> 16),
                                  static_cast<uint8_t>(size >> 24)};
        if (MediaSeek(file, chunk->dataOffset - 4, SEEK_SET) < 0 || MediaWrite(file, bytes, 4) != 4)
            return kMediaErrCannotWrite;
        chunk->flags &= ~kMediaDirty;
    }
    const int64_t next = chunk->dataOffset + int64_t(chunk->size) + (chunk->size & 1);
    return MediaSeek(file, next, SEEK_SET) == next ? 0 : kMediaErrCannotSeek;
}

uint32_t MediaCreateChunk(MediaFile* file, MediaChunk* chunk, uint32_t flags)
{
    if (!file || !chunk)
        return kMediaErrUnknownHandle;
    if (flags & kMediaCreateRiff)
        chunk->id = MakeFourCC('R', 'I', 'F', 'F');
    else if (flags & kMediaCreateList)
        chunk->id = MakeFourCC('L', 'I', 'S', 'T');
    const bool container = flags & (kMediaCreateRiff | kMediaCreateList);
    uint8_t head[12];
    for (int k = 0; k < 4; ++k) {
        head[k] = static_cast<uint8_t>(chunk->id >> (8 * k));
        head[4 + k] = static_cast<uint8_t>(chunk->size >> (8 * k));
        head[8 + k] = static_cast<uint8_t>(chunk->formType >> (8 * k));
    }
    const int64_t at = Position(file);
    const int64_t length = container ? 12 : 8;
    if (MediaWrite(file, head, length) != length)
        return kMediaErrCannotWrite;
    chunk->dataOffset = at + 8;
    chunk->flags |= kMediaDirty;
    return 0;
}

bool MediaInstallIoProc(uint32_t code, MediaIoProc proc, bool install)
{
    std::lock_guard<std::mutex> guard(ProcLock());
    auto& procs = Procs();
    if (install) {
        if (!proc || code == 0)
            return false;
        // emplace leaves an existing entry alone, so a taken code answers false. Open handles keep
        // their own copy of the pointer and still use it after a removal.
        return procs.emplace(code, proc).second;
    }
    return procs.erase(code) > 0;
}

uint32_t MediaRename(const char* oldName, const char* newName)
{
    if (!oldName || !newName)
        return kMediaErrCannotOpen;
    // The old name alone picks the procedure, which gets both names in full and a temporary block
    // with no open file behind it.
    MediaIoProc proc = ProcFor(MediaProcCodeOf(oldName, nullptr));
    if (!proc)
        return kMediaErrCannotOpen;
    MediaInfo info;
    info.procCode = MediaProcCodeOf(oldName, nullptr);
    info.proc = proc;
    return static_cast<uint32_t>(proc(&info, kMediaMsgRename, reinterpret_cast<intptr_t>(oldName), reinterpret_cast<intptr_t>(newName)));
}

} // namespace platform
