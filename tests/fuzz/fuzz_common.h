// A game whose files live in memory, for the fuzzers: no disk, no sound,
// no window; a damaged file can only end in a FatalError or a fallback.
#pragma once
#include <map>
#include <memory>
#include <string>

#include "backends/null_devices.h"
#include "shell/game.h"

namespace vmfuzz {

class MemoryFiles : public vm::FileSystem {
public:
    std::map<std::string, vm::Bytes> files;  // by game path as the game spells it
    std::string resolve(const std::string& p) override { return p; }
    std::optional<vm::Bytes> read(const std::string& p, vm::FileError* err) override {
        auto it = files.find(p);
        if (it == files.end()) {
            if (err) *err = vm::FileError::NotFound;
            return std::nullopt;
        }
        return it->second;
    }
    vm::FileError writeAtomic(const std::string& p, const vm::Bytes& d) override { files[p] = d; return vm::FileError::None; }
    vm::FileError remove(const std::string& p) override { return files.erase(p) ? vm::FileError::None : vm::FileError::NotFound; }
    bool exists(const std::string& p) override { return files.count(p) != 0; }
    vm::FileError copyFile(const std::string&, const std::string&) override { return vm::FileError::Other; }
    vm::FileError removeReal(const std::string&) override { return vm::FileError::NotFound; }
    bool isReadOnlyReal(const std::string&) override { return false; }
    std::string gameDir() const override { return "/nonexistent"; }
};

class QuietHost : public vm::Host {
public:
    void trace(const std::string&) override {}
};

struct FuzzGame {
    MemoryFiles files;
    vm::NullPictureDecoder pictures;
    vm::NullFontRasterizer fonts;
    vm::NullMusicDevice music;
    vm::NullWavePlayer waves;
    QuietHost host;
    std::unique_ptr<vm::Game> game = std::make_unique<vm::Game>(vm::Services{files, pictures, fonts, music, waves, host});
};

}  // namespace vmfuzz
