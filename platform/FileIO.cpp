// Whole-file reads and the safe writer, over POSIX files.
#include "platform/FileIO.h"
#include "platform/Paths.h"
#include "platform/Text.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out, size_t maxBytes)
{
    out.clear();
    std::FILE* f = OpenFile(path, "rb");
    if (!f)
        return false;
    bool ok = true;
    uint8_t buf[65536];
    for (;;) {
        size_t n = std::fread(buf, 1, sizeof buf, f);
        if (n == 0)
            break;
        if (out.size() + n > maxBytes) {
            ok = false;
            break;
        }
        out.insert(out.end(), buf, buf + n);
    }
    if (std::ferror(f))
        ok = false;
    std::fclose(f);
    if (!ok)
        out.clear();
    return ok;
}

namespace {

std::string Reason(const std::string& path, const char* what, int err)
{
    return path + ": " + what + (err ? std::string(" (") + std::strerror(err) + ")" : std::string());
}

// Mode bits first: the superuser passes access() even for a read-only file.
bool ModeAllowsWriting(const std::string& path, const struct stat& st)
{
    return (st.st_mode & 0222) != 0 && ::access(path.c_str(), W_OK) == 0;
}

// The file a write to path lands in: links are followed to their end. Sets mode to the existing
// file's permission bits, or 0 for a new file.
bool FindTarget(const std::string& path, std::string& target, unsigned& mode, std::string* error)
{
    target = ResolvePathForWrite(path);
    if (target.empty() || FileNamePart(target).empty())
        return Fail(error, Reason(path, "not a file name", 0));
    mode = 0;
    for (int hops = 0;; ++hops) {
        struct stat st;
        if (::lstat(target.c_str(), &st) != 0) {
            if (errno != ENOENT)
                return Fail(error, Reason(target, "cannot be examined", errno));
            if (hops > 0)
                return Fail(error, Reason(path, "is a link to a missing file; not replaced", 0));
            return true;
        }
        if (S_ISLNK(st.st_mode)) {
            if (hops >= 40)
                return Fail(error, Reason(path, "has too many links", ELOOP));
            char buf[4096];
            ssize_t n = ::readlink(target.c_str(), buf, sizeof buf - 1);
            if (n < 0)
                return Fail(error, Reason(target, "cannot read the link", errno));
            std::string next(buf, static_cast<size_t>(n));
            if (next.empty() || next[0] != '/') {
                std::string folder = FolderPart(target);
                next = folder.empty() ? next : JoinPath(folder, next);
            }
            target = next;
            continue;
        }
        if (!S_ISREG(st.st_mode))
            return Fail(error, Reason(path, "is not a regular file; not replaced", 0));
        if (!ModeAllowsWriting(target, st))
            return Fail(error, Reason(path, "is read-only; not replaced", 0));
        mode = st.st_mode & 07777;
        return true;
    }
}

void SyncFolder(const std::string& file)
{
    std::string folder = FolderPart(file);
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd); // some file systems cannot sync a folder; the rename stands all the same
        ::close(fd);
    }
}

// When this program started: a temporary file last written before it belongs to a write that
// was killed, since every earlier process writing through us was done or is writing still.
const std::time_t g_programStart = std::time(nullptr);

// Removes ".NAME.XXXXXX" files of the target's folder that a killed write left behind: our own
// regular files, never links, last written before this program started.
void RemoveStaleTemporaries(const std::string& folder, const std::string& name)
{
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return;
    const std::string prefix = "." + name + ".";
    while (const dirent* e = ::readdir(dir)) {
        const std::string entry = e->d_name;
        if (entry.size() != prefix.size() + 6 || entry.compare(0, prefix.size(), prefix) != 0)
            continue;
        if (!std::all_of(entry.begin() + static_cast<std::ptrdiff_t>(prefix.size()), entry.end(),
                         [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }))
            continue;
        const std::string full = (folder.empty() ? std::string() : folder + "/") + entry;
        struct stat st;
        if (::lstat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_mtime < g_programStart)
            ::unlink(full.c_str());
    }
    ::closedir(dir);
}

} // namespace

bool SafeFileWriter::Open(const std::string& path, std::string* error)
{
    Discard();
    m_finished = false;
    m_writeErrno = 0;
    m_written = 0;
    if (!FindTarget(path, m_target, m_mode, error))
        return false;
    std::string folder = FolderPart(m_target);
    std::string name = FileNamePart(m_target);
    RemoveStaleTemporaries(folder, name);
    // mkostemp creates with O_EXCL: a link planted under the name fails the create, never followed.
    std::string pattern = (folder.empty() ? std::string() : folder + "/") + "." + name + ".XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    m_fd = ::mkostemp(buf.data(), O_CLOEXEC);
    if (m_fd < 0)
        return Fail(error, Reason(path, "cannot create a temporary file beside it", errno));
    m_temp = buf.data();
    if (m_mode == 0)
        m_mode = m_ownerOnly ? 0600 : 0644;
    return true;
}

bool SafeFileWriter::Write(const void* data, size_t size)
{
    if (m_fd < 0 || m_finished)
        return false;
    const char* p = static_cast<const char*>(data);
    while (size > 0 && m_writeErrno == 0) {
        ssize_t n = ::write(m_fd, p, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            m_writeErrno = errno;
            break;
        }
        if (n == 0) {
            m_writeErrno = EIO;
            break;
        }
        p += n;
        size -= static_cast<size_t>(n);
        m_written += static_cast<uint64_t>(n);
    }
    return m_writeErrno == 0;
}

