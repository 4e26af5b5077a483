// The game's files in a browser: the game folder is what the page fetched
// (held in memory), the player's files live in the browser's storage. Every
// write of a player file replaces the whole file in memory and hands the
// whole file to the page, which stores it in one IndexedDB transaction: the
// stored copy is the old file or the new one, never a mix.
#pragma once
#include <functional>
#include <map>
#include <string>

#include "platform/services.h"

namespace vm {

// "graphic\event\title.dsj" -> "graphic/event/title.dsj": '\' becomes '/'
// and a trailing dot of each name is dropped, as Windows drops it.
std::string webGamePath(const std::string& gamePath);

class WebFileSystem : public FileSystem {
public:
    // `persist` stores a player file (false: the browser's storage refused).
    using Persist = std::function<bool(const std::string& name, const Bytes& data)>;
    using Erase = std::function<void(const std::string& name)>;
    WebFileSystem(Persist persist, Erase erase) : persist_(std::move(persist)), erase_(std::move(erase)) {}

    void addAsset(const std::string& path, Bytes data);
    void addPlayerFile(const std::string& name, Bytes data);

    std::string resolve(const std::string& gamePath) override;
    std::optional<Bytes> read(const std::string& gamePath, FileError* err) override;
    FileError writeAtomic(const std::string& gamePath, const Bytes& data) override;
    FileError remove(const std::string& gamePath) override;
    bool exists(const std::string& gamePath) override;
    // A page reaches no drive or folder of the player's: whatever line 9
    // says, the pictures are offered as downloads.
    std::unique_ptr<BonusFolder> openBonusFolder(const std::string& drive) override;
    std::string gameDir() const override { return "game"; }
    std::string dataDir() const override { return "storage"; }

    // The pictures the bonus copy handed to the player's download folder
    // since it was last emptied, in the order copied.
    std::vector<std::pair<std::string, Bytes>> takeDownloads();

private:
    friend class WebDownloads;
    FileError removeReal(const std::string& real);
    const Bytes* find(const std::string& real) const;
    bool isPlayerFile(const std::string& real) const;

    std::map<std::string, Bytes> assets_, player_;
    std::map<std::string, std::string> lowerAssets_;  // lower-case path -> path
    std::vector<std::pair<std::string, Bytes>> downloads_;
    Persist persist_;
    Erase erase_;
};

}  // namespace vm
