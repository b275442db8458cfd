#pragma once
// Reads a small file whole, for callers that load it in one go (preferences,
// bundle assets, application information), with a limit checked before
// anything is allocated.
//
//   std::string bytes;   // or std::vector<uint8_t>, core::string
//   switch (darwin::ReadRegularFile(path.c_str(), kMaxSize, bytes))
//   {
//   case darwin::kRegularFileDone: Parse(bytes); break;
//   case darwin::kRegularFileMissing: break;   // nothing there yet
//   case darwin::kRegularFileTooLarge: case darwin::kRegularFileFailed: LogWhy(); break;
//   }
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace darwin
{
enum RegularFileRead
{
    kRegularFileDone,
    kRegularFileMissing, // no such file, or a folder on its path is not a folder
    kRegularFileTooLarge,
    kRegularFileFailed // not a regular file, or an I/O error; the output is empty
};

// Opened without blocking and checked before reading, so a pipe or a folder put
// in the file's place can neither stall the caller nor pass for a file. A file
// that shrinks while it is read fails rather than passing for the whole file.
template <class Bytes> RegularFileRead ReadRegularFile(const char* path, uint64_t limit, Bytes& outBytes)
{
    outBytes.clear();
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? kRegularFileMissing : kRegularFileFailed;
    RegularFileRead result = kRegularFileFailed;
    struct stat info;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= 0)
    {
        if (static_cast<uint64_t>(info.st_size) > limit)
            result = kRegularFileTooLarge;
        else
        {
            outBytes.resize(static_cast<size_t>(info.st_size));
            size_t done = 0;
            while (done < outBytes.size())
            {
                const ssize_t got = read(fd, &outBytes[done], outBytes.size() - done);
                if (got < 0 && errno == EINTR)
                    continue;
                if (got <= 0)
                    break;
                done += static_cast<size_t>(got);
            }
            if (done == outBytes.size())
                result = kRegularFileDone;
            else
                outBytes.clear();
        }
    }
    close(fd);
    return result;
}
} // namespace darwin
