// The game's files on a POSIX file system.
#pragma once
#include <functional>
#include <string>

#include "platform/services.h"

namespace vm {

// "graphic\event\title.dsj" -> "<root>/graphic/event/title.dsj": '\' becomes
// '/', a trailing dot of each name is dropped as Windows drops it, and a
// name that does not exist exactly is matched case-insensitively.
std::string resolveGamePath(const std::string& root, const std::string& gamePath);

// The stages of a write through a temporary file at which a test may make it fail.
enum class WriteStage { TempWritten, Renaming };
using WriteFault = std::function<FileError(WriteStage)>;

// Maps an errno value from a failed file operation onto the game's kinds.
FileError fileErrorFromErrno(int e);

class PosixFileSystem : public FileSystem {
public:
    explicit PosixFileSystem(std::string root);
    std::string resolve(const std::string& gamePath) override;
    std::optional<Bytes> read(const std::string& gamePath, FileError* err) override;
    FileError writeAtomic(const std::string& gamePath, const Bytes& data) override;
    FileError remove(const std::string& gamePath) override;
    bool exists(const std::string& gamePath) override;
    FileError copyFile(const std::string& srcReal, const std::string& dstReal) override;
    FileError removeReal(const std::string& real) override;
    bool isReadOnlyReal(const std::string& real) override;
    std::string gameDir() const override { return root_; }

    // Test seams: every write or copy fails with this kind (hardware faults
    // such as a missing medium or an I/O error cannot be made on demand);
    // or a write fails at a later stage, its temporary file already written.
    FileError injectedFault = FileError::None;
    WriteFault faultAt;

private:
    std::string root_;
};

// Reads a whole file by its real path.
std::optional<Bytes> readRealFile(const std::string& path, FileError* err = nullptr);
// Writes a whole file by its real path through a temporary file and a rename.
FileError writeRealFileAtomic(const std::string& path, const Bytes& data, const WriteFault& fault = {});

}  // namespace vm