std::FILE* SafeFileWriter::Stream()
{
    if (!m_stream && m_fd >= 0 && !m_finished)
        m_stream = ::fdopen(m_fd, "w+b");
    return m_stream;
}

bool SafeFileWriter::Finish(std::string* error)
{
    if (m_fd < 0)
        return m_finished ? true : Fail(error, "nothing is open to finish");
    int err = m_writeErrno;
    if (m_stream && (std::fflush(m_stream) != 0 || std::ferror(m_stream)) && !err)
        err = errno ? errno : EIO;
    if (!err && ::fchmod(m_fd, m_mode) != 0)
        err = errno;
    if (!err && ::fsync(m_fd) != 0)
        err = errno;
    if ((m_stream ? std::fclose(m_stream) : ::close(m_fd)) != 0 && !err)
        err = errno;
    m_stream = nullptr;
    m_fd = -1;
    if (err) {
        Discard();
        return Fail(error, Reason(m_target, "cannot be written", err));
    }
    m_finished = true;
    return true;
}

bool SafeFileWriter::Publish(std::string* error)
{
    if (!m_finished || m_temp.empty())
        return Fail(error, Reason(m_target, "is not finished", 0));
    if (::rename(m_temp.c_str(), m_target.c_str()) != 0) {
        int err = errno;
        Discard();
        return Fail(error, Reason(m_target, "cannot be replaced", err));
    }
    m_temp.clear();
    m_finished = false;
    SyncFolder(m_target);
    return true;
}

void SafeFileWriter::Discard()
{
    if (m_stream)
        std::fclose(m_stream); // closes m_fd too
    else if (m_fd >= 0)
        ::close(m_fd);
    m_stream = nullptr;
    m_fd = -1;
    if (!m_temp.empty()) {
        ::unlink(m_temp.c_str());
        m_temp.clear();
    }
    m_finished = false;
}

namespace {

// A second name for the file now at target, so it can be put back; empty when there is none.
std::string KeepOldFile(const std::string& target)
{
    struct stat st;
    if (::lstat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    std::string folder = FolderPart(target);
    std::string pattern = (folder.empty() ? std::string() : folder + "/") + "." + FileNamePart(target) + ".old.XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    int fd = ::mkostemp(buf.data(), O_CLOEXEC);
    if (fd < 0)
        return {};
    ::close(fd);
    // A hard link: the old file keeps its own name until the new one is renamed over it, so the
    // target never goes missing. Where there are no hard links nothing is kept.
    std::string kept = buf.data();
    ::unlink(kept.c_str());
    if (::link(target.c_str(), kept.c_str()) != 0)
        return {};
    return kept;
}

} // namespace

bool CommitTogether(std::initializer_list<SafeFileWriter*> writers, std::string* error)
{
    bool ok = true;
    for (SafeFileWriter* w : writers)
        ok = ok && w->Finish(error);
    // Keep the old files under second names: should a later rename fail, the earlier ones are put
    // back and the set stays as it was.
    std::vector<std::pair<std::string, std::string>> kept; // target, second name
    size_t published = 0;
    if (ok) {
        for (SafeFileWriter* w : writers)
            kept.emplace_back(w->Target(), KeepOldFile(w->Target()));
        for (SafeFileWriter* w : writers) {
            if (!w->Publish(error)) {
                ok = false;
                break;
            }
            ++published;
        }
    }
    for (size_t i = 0; i < kept.size(); ++i) {
        const auto& [target, old] = kept[i];
        if (!ok && i < published) {
            if (!old.empty())
                ::rename(old.c_str(), target.c_str());
            else
                ::unlink(target.c_str()); // there was none before
        }
        if (!old.empty())
            ::unlink(old.c_str());
    }
    for (SafeFileWriter* w : writers)
        w->Discard();
    return ok;
}

bool IsWritableFile(const std::string& path, std::string* error)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return Fail(error, Reason(path, "cannot be examined", errno));
    if (!S_ISREG(st.st_mode))
        return Fail(error, Reason(path, "is not a regular file; not changed", 0));
    if (!ModeAllowsWriting(path, st))
        return Fail(error, Reason(path, "is read-only; not changed", 0));
    return true;
}

bool CreateNewFile(const std::string& path)
{
    const std::string target = ResolvePathForWrite(path);
    if (target.empty())
        return false;
    int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    return ::close(fd) == 0;
}

ExtractionBudget DefaultExtractionBudget()
{
    // The largest archive the project makes holds a few MiB, its largest member a 24-bit picture
    // of the screen (1600 x 1200 is 5.5 MiB).
    return {uint64_t(64) << 20, uint64_t(16) << 20};
}

bool WriteWholeFileAtomic(const std::string& path, const void* data, size_t size, bool ownerOnly, std::string* error)
{
    SafeFileWriter out(ownerOnly);
    if (!out.Open(path, error))
        return false;
    if (size > 0 && !out.Write(data, size)) {
        out.Finish(error);
        return false;
    }
    return out.Commit(error);
}

} // namespace platform
